// Value tables of the two markup readers: attribute words and their values,
// the reading classes of say-as, the thresholds of numeric prosody values,
// and the small look-ups over them. Words compare without regard to ASCII
// case.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vela {

struct WordValue {
    const char *word;
    int32_t value;
};

// Table end marker for the word tables below.
constexpr WordValue kEndOfWords = {nullptr, 0};

// SSML prosody, break, emphasis, phoneme and voice words.
constexpr WordValue kSsmlPitchWords[] = {{"x-high", 9}, {"high", 7},    {"medium", 5}, {"low", 3},
                                         {"x-low", 1},  {"default", 5}, kEndOfWords};
constexpr WordValue kSsmlRateWords[] = {{"x-fast", 9}, {"fast", 7},    {"medium", 5}, {"slow", 3},
                                        {"x-slow", 1}, {"default", 5}, kEndOfWords};
constexpr WordValue kSsmlVolumeWords[] = {{"silent", 0}, {"x-soft", 1}, {"soft", 3},    {"medium", 5},
                                          {"loud", 7},   {"x-loud", 9}, {"default", 9}, kEndOfWords};
constexpr WordValue kSsmlStrengthWords[] = {{"x-weak", 100},    {"weak", 500}, {"medium", 1000}, {"strong", 2000},
                                            {"x-strong", 5000}, {"none", 10},  kEndOfWords};
constexpr WordValue kEmphasisWords[] = {{"Strong", 0}, {"Moderate", 1}, {"None", 2}, {"Reduced", 3}, kEndOfWords};
constexpr WordValue kAlphabetWords[] = {{"ipa", 0}, {"py", 1}, kEndOfWords};
constexpr WordValue kGenderWords[] = {{"Female", 0}, {"Male", 1}, {"Neutral", 2}, kEndOfWords};

// Tessel: no "default" word (it leaves the value as it is), its own break
// strengths, punctuation and background-audio words.
constexpr WordValue kTesselPitchWords[] = {{"x-high", 9}, {"high", 7},  {"medium", 5},
                                           {"low", 3},    {"x-low", 1}, kEndOfWords};
constexpr WordValue kTesselRateWords[] = {{"x-fast", 9}, {"fast", 7},   {"medium", 5},
                                          {"slow", 3},   {"x-slow", 1}, kEndOfWords};
constexpr WordValue kTesselVolumeWords[] = {{"silent", 0}, {"x-soft", 1}, {"soft", 3}, {"medium", 5},
                                            {"loud", 7},   {"x-loud", 9}, kEndOfWords};
constexpr WordValue kTesselStrengthWords[] = {{"x-small", 100},  {"small", 500}, {"medium", 1000}, {"large", 2000},
                                              {"x-large", 5000}, {"none", 10},   kEndOfWords};

// Age in years -> age class: the first row whose upper bound is not below it.
struct AgeClass {
    uint32_t maxYears;
    int32_t ageClass;
};
constexpr AgeClass kAgeClasses[] = {{2, 0}, {11, 1}, {17, 2}, {59, 3}, {UINT32_MAX, 4}};

