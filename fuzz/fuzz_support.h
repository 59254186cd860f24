// Helpers shared by the fuzz targets: a failed invariant, the library log
// kept quiet, a scratch directory and file rewritten for every input, and a
// reader of the input's leading choice bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vela_fuzz {

// Stops the run on a broken invariant (libFuzzer keeps the input).
#define FUZZ_CHECK(cond)                                         \
    do {                                                         \
        if (!(cond)) vela_fuzz::Fail(#cond, __FILE__, __LINE__); \
    } while (0)
[[noreturn]] void Fail(const char *what, const char *file, int line);

// Sends the library's module log calls to a writer that drops every line,
// so that a run does not print a line per rejected input. Call once.
void QuietLog();

// A directory of this process under $TMPDIR (or /tmp), made on first use
// and removed when the process ends.
const std::string &ScratchDir();
// Writes bytes to ScratchDir()/name (parents made), replacing what was
// there; returns the path.
std::string WriteScratch(const std::string &name, const uint8_t *data, size_t size);
// Removes ScratchDir()/name with everything below it.
void RemoveScratch(const std::string &name);

// Takes the input's leading bytes as choices; a missing byte reads as 0.
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    // The next n bytes (fewer at the end).
    std::string Bytes(size_t n);
    // All that is left.
    std::string Rest() { return Bytes(static_cast<size_t>(end_ - p_)); }
    bool Empty() const { return p_ >= end_; }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// The eight code pages, picked by a choice byte.
int32_t CodePageOf(uint8_t choice);

}  // namespace vela_fuzz
