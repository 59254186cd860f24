// Look-ups over the markup readers' value tables, and the number forms of
// attribute values (leading digits, decimal fractions against thresholds).
#include "text/markup_tables.h"

namespace vela {
namespace {

// Turns attribute text from the markup readers into numbers, through word tables or through
// integer arithmetic on digits. Words are folded to upper case for ASCII letters alone, so the
// result does not depend on the locale. Table scans take the first row that fits, which makes row
// order part of the meaning. Functions that return false leave their out parameters as they were.
inline char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal fractions are compared in millionths; digits beyond that only
// tell whether the number lies above its truncated value.
constexpr int kFractionDigits = 6;
constexpr uint64_t kScale = 1000000;
// Largest whole part whose scaled value plus a full fraction still fits.
constexpr uint64_t kMaxWhole = (UINT64_MAX - (kScale - 1)) / kScale;

}  // namespace

bool EqualsIgnoreCase(const char *a, const char *b) {
    // Null equals nothing, not even another null; SayAsClass relies on this when no format is
    // given.
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (Fold(*a) != Fold(*b)) return false;
    // True when both texts end together: "low" against "lower" stops with a terminator against "e"
    // and fails.
    return *a == *b;
}

bool LookupWord(const WordValue *table, const char *word, int32_t *value) {
    if (!word) return false;
    for (const WordValue *w = table; w->word; ++w) {
        if (Fold(w->word[0]) == Fold(word[0]) && EqualsIgnoreCase(w->word, word)) {
            *value = w->value;
            return true;
        }
    }
    // *value is still the caller's, so a default set beforehand survives an unknown or missing
    // word.
    return false;
}

int32_t SayAsClass(const char *interpretAs, const char *format) {
    if (!interpretAs) return kNoReadingClass;
    for (const SayAsRow &row : kSayAsRows) {
        if (Fold(row.interpretAs[0]) != Fold(interpretAs[0]) || !EqualsIgnoreCase(row.interpretAs, interpretAs))
            continue;
        // A row with a format needs that format: "number" without one passes every "number" row
        // and ends as kNoReadingClass.
        if (!row.format || EqualsIgnoreCase(row.format, format)) return row.readingClass;
    }
    return kNoReadingClass;
}

int32_t AgeClassOf(uint64_t years) {
    for (const AgeClass &a : kAgeClasses)
        if (years <= a.maxYears) return a.ageClass;
    // Reached by ages above UINT32_MAX, which exceed even the last row's bound.
    return kAgeClasses[sizeof kAgeClasses / sizeof kAgeClasses[0] - 1].ageClass;
}

bool LeadingNumber(const char *s, uint64_t *value, const char **rest) {
    if (!s || !IsDigit(*s)) return false;
    uint64_t v = 0;
    for (; IsDigit(*s); ++s) {
        const uint64_t d = static_cast<uint64_t>(*s - '0');
        // The test is exact for v * 10 + d overflowing, and once v is UINT64_MAX it stays there
        // while the remaining digits are consumed.
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
    }
    *value = v;
    *rest = s;
    return true;
}

bool NumericSetting(const char *s, const uint64_t *thresholds, int32_t *setting) {
    if (!s) return false;
    uint64_t whole = 0, fraction = 0;
    int fractionDigits = 0;
    bool dot = false, beyond = false, huge = false;
    for (const char *p = s; *p; ++p) {
        if (*p == '.') {
            if (dot) return false;
            dot = true;
            continue;
        }
        if (!IsDigit(*p)) return false;
        const uint64_t d = static_cast<uint64_t>(*p - '0');
        if (!dot) {
            // Scanning goes on after an overflow, so a bad character further along still makes the
            // text invalid.
            if (huge || whole > (kMaxWhole - d) / 10)
                huge = true;
            else
                whole = whole * 10 + d;
        } else if (fractionDigits < kFractionDigits) {
            fraction = fraction * 10 + d;
            ++fractionDigits;
        } else if (d != 0) {
            beyond = true;
        }
    }
    // Pads to six digits: "0.72" gives 72, then 720000, and with kRateThresholds setting 1.
    for (; fractionDigits < kFractionDigits; ++fractionDigits) fraction *= 10;
    const uint64_t scaled = whole * kScale + fraction;
    *setting = 9;
    if (huge) return true;
    for (int i = 0; i < 10; ++i) {
        // With a nonzero digit past the sixth, an equal threshold is really below the number:
        // "0.7000001" skips 700000 and gives 1, not 0.
        if (thresholds[i] > scaled || (thresholds[i] == scaled && !beyond)) {
            *setting = i;
            break;
        }
    }
    return true;
}

}  // namespace vela
