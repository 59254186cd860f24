// Starting and ending the library for one command, and the look-ups that
// turn what a user types into catalogue values.
#include "library.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "error_text.h"
#include "interrupt.h"
#include "options.h"

namespace vela_tool {

// ok_ is false until Vela_Init has succeeded. A failure after that point calls Vela_End here and
// clears ok_ again, because the destructor ends the library only while ok_ is set. Without the
// reset the library would be ended twice.
Library::Library(const Source &source, bool quiet) {
    std::string path = source.libDir;
    if (!source.server.empty()) {
        path = ServerAddress(source.server);
        // ServerAddress has already printed the reason, so nothing more is said here.
        if (path.empty()) return;
    }
    const int32_t rc = Vela_Init(path.empty() ? nullptr : path.c_str());
    // A library that was already initialised counts as started, so the destructor ends it too.
    if (rc != ERR_NONE && rc != ERR_ALREADYINIT) {
        const std::string where = !source.server.empty() ? "server " + source.server
                                  : path.empty()         ? std::string("the voice directory named by Vela.cfg")
                                                         : "voice directory " + path;
        ReportError("cannot open " + where, rc);
        return;
    }
    ok_ = true;
    if (!source.server.empty()) {
        if (!Reach(source, path, quiet)) {
            Vela_End();
            ok_ = false;
        }
        return;
    }
    // -1 means --tries was not given, and the library keeps its configured count.
    if (source.tries < 0) return;
    // One field: a whole-record store would ask the server about the voice.
    if (const int32_t set = Vela_SetParam(VELA_PARAM_TRYTIMES, static_cast<uintptr_t>(source.tries)); set != ERR_NONE) {
        ReportError("cannot set the connection tries", set);
        Vela_End();
        ok_ = false;
    }
}

// The library would retry a dead server in silence; the tool makes the
// attempts itself (one connection each) and says each failed one.
bool Library::Reach(const Source &source, const std::string &address, bool quiet) {
    // The fallback of 10 is used when the setting cannot be read. A --tries value takes precedence
    // over either.
    uint32_t configured = 10;
    if (Vela_GetParam(VELA_PARAM_TRYTIMES, &configured) != ERR_NONE) configured = 10;
    const int tries = source.tries >= 0 ? source.tries : static_cast<int>(configured);
    const std::string where = "server " + source.server + (address == source.server ? "" : " (" + address + ")");
    if (const int32_t set = Vela_SetParam(VELA_PARAM_TRYTIMES, 0); set != ERR_NONE) {
        ReportError("cannot set the connection tries", set);
        return false;
    }
    // Starting from ERR_CONNECT matters when a stop signal arrives before the first attempt: the
    // loop body never runs, and the function must still end in the failure branch below.
    int32_t rc = ERR_CONNECT;
    // There is one first attempt plus the given number of retries. With --tries 2 the loop makes
    // three attempts, pausing 1 s after the first and 2 s after the second. With --tries 0 it
    // makes one and does not pause.
    for (int attempt = 1; attempt <= tries + 1 && !StopSignal(); ++attempt) {
        uint32_t counters = 0;
        rc = Vela_GetCounters(&counters);
        // Any result other than ERR_CONNECT ends the loop, and the function then returns true.
        // Another error code therefore still counts as having reached the server.
        if (rc != ERR_CONNECT) break;
        // The last attempt has failed, so leave before announcing or waiting for a retry that will
        // not come.
        if (attempt > tries) break;
        // The pause grows 1, 2, 3 seconds and then stays at 3.
        const int pause = std::min(attempt, 3);
        if (!quiet)
            Report(where + ": attempt " + std::to_string(attempt) + " of " + std::to_string(tries + 1) +
                   " failed, trying again in " + std::to_string(pause) + " s");
        // Sleeping in steps of a tenth of a second lets a stop signal end the wait quickly. The
        // watcher thread takes the signal, so it would not interrupt one long sleep in this
        // thread.
        for (int step = 0; step < pause * 10 && !StopSignal(); ++step) usleep(100000);
    }
    if (rc == ERR_CONNECT) {
        if (StopSignal()) return false;  // the caller says why it stopped
        ReportError(
            "cannot reach the " + where + " (" + std::to_string(tries + 1) + (tries == 0 ? " attempt)" : " attempts)"),
            rc);
        return false;
    }
    // The calls that follow keep the count the options or settings give.
    Vela_SetParam(VELA_PARAM_TRYTIMES, static_cast<uintptr_t>(tries));
    return true;
}

// An option that was not given reads as an empty string, which the Library constructor takes as
// "not named". The tries value is set to -1 first so that an absent --tries can be told from
// --tries 0.
bool ReadSource(const ParsedArgs &args, Source *out) {
    out->libDir = args.Get("--lib");
    out->server = args.Get("--server");
    out->tries = -1;
    return !args.Has("--tries") || IntOption(args, "--tries", 0, 100, &out->tries);
}

Library::~Library() {
    if (ok_) Vela_End();
}

std::string ServerAddress(const std::string &hostPort) {
    // The split is at the last colon, and both sides must be non-empty: ":5000" and "host:" are
    // refused here.
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == hostPort.size()) {
        Report("--server wants HOST:PORT, not \"" + hostPort + "\"");
        return {};
    }
    const std::string host = hostPort.substr(0, colon), port = hostPort.substr(colon + 1);
    char *end = nullptr;
    const long p = strtol(port.c_str(), &end, 10);
    // *end rejects trailing characters such as "80x". The port is printed back from the parsed
    // number, so "0080" becomes "80".
    if (*end || p < 1 || p > 65535) {
        Report("--server: \"" + port + "\" is not a port number");
        return {};
    }
    addrinfo hints{};
    // Asking for AF_INET alone is what makes the cast of ai_addr to sockaddr_in below valid. The
    // address is copied into text before the list is freed.
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        Report("--server: cannot find the IPv4 address of \"" + host + "\"");
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return std::string(text) + ":" + std::to_string(p);
}

