// ReadWholeFile: a whole file read as bytes with one terminating zero byte.
#include <cstdio>
#include <cstdlib>

#include "base/file.h"

namespace vela {

char *ReadWholeFile(const char *fileName, size_t *size, size_t maxBytes) {
    if (!fileName) return nullptr;
    FILE *f = fopen(fileName, "rb");
    if (!f) return nullptr;
    char *buf = nullptr;
    long len = -1;
    if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
    if (len >= 0 && static_cast<unsigned long>(len) <= maxBytes && fseek(f, 0, SEEK_SET) == 0) {
        buf = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
        if (buf) {
            size_t got = fread(buf, 1, static_cast<size_t>(len), f);
            buf[got] = '\0';
            if (size) *size = got;
        }
    }
    fclose(f);
    return buf;
}

}  // namespace vela
