// Fuzz target helpers: failure report, quiet log, scratch files.
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "log/log_writer.h"

namespace fs = std::filesystem;

namespace vela_fuzz {

void Fail(const char *what, const char *file, int line) {
    fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    // abort() skips static destructors, so after a failed check the scratch directory and its last
    // files stay on disk.
    abort();
}

void QuietLog() {
    // Built once on the first call and never freed, so the writer outlives every log call; later
    // calls only set it as the default again.
    static vela::LogWriter *quiet = [] {
        auto *w = new vela::LogWriter;
        vela::LogInit(w);
        vela::LogSetLevel(w, 5);  // above every level the module calls use
        return w;
    }();
    vela::SetDefaultLog(quiet);
}

namespace {
struct Scratch {
    std::string path;
    Scratch() {
        const char *tmp = getenv("TMPDIR");
        // mkdtemp overwrites the six X characters in place, so it needs a string with writable
        // data.
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/vela-fuzz-XXXXXX";
        if (!mkdtemp(base.data())) Fail("mkdtemp", __FILE__, __LINE__);
        path = base;
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};
}  // namespace

const std::string &ScratchDir() {
    static Scratch s;
    return s.path;
}

std::string WriteScratch(const std::string &name, const uint8_t *data, size_t size) {
    const fs::path path = fs::path(ScratchDir()) / name;
    std::error_code ec;
    // An error here shows up below: without its directory the file does not open, and the check
    // after the write fails.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("scratch file written", __FILE__, __LINE__);
    return path.string();
}

void RemoveScratch(const std::string &name) {
    std::error_code ec;
    fs::remove_all(fs::path(ScratchDir()) / name, ec);
}

std::string Input::Bytes(size_t n) {
    const size_t left = static_cast<size_t>(end_ - p_);
    // A request past the end is cut: 500 bytes asked with 20 left returns 20.
    if (n > left) n = left;
    std::string s(reinterpret_cast<const char *>(p_), n);
    p_ += n;
    return s;
}

int32_t CodePageOf(uint8_t choice) {
    static const int32_t kPages[] = {936, 950, 932, 949, 1252, 1200, 1201, 65001};
    return kPages[choice % 8];
}

}  // namespace vela_fuzz