// A count of 1500 is reported and becomes 1000. Counts up to the limit, negative ones included,
// pass through unchanged.
int32_t ListedCount(int32_t count, const char *what) {
    if (count <= kMaxListed) return count;
    Report(std::string("the library reports ") + std::to_string(count) + " " + what + "; only the first " +
           std::to_string(kMaxListed) + " are listed");
    return kMaxListed;
}

int32_t FindLanguage(const std::string &typed) {
    // Locales write en_GB; language tags en-GB.
    std::string text = typed;
    std::replace(text.begin(), text.end(), '_', '-');
    char *end = nullptr;
    const long value = strtol(text.c_str(), &end, 10);
    // Text that is a number throughout is compared with language values only; anything else is
    // compared with names and tags only.
    const bool numeric = !text.empty() && !*end;
    // Counted once: in remote mode every count is a query to the server.
    const int32_t count = std::min(Vela_GetLangCount(), kMaxListed);
    for (int32_t i = 0; i < count; ++i) {
        VelaLanguageAttribute a;
        // An entry that cannot be read is skipped, and the search goes on with the next one.
        if (Vela_GetLangAttribute(i, &a) != ERR_NONE) continue;
        if (numeric) {
            if (a.nValue == value) return a.nValue;
            continue;
        }
        if (strcasecmp(a.szEnglishName, text.c_str()) == 0) return a.nValue;
        // The length is bounded by the field size, so a tag list that fills the whole array
        // without a terminator is not read past its end.
        std::string tags(a.szXMLLang, strnlen(a.szXMLLang, sizeof a.szXMLLang));
        size_t start = 0;
        // Walks a list separated by semicolons. For "zh-CN;zh" it compares "zh-CN" (start 0, semi
        // 5), then "zh" (start 6, semi 8), and stops when start becomes 9.
        while (start <= tags.size()) {
            size_t semi = tags.find(';', start);
            if (semi == std::string::npos) semi = tags.size();
            if (strcasecmp(tags.substr(start, semi - start).c_str(), text.c_str()) == 0) return a.nValue;
            start = semi + 1;
        }
    }
    return -1;
}

// Text of 36 characters is tried as an ID first and, if that finds nothing, as a name like any
// other. The name search reads candidates straight into *voice, so its contents mean something
// only when the result is true. The first voice with a matching name wins.
bool FindVoiceByNameOrId(const std::string &text, VelaVoiceAttribute *voice) {
    if (text.size() == 36 && Vela_GetVoiceAttributeByID(text.c_str(), voice) == ERR_NONE) return true;
    const int32_t count = std::min(Vela_GetVoiceCount(), kMaxListed);
    for (int32_t i = 0; i < count; ++i)
        if (Vela_GetVoiceAttribute(i, voice) == ERR_NONE && strcasecmp(voice->szName, text.c_str()) == 0) return true;
    return false;
}

int32_t ParseGender(const std::string &text) {
    // The index is the gender number, so the order has to stay the same as in GenderName.
    constexpr const char *kNames[] = {"female", "male", "neutral"};
    for (int32_t i = 0; i < 3; ++i)
        if (strcasecmp(text.c_str(), kNames[i]) == 0 || text == std::to_string(i)) return i;
    return -2;
}

const char *GenderName(uint16_t gender) {
    constexpr const char *kNames[] = {"female", "male", "neutral"};
    // The bounds test comes before the array access, so a value of 3 or more from the catalogue
    // gives "unknown".
    return gender < 3 ? kNames[gender] : "unknown";
}

}  // namespace vela_tool
