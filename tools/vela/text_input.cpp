// Reading the text: bounded reads from a descriptor, every failure named.
#include "text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error_text.h"

namespace vela_tool {
namespace {

// Startup state of descriptors 0, 1 and 2, shared by the guard and the readers.
// GuardStandardDescriptors clears an entry when it finds that descriptor closed; ReadText and
// ReadStandardInput consult it later, when /dev/null may fill the slot and a fresh check would
// find it open. Until the guard has run, all three count as open.
bool g_started[3] = {true, true, true};

// Reads fd to its end into *out; false after a message naming `name`.
bool ReadDescriptor(int fd, const std::string &name, std::string *out) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Report("speak: cannot read " + name + ": " + strerror(errno)), false;
    // Opening a directory read-only succeeds, so it has to be caught here rather than at open.
    if (S_ISDIR(st.st_mode)) return Report("speak: cannot read " + name + ": it is a directory"), false;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal arrived before any data did; nothing is lost by reading again.
            if (errno == EINTR) continue;
            return Report("speak: cannot read " + name + ": " + strerror(errno)), false;
        }
        if (n == 0) return true;
        // Tested before appending, so exactly 67108864 bytes pass and one more fails. Blocks
        // already appended stay in *out after a failure.
        if (out->size() + static_cast<size_t>(n) > kMaxText) {
            Report("speak: " + name + " holds more than " + std::to_string(kMaxText >> 20) + " MiB of text");
            return false;
        }
        out->append(buf, static_cast<size_t>(n));
    }
}

bool ReadStandardInput(std::string *text) {
    if (!StartedWithDescriptor(STDIN_FILENO)) return Report("speak: standard input is closed"), false;
    return ReadDescriptor(STDIN_FILENO, "standard input", text);
}

}  // namespace

void GuardStandardDescriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        g_started[fd] = false;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open returns the lowest free number, which is normally fd itself, as lower slots were
        // filled first; closing it then would undo the work.
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// The range tests come first and keep the index within the array; other descriptors count as open.
bool StartedWithDescriptor(int fd) { return fd < 0 || fd > 2 || g_started[fd]; }

bool ReadText(const ParsedArgs &args, std::string *text) {
    const bool loneDash = args.positional.size() == 1 && args.positional[0] == "-";
    if (args.Has("--input")) {
        if (!args.positional.empty()) {
            Report("speak: give the text either as arguments or with -i, not both");
            return false;
        }
        const std::string input = args.Get("--input");
        if (input == "-") return ReadStandardInput(text);
        const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return Report("speak: cannot open " + input + ": " + strerror(errno)), false;
        const bool ok = ReadDescriptor(fd, input, text);
        close(fd);
        return ok;
    }
    if (loneDash) return ReadStandardInput(text);
    if (args.positional.empty()) {
        // As other speech tools do: no text given, standard input not a
        // terminal, so the text comes through it.
        if (StartedWithDescriptor(STDIN_FILENO) && !isatty(STDIN_FILENO)) return ReadStandardInput(text);
        Report("speak: no text (give TEXT, -i FILE, or - or a pipe for standard input)");
        return false;
    }
    // The space depends on what is gathered so far: "", "a" gives "a", while "a", "", "b" gives
    // "a", two spaces, "b".
    for (const std::string &p : args.positional) *text += (text->empty() ? "" : " ") + p;
    return true;
}

}  // namespace vela_tool
