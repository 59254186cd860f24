// The vela.conf reader.
#include "module_config.h"

#include <strings.h>

#include <cstdlib>
#include <fstream>

#include "module_log.h"

namespace sd_vela {
namespace {

// Reads "Key value" lines into a ModuleConfig that already holds the defaults. ReadModuleConfig
// trims each line, splits it at the first blank, strips one pair of quotes and passes both parts
// to SetValue. A bad value is logged and leaves its field alone, and reading goes on with the next
// line.
std::string Trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Keys compare without regard to case. False means a bad value only; an unknown key is logged and
// still gives true.
bool SetValue(const std::string &key, const std::string &value, ModuleConfig *config) {
    if (strcasecmp(key.c_str(), "VelaLibPath") == 0) {
        config->libPath = value;
    } else if (strcasecmp(key.c_str(), "VelaAudioOutput") == 0) {
        if (strcasecmp(value.c_str(), "server") == 0)
            config->audio = AudioChoice::kServer;
        else if (strcasecmp(value.c_str(), "device") == 0)
            config->audio = AudioChoice::kDevice;
        else
            return false;
    } else if (strcasecmp(key.c_str(), "VelaDefaultVoice") == 0) {
        config->defaultVoice = value;
    } else if (strcasecmp(key.c_str(), "VelaMessageTimeout") == 0) {
        char *end = nullptr;
        const long ms = strtol(value.c_str(), &end, 10);
        // An empty value needs its own test because *end is 0 there too. *end refuses "500ms", and
        // a number too big for long comes back as the type's limit, outside the range.
        if (value.empty() || *end || ms < 100 || ms > 600000) return false;
        config->messageTimeoutMs = static_cast<int>(ms);
    } else {
        Log(kLogInfo, "vela.conf: unknown key %s skipped", key.c_str());
    }
    return true;
}

}  // namespace

bool ReadModuleConfig(const std::string &path, ModuleConfig *config) {
    std::ifstream in(path);
    if (!in) {
        Log(kLogInfo, "no configuration file %s: defaults used", path.c_str());
        return true;
    }
    bool ok = true;
    std::string raw;
    // Blank and comment lines count as well, so the number logged is the line's place in the file.
    for (int number = 1; std::getline(in, raw) && number <= 10000; ++number) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        const size_t gap = line.find_first_of(" \t");
        const std::string key = line.substr(0, gap);
        std::string value = gap == std::string::npos ? std::string() : Trim(line.substr(gap));
        // The size test keeps a lone quote from serving as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!SetValue(key, value, config)) {
            Log(kLogError, "%s line %d: bad value for %s", path.c_str(), number, key.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace sd_vela
