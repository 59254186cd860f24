// The library as the commands use it: started in local mode (a voice
// directory, or Vela.cfg's LibPath4 when none is given) or remote mode (a
// server), ended when the command is done; voice, language and domain
// look-ups by the forms a user types.
#pragma once

#include <vela/vela.h>

#include <cstdint>
#include <string>

#include "options.h"

namespace vela_tool {

// Listings stop after this many entries: a server may claim any count, and
// the catalogues themselves are far smaller.
constexpr int32_t kMaxListed = 1000;

// The options that name where the voices come from, as every command's
// table lists them (--server's help differs by command).
constexpr OptionSpec kLibOption = {"--lib", nullptr, "DIR",
                                   "voice directory (default: LibPath4 of Vela.cfg beside the library)"};
constexpr OptionSpec kTriesOption = {"--tries", nullptr, "0..100",
                                     "with --server: connection attempts after a failed one (default 10)"};

// Where the library finds its voices: --lib DIR or --server HOST:PORT, and
// with a server, how many times a failed connection is tried again
// (--tries; -1: the settings' own count).
struct Source {
    std::string libDir;
    std::string server;
    int tries = -1;
};

// The source the options name; false (with a message) on a bad --tries.
bool ReadSource(const ParsedArgs &args, Source *out);

class Library {
public:
    // Reports a failure itself; ok() tells whether the library started. With
    // a server, the server is reached first, each failed attempt said on
    // standard error (unless quiet) with the address and the attempt's
    // number.
    explicit Library(const Source &source, bool quiet = false);
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    bool ok() const { return ok_; }

private:
    bool Reach(const Source &source, const std::string &address, bool quiet);
    bool ok_ = false;
};

// A count from the library held to kMaxListed, saying so on standard error
// when it is cut; what: "voices", "languages", "domains".
int32_t ListedCount(int32_t count, const char *what);

// "a.b.c.d:port" for Vela_Init from HOST:PORT (a host name is resolved to
// its first IPv4 address); empty, with a message, when it cannot be.
std::string ServerAddress(const std::string &hostPort);

// A language by value (2052), language tag (zh-CN, or zh_CN as locales
// write it) or English name (German); -1 when none matches.
int32_t FindLanguage(const std::string &text);
// A voice by ID text or by name (case ignored); false when none matches.
bool FindVoiceByNameOrId(const std::string &text, VelaVoiceAttribute *voice);
// "female", "male", "neutral" (or 0, 1, 2); -2 when it is none of them.
int32_t ParseGender(const std::string &text);
const char *GenderName(uint16_t gender);

}  // namespace vela_tool
