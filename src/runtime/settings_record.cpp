// The rules of the synthesis settings record: the whole-record store of
// Vela_Set (field by field, stored as each passes), the one-field store and
// read of Vela_SetParam and Vela_GetParam, and the whole-record check of
// session starts. Value ranges live in one table.
#include "runtime/settings_record.h"

#include <cstddef>
#include <cstring>

#include "platform/probe.h"

namespace vela {
namespace {

enum class FieldType { I16, U16, U32, Text };
enum class Check { Ranges, CodePage, VoiceId, Domain };

struct Interval {
    int64_t lo, hi;
};

struct FieldRule {
    size_t offset;
    FieldType type;
    Check check;
    Interval ranges[2];
    int nRanges;
    bool keep;  // Vela_Set leaves the field unchanged for 0xFFFF / 0xFFFFFFFF
};

#define VELA_X_PAGE(page) page,
constexpr uint16_t kCodePages[] = {VELA_CODEPAGE_TABLE(VELA_X_PAGE)};
#undef VELA_X_PAGE

// Indexed by the Vela_SetParam index.
constexpr FieldRule kFields[] = {
    /* 0 */ {offsetof(VelaConfig, nCodePage), FieldType::U16, Check::CodePage, {}, 0, false},
    /* 1 */ {offsetof(VelaConfig, VoiceID), FieldType::Text, Check::VoiceId, {}, 0, false},
    /* 2 */ {offsetof(VelaConfig, nPitch), FieldType::I16, Check::Ranges, {{0, 9}}, 1, true},
    /* 3 */ {offsetof(VelaConfig, nVolume), FieldType::I16, Check::Ranges, {{0, 9}}, 1, true},
    /* 4 */ {offsetof(VelaConfig, nSpeed), FieldType::I16, Check::Ranges, {{0, 9}}, 1, true},
    /* 5 */ {offsetof(VelaConfig, nPuncMode), FieldType::I16, Check::Ranges, {{0, 3}}, 1, true},
    /* 6 */ {offsetof(VelaConfig, nDigitMode), FieldType::I16, Check::Ranges, {{0, 3}}, 1, true},
    /* 7 */ {offsetof(VelaConfig, nEngMode), FieldType::I16, Check::Ranges, {{0, 3}}, 1, true},
    /* 8 */ {offsetof(VelaConfig, nTagMode), FieldType::I16, Check::Ranges, {{0, 4}}, 1, true},
    /* 9 */ {offsetof(VelaConfig, nDomain), FieldType::I16, Check::Domain, {{0, 31}}, 1, true},
    /* 10 */ {offsetof(VelaConfig, nTryTimes), FieldType::I16, Check::Ranges, {{0, 100}}, 1, true},
    /* 11 */ {offsetof(VelaConfig, nIdleTime), FieldType::I16, Check::Ranges, {{0, 60}}, 1, false},
    /* 12 */ {offsetof(VelaConfig, bAutoReconnect), FieldType::U32, Check::Ranges, {{0, 1}}, 1, true},
    /* 13 */ {offsetof(VelaConfig, nVoiceStyle), FieldType::I16, Check::Ranges, {{0, 1}}, 1, true},
    /* 14 */ {offsetof(VelaConfig, nBackAudio), FieldType::I16, Check::Ranges, {{0, 10000}}, 1, true},
    /* 15 */ {offsetof(VelaConfig, nBackAudioVolume), FieldType::I16, Check::Ranges, {{0, 100}}, 1, true},
    /* 16 */ {offsetof(VelaConfig, nBackAudioFlag), FieldType::U16, Check::Ranges, {{0, 1}}, 1, false},
    /* 17 */ {offsetof(VelaConfig, nVoiceBufSize), FieldType::I16, Check::Ranges, {{0, 0}, {16, 8192}}, 2, true},
    /* 18 */ {offsetof(VelaConfig, nInsertInfoSize), FieldType::I16, Check::Ranges, {{0, 1000}}, 1, true},
};
constexpr int32_t kParamCount = static_cast<int32_t>(sizeof kFields / sizeof kFields[0]);
static_assert(kParamCount == 19, "Vela_SetParam indexes 0..18");

constexpr uint32_t kIdleTimeParam = 11;

// Vela_Set's order after the version and the code page.
constexpr int kSetOrderBeforeVoice[] = {6, 9, 7, 5, 2, 4, 3, 8};
constexpr int kSetOrderAfterVoice[] = {13, 14, 15, 16, 17, 18, 10, 12};

int64_t ReadField(const VelaConfig &c, const FieldRule &r) {
    const auto *p = reinterpret_cast<const unsigned char *>(&c) + r.offset;
    switch (r.type) {
    case FieldType::I16: {
        int16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    case FieldType::U16: {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    case FieldType::U32: {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    case FieldType::Text: break;
    }
    return 0;
}

void WriteField(VelaConfig &c, const FieldRule &r, int64_t value) {
    auto *p = reinterpret_cast<unsigned char *>(&c) + r.offset;
    if (r.type == FieldType::U32) {
        uint32_t v = static_cast<uint32_t>(value);
        memcpy(p, &v, 4);
    } else if (r.type != FieldType::Text) {
        uint16_t v = static_cast<uint16_t>(value);
        memcpy(p, &v, 2);
    }
}

bool IsKeepValue(const VelaConfig &c, const FieldRule &r) {
    if (!r.keep) return false;
    const auto *p = reinterpret_cast<const unsigned char *>(&c) + r.offset;
    if (r.type == FieldType::U32) {
        uint32_t v;
        memcpy(&v, p, 4);
        return v == 0xFFFFFFFFu;
    }
    uint16_t v;
    memcpy(&v, p, 2);
    return v == 0xFFFF;
}

// Numeric validity of a value for a field (the voice ID is checked apart);
// a domain value by the answer in known (the code page needs none).
bool ValueValid(const FieldRule &r, int64_t value, const CatalogueAnswers *known = nullptr) {
    if (r.check == Check::CodePage) {
        for (uint16_t cp : kCodePages)
            if (value == cp) return true;
        return false;
    }
    bool inRange = false;
    for (int i = 0; i < r.nRanges; ++i)
        if (value >= r.ranges[i].lo && value <= r.ranges[i].hi) inRange = true;
    if (!inRange) return false;
    if (r.check == Check::Domain) return known && known->domainKnown;
    return true;
}

// Vela_Set's step for one numeric field: store when valid, leave for a keep
// value, else fail.
bool SetStep(const VelaConfig &in, int param, const CatalogueAnswers &known, VelaConfig &g) {
    const FieldRule &r = kFields[param];
    if (IsKeepValue(in, r)) return true;
    int64_t v = ReadField(in, r);
    if (!ValueValid(r, v, &known)) return false;
    WriteField(g, r, v);
    return true;
}

}  // namespace

int32_t StoreSettings(const VelaConfig &newConfig, const CatalogueAnswers &known, VelaConfig &g) {
    const VelaConfig in = newConfig;
    if (in.wVersion != VELA_CONFIG_VERSION) return ERR_VERSION;
    g.wVersion = VELA_CONFIG_VERSION;
    if (!ValueValid(kFields[0], in.nCodePage)) return ERR_INVALIDSETTING;
    g.nCodePage = in.nCodePage;
    for (int param : kSetOrderBeforeVoice)
        if (!SetStep(in, param, known, g)) return ERR_INVALIDSETTING;
    if (!known.voiceSupported) return ERR_INVALIDSETTING;
    memcpy(g.VoiceID, in.VoiceID, sizeof g.VoiceID);
    for (int param : kSetOrderAfterVoice)
        if (!SetStep(in, param, known, g)) return ERR_INVALIDSETTING;
    for (uint16_t w : in.wReserved)
        if (w != 0) return ERR_INVALIDSETTING;
    return ERR_NONE;
}

int32_t StoreSetting(int32_t nParam, uintptr_t dwValue, const CatalogueAnswers &known, VelaConfig &g) {
    if (nParam < 0 || nParam >= kParamCount) return ERR_INVALIDPARAM;
    const FieldRule &r = kFields[nParam];
    if (r.check == Check::VoiceId) {
        const char *text = reinterpret_cast<const char *>(dwValue);
        // dwValue is a plain number for every other index: an address that
        // cannot be read is refused instead of being followed.
        if (text && !ProbeString(text, sizeof g.VoiceID)) return ERR_INVALIDPARAM;
        if (!known.voiceSupported) return ERR_INVALIDSETTING;
        // A supported ID is at most 36 characters; the rest is zero-filled.
        memset(g.VoiceID, 0, sizeof g.VoiceID);
        memcpy(g.VoiceID, text, strnlen(text, sizeof g.VoiceID));
        return ERR_NONE;
    }
    // The whole value counts: a wide value never passes as its low bits.
    const int64_t value = static_cast<int64_t>(static_cast<intptr_t>(dwValue));
    if (!ValueValid(r, value, &known)) return ERR_INVALIDSETTING;
    WriteField(g, r, value);
    return ERR_NONE;
}

int32_t ReadSetting(int32_t nParam, const VelaConfig &g, uint32_t *pdwValue) {
    if (!pdwValue || nParam < 0 || nParam >= kParamCount) return ERR_INVALIDPARAM;
    const FieldRule &r = kFields[nParam];
    if (r.check == Check::VoiceId) {
        memcpy(pdwValue, g.VoiceID, sizeof g.VoiceID);
        return ERR_NONE;
    }
    // I16 sign-extends, U16 zero-extends, U32 whole.
    *pdwValue = static_cast<uint32_t>(ReadField(g, r));
    return ERR_NONE;
}

bool CheckWholeRecord(const VelaConfig &config, const CatalogueAnswers &known) {
    if (config.wVersion != VELA_CONFIG_VERSION) return false;
    for (int32_t param = 0; param < kParamCount; ++param) {
        const FieldRule &r = kFields[param];
        if (param == static_cast<int32_t>(kIdleTimeParam)) continue;
        if (r.check == Check::VoiceId) {
            if (!known.voiceSupported) return false;
        } else if (!ValueValid(r, ReadField(config, r), &known)) {
            return false;
        }
    }
    for (uint16_t w : config.wReserved)
        if (w != 0) return false;
    return true;
}

}  // namespace vela
