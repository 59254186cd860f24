// The character reader and keyword tests in every code page, and text-file
// loading. Input: code page byte, keyword choice byte, then the text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "base/chars.h"
#include "base/file.h"
#include "text/text.h"

using namespace vela;
using namespace vela_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QuietLog();
    Input in(data, size);
    const int32_t cp = CodePageOf(in.Byte());
    static const char *const kKeywords[] = {"pitch=", "PAUSE=", "s=", "", "read=", "<?xml", "a"};
    const char *keyword = kKeywords[in.Byte() % (sizeof kKeywords / sizeof kKeywords[0])];
    const std::string body = in.Rest();

    // Texts in memory carry zero bytes after their end (NextChar may look
    // up to three bytes ahead); the buffer has exactly those four.
    std::string text = body + std::string(4, '\0');
    const size_t len = TextByteLength(text.data(), cp);
    FUZZ_CHECK(len <= body.size() + 1);
    const char *p = text.data();
    while (!StartsWithNoCase(p, nullptr, cp)) {
        const char *before = p;
        StartsWithNoCase(p, keyword, cp);
        EqualsNoCase(p, keyword, cp);
        NextChar(&p, cp);
        FUZZ_CHECK(p - before >= 1 && p - before <= 4);
        FUZZ_CHECK(static_cast<size_t>(p - text.data()) <= len);
    }
    FUZZ_CHECK(static_cast<size_t>(p - text.data()) == len);

    // The same bytes as a text file: all of them, then zero padding.
    const std::string path = WriteScratch("chars.txt", reinterpret_cast<const uint8_t *>(body.data()), body.size());
    char *buf = nullptr;
    if (ReadTextFile(path.c_str(), &buf) == ERR_NONE) {
        FUZZ_CHECK(memcmp(buf, body.data(), body.size()) == 0);
        FUZZ_CHECK(buf[body.size()] == 0 && buf[body.size() + 1] == 0);
        free(buf);
    }
    size_t got = 0;
    char *whole = ReadWholeFile(path.c_str(), 1u << 20, &got);
    FUZZ_CHECK(whole && got == body.size() && whole[got] == 0);
    free(whole);
    return 0;
}