// say-as reading classes by (interpret-as, format); a null format is "any".
struct SayAsRow {
    const char *interpretAs;
    const char *format;
    int32_t readingClass;
};
constexpr SayAsRow kSayAsRows[] = {
    {"letters", nullptr, 0},
    {"spell-out", nullptr, 0},
    {"words", nullptr, 1},
    {"acronym", nullptr, 1},
    {"number", "cardinal", 12},
    {"number", "telegram", 13},
    {"number", "ordinal", 14},
    {"number", "digits", 13},
    {"number", "score", 15},
    {"number", "fraction", 16},
    {"number", "telephone", 20},
    {"telephone", nullptr, 20},
    {"vxml:digits", nullptr, 13},
    {"vxml:phone", nullptr, 20},
    {"vxml:currency", nullptr, 17},
    {"vxml:number", nullptr, 12},
    {"vxml:date", "ymd", 21},
    {"vxml:date", "mdy", 22},
    {"vxml:date", "dmy", 23},
    {"vxml:date", "ym", 24},
    {"vxml:date", "my", 25},
    {"vxml:date", "md", 26},
    {"vxml:date", "dm", 27},
    {"vxml:date", "m", 28},
    {"vxml:date", "d", 29},
    {"vxml:date", "y", 30},
    {"vxml:time", "hm", 40},
    {"vxml:time", "hms", 41},
    {"vxml:time", "h", 42},
    {"vxml:time", "m", 43},
    {"vxml:time", "s", 44},
    {"vxml:time", "ms", 45},
    {"vxml:time", "msms", 46},
    {"vxml:time", "sms", 47},
    {"date", "ymd", 21},
    {"date", "mdy", 22},
    {"date", "dmy", 23},
    {"date", "ym", 24},
    {"date", "my", 25},
    {"date", "md", 26},
    {"date", "dm", 27},
    {"date", "m", 28},
    {"date", "d", 29},
    {"date", "y", 30},
    {"phoneme", "ipa", 90},
    {"phoneme", "py", 91},
    {"time", "hm", 40},
    {"time", "hms", 41},
    {"time", "h", 42},
    {"time", "m", 43},
    {"time", "s", 44},
    {"time2", "ms", 45},
    {"time2", "msms", 46},
    {"time2", "sms", 47},
    {"name", nullptr, 1},
    {"address", nullptr, 1},
    {"math", nullptr, 70},
    {"net", "email", 50},
    {"net", "uri", 51},
    {"net", "url", 51},
};
// Reading class when nothing matches.
constexpr int32_t kNoReadingClass = 100;

// Tessel's say-as "type" values, looked up whole.
constexpr WordValue kTesselTypeWords[] = {
    {"letters", 0},
    {"spell-out", 0},
    {"words", 1},
    {"acronym", 1},
    {"number:cardinal", 12},
    {"number:telegram", 13},
    {"number:digits", 13},
    {"number:score", 15},
    {"number:fraction", 16},
    {"number:telephone", 20},
    {"telephone", 20},
    {"date:ymd", 21},
    {"date:mdy", 22},
    {"date:dmy", 23},
    {"date:ym", 24},
    {"date:my", 25},
    {"date:md", 26},
    {"date:dm", 27},
    {"date:y", 30},
    {"phoneme:ipa", 90},
    {"phoneme:py", 91},
    {"time:hm", 40},
    {"time:hms", 41},
    {"time2:ms", 45},
    {"time2:msms", 46},
    {"time2:sms", 47},
    {"duration:hms", 36},
    {"duration:hm", 35},
    {"duration:ms", 37},
    {"name", 1},
    {"name:person", 1},
    {"name:company", 1},
    {"address", 1},
    {"math", 70},
    {"net:email", 50},
    {"net:uri", 51},
    {"net:url", 51},
    kEndOfWords,
};

// Numeric prosody values in millionths: the index of the first threshold not
// below the number is the setting (0..9); a larger number gives 9.
constexpr uint64_t kRateThresholds[] = {700000,  750000,  800000,  850000,  900000,
                                        1000000, 1100000, 1200000, 1350000, 1500000};
constexpr uint64_t kVolumeThresholds[] = {0,        12000000, 24000000, 36000000, 48000000,
                                          60000000, 72000000, 84000000, 96000000, 100000000};

// ASCII case-insensitive equality of two NUL-terminated texts.
bool EqualsIgnoreCase(const char *a, const char *b);
// Value of a word in a table ending in kEndOfWords; false when absent.
bool LookupWord(const WordValue *table, const char *word, int32_t *value);
// say-as reading class of (interpret-as, format); format may be null.
int32_t SayAsClass(const char *interpretAs, const char *format);
// Age class of a number of years.
int32_t AgeClassOf(uint64_t years);

// Leading decimal digits of s (saturating at UINT64_MAX); *rest points past
// them. False when s does not start with a digit.
bool LeadingNumber(const char *s, uint64_t *value, const char **rest);
// A text of decimal digits with at most one "." (empty counts as 0) mapped
// through a threshold list of ten values; false when s is not of that form.
bool NumericSetting(const char *s, const uint64_t *thresholds, int32_t *setting);

}  // namespace vela
