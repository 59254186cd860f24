// Vela.cfg readers: the log set-up at library load, the log re-read of
// Vela_ReConfig and the settings read of the first Vela_Init.
#include "config/vela_cfg.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "base/bounded_copy.h"
#include "base/file.h"
#include "base/path.h"
#include "config/log_location.h"
#include "config/param_source.h"
#include "log/log_file.h"
#include "log/log_message.h"
#include "platform/module_path.h"

namespace vela {
namespace {

constexpr size_t kPathLen = VELA_PATH_LEN;

bool CanOpenForReading(const char *path) { return OpenRegularStream(path, "r") != nullptr; }

std::string ModuleFile(const char *name) { return ModuleDirectory() + "/" + name; }

struct LogSettings {
    char szFileName[kPathLen] = {};
    int32_t nLevel = 0;
    int32_t nFileSize = 0;  // MiB
    int32_t nFileCount = 0;
};

int32_t ReadInt(ConfigParamSource *src, const char *key, int32_t missing) {
    int32_t v = 0;
    int32_t size = sizeof v;
    return vGetConfigParam(src, key, CONFIG_PARAM_INT, &v, &size, kVelaCfgGroup, 0) == 0 ? v : missing;
}

// Reads a text value into out (capacity cap); false when missing.
bool ReadText(ConfigParamSource *src, const char *key, char *out, int32_t cap) {
    int32_t size = cap;
    if (vGetConfigParam(src, key, CONFIG_PARAM_TEXT, out, &size, kVelaCfgGroup, 0) == 0) return true;
    out[0] = '\0';
    return false;
}

// The four log keys; missing ones give an empty name and zeros.
LogSettings ReadLogKeys(const char *cfgPath) {
    LogSettings s;
    ConfigParamSource *raw = nullptr;
    if (vOpenConfigParamSource(CONFIG_SOURCE_INI, cfgPath, CONFIG_MODE_READ, &raw, 0) != 0) return s;
    ConfigSourcePtr src(raw);
    ReadText(src.get(), "LogFileName", s.szFileName, sizeof s.szFileName);
    ToForwardSlashes(s.szFileName);
    s.nLevel = ReadInt(src.get(), "LogLevel", 0);
    s.nFileSize = ReadInt(src.get(), "LogFileSize", 0);
    s.nFileCount = ReadInt(src.get(), "LogFileCount", 0);
    return s;
}

// MiB to bytes; sizes past the 32-bit range are held at its maximum.
int32_t MiBToBytes(int32_t mib) {
    int64_t bytes = static_cast<int64_t>(mib) * 1048576;
    if (bytes > INT32_MAX) return INT32_MAX;
    if (bytes < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(bytes);
}

// The log keys, with VELA_LOG over LogFileName and the file chosen among
// the fallbacks. An empty name switches the log off when offWhenUnnamed;
// otherwise it falls back like a name that cannot be opened.
void ApplyLogSettings(const LogSettings &s, bool offWhenUnnamed) {
    LogWriter &w = LibraryLog();
    const std::string env = LogFromEnvironment();
    const std::string named = env.empty() ? std::string(s.szFileName) : env;
    std::string enabledBy = named;
    if (named == "stderr") {
        LogSetToStderr(&w);
    } else if (named.empty() && offWhenUnnamed) {
        LogSetFileName(&w, "");
    } else {
        const LogLocation where = ChooseLogLocation(named, ModuleFile("vela.log"));
        if (where.toStderr) {
            // No file can be made: said once here, not on every line.
            fprintf(stderr, "open file error, <%s>, %s\n", where.failedPath.c_str(), strerror(where.failedErrno));
            LogSetToStderr(&w);
            enabledBy = "stderr";
        } else {
            LogSetFileName(&w, where.path.c_str());
            LogSetCreateMode(&w, where.privateFile ? kPrivateLogFileMode : kLogFileMode);
            enabledBy = where.path;
        }
    }
    LogSetLevel(&w, MapLogLevel(s.nLevel));
    LogSetFileSize(&w, MiBToBytes(s.nFileSize));
    LogSetFileCount(&w, s.nFileCount);
    // The name just chosen, not the writer's own field: that one is read
    // only under the writer's lock.
    SetConfiguredLog(enabledBy.c_str(), s.nLevel);
    SetDefaultLog(&w);
}

void EnsureWriter() {
    LogWriter &w = LibraryLog();
    if (w.bInitialised != 1) LogInit(&w);
}

// The settings-record keys read after LibPath4, in file-read order. Every
// one is a 16-bit field; a value keeps its low 16 bits.
enum class CfgKind { Field16, VoiceId, Lang };
struct CfgKey {
    const char *key;
    CfgKind kind;
    size_t offset;  // into VelaConfig for Field16
};
constexpr CfgKey kInitKeys[] = {
    {"Version", CfgKind::Field16, offsetof(VelaConfig, wVersion)},
    {"CodePage", CfgKind::Field16, offsetof(VelaConfig, nCodePage)},
    {"VoiceID", CfgKind::VoiceId, offsetof(VelaConfig, VoiceID)},
    {"Pitch", CfgKind::Field16, offsetof(VelaConfig, nPitch)},
    {"Volume", CfgKind::Field16, offsetof(VelaConfig, nVolume)},
    {"Speed", CfgKind::Field16, offsetof(VelaConfig, nSpeed)},
    {"PuncMode", CfgKind::Field16, offsetof(VelaConfig, nPuncMode)},
    {"DigitMode", CfgKind::Field16, offsetof(VelaConfig, nDigitMode)},
    {"EngMode", CfgKind::Field16, offsetof(VelaConfig, nEngMode)},
    {"TagMode", CfgKind::Field16, offsetof(VelaConfig, nTagMode)},
    {"Domain", CfgKind::Field16, offsetof(VelaConfig, nDomain)},
    {"VoiceStyle", CfgKind::Field16, offsetof(VelaConfig, nVoiceStyle)},
    {"BackAudio", CfgKind::Field16, offsetof(VelaConfig, nBackAudio)},
    {"BackAudioVolume", CfgKind::Field16, offsetof(VelaConfig, nBackAudioVolume)},
    {"BackAudioFlag", CfgKind::Field16, offsetof(VelaConfig, nBackAudioFlag)},
    {"VoiceBufSize", CfgKind::Field16, offsetof(VelaConfig, nVoiceBufSize)},
    {"InsertInfoSize", CfgKind::Field16, offsetof(VelaConfig, nInsertInfoSize)},
    {"IdleTime", CfgKind::Field16, offsetof(VelaConfig, nIdleTime)},
    {"TryTimes", CfgKind::Field16, offsetof(VelaConfig, nTryTimes)},
    {"Lang", CfgKind::Lang, 0},
};

// A relative LibPath4 is read from the directory of the Vela.cfg it stands
// in, so an installed tree can name its voice directory and still be moved.
void ReadLibPath(ConfigParamSource *src, const std::string &cfgDir, InitSettings &g) {
    const std::string moduleDir = ModuleDirectory();
    char path[kPathLen];
    if (!ReadText(src, "LibPath4", path, sizeof path)) {
        LogMessage(kLogError, "ReadRegister:Not find LibPath4 in Vela.cfg , use vela_ml current path(%s) \n",
                   moduleDir.c_str());
        CopyBounded(g.szLibPath, sizeof g.szLibPath, moduleDir);
        return;
    }
    ToForwardSlashes(path);
    if (path[0] != '/' && !cfgDir.empty()) {
        const std::string joined = cfgDir + "/" + path;
        if (joined.size() >= sizeof path) {
            LogMessage(kLogError, "ReadRegister:LibPath4(%s) too long, use vela_ml current path(%s) \n", path,
                       moduleDir.c_str());
            CopyBounded(g.szLibPath, sizeof g.szLibPath, moduleDir);
            return;
        }
        memcpy(path, joined.c_str(), joined.size() + 1);
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        LogMessage(kLogError, "ReadRegister:LibPath4(%s) can't access (%s), use vela_ml current path(%s) \n", path,
                   strerror(errno), moduleDir.c_str());
        CopyBounded(g.szLibPath, sizeof g.szLibPath, moduleDir);
        return;
    }
    CopyBounded(g.szLibPath, sizeof g.szLibPath, path);
}

void ReadInitKey(ConfigParamSource *src, const CfgKey &k, InitSettings &g) {
    switch (k.kind) {
    case CfgKind::Field16: {
        int32_t v = 0;
        int32_t size = sizeof v;
        if (vGetConfigParam(src, k.key, CONFIG_PARAM_INT, &v, &size, kVelaCfgGroup, 0) != 0) return;
        uint16_t low = static_cast<uint16_t>(v);
        memcpy(reinterpret_cast<unsigned char *>(&g.config) + k.offset, &low, sizeof low);
        return;
    }
    case CfgKind::VoiceId: {
        // Read the whole value, then keep its first 40 characters.
        char text[CIniFile::kMaxLine + 1];
        if (!ReadText(src, k.key, text, sizeof text)) return;
        size_t len = strnlen(text, sizeof g.config.VoiceID);
        memset(g.config.VoiceID, 0, sizeof g.config.VoiceID);
        memcpy(g.config.VoiceID, text, len);
        return;
    }
    case CfgKind::Lang: {
        int32_t v = 0;
        int32_t size = sizeof v;
        // A missing Lang selects the default definition directory again, even
        // after an earlier Vela_Init read another one.
        g.nResourceLang = vGetConfigParam(src, k.key, CONFIG_PARAM_INT, &v, &size, kVelaCfgGroup, 0) == 0 ? v : 2052;
        return;
    }
    }
}

}  // namespace

void VelaCfgPath(char out[VELA_PATH_LEN]) {
    std::string path = ModuleFile("Vela.cfg");
    // A path that does not fit is left empty rather than cut: a cut path
    // would name another file.
    if (path.size() >= kPathLen) {
        out[0] = '\0';
        return;
    }
    memcpy(out, path.c_str(), path.size() + 1);
}

void SetUpLogAtLoad() {
    char cfg[kPathLen];
    VelaCfgPath(cfg);
    EnsureWriter();
    LogSettings s;
    if (!cfg[0] || !CanOpenForReading(cfg)) {
        s.nLevel = 1;
        s.nFileCount = 1;
        s.nFileSize = 1;
    } else {
        s = ReadLogKeys(cfg);
    }
    ApplyLogSettings(s, false);
}

void ReReadLogSettings() {
    char cfg[kPathLen];
    VelaCfgPath(cfg);
    if (!cfg[0] || !CanOpenForReading(cfg)) return;
    EnsureWriter();
    ApplyLogSettings(ReadLogKeys(cfg), true);
}

int32_t ReadVelaCfgForInit(InitSettings *settings) {
    char cfg[kPathLen];
    VelaCfgPath(cfg);
    return ReadVelaCfgForInitFrom(cfg, settings);
}

int32_t ReadVelaCfgForInitFrom(const char *cfg, InitSettings *settings) {
    if (!cfg || !cfg[0] || !CanOpenForReading(cfg)) {
        LogMessage(kLogError, "ReadRegister: Open Vela.cfg(%s) failed: %d\n", cfg ? cfg : "", ERR_CONFIGFILE);
        return ERR_CONFIGFILE;
    }
    ConfigParamSource *raw = nullptr;
    if (vOpenConfigParamSource(CONFIG_SOURCE_INI, cfg, CONFIG_MODE_READ, &raw, 0) != 0) return ERR_CONFIGFILE;
    ConfigSourcePtr src(raw);
    const std::string cfgPath = cfg;
    const size_t slash = cfgPath.rfind('/');
    ReadLibPath(src.get(), slash == std::string::npos ? std::string(".") : cfgPath.substr(0, slash), *settings);
    for (const CfgKey &k : kInitKeys) ReadInitKey(src.get(), k, *settings);
    return ERR_NONE;
}

}  // namespace vela
