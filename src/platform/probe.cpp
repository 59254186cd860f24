// Pointer probes. Reads are tested by copying through process_vm_readv on our
// own process, which reports EFAULT instead of faulting; writes by
// MADV_POPULATE_WRITE, which checks write access without writing; execute
// permission comes from /proc/self/maps. Where a call is missing, the maps
// answer instead.
#include "platform/probe.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/file.h"

namespace vela {
namespace {

constexpr uintptr_t kPage = kPageSize;

enum Need { NEED_READ = 1, NEED_WRITE = 2, NEED_EXEC = 4 };

// The whole of /proc/self/maps; empty when it cannot be read.
std::string ReadMaps() {
    std::string text;
    UniqueFd fd(open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
    if (!fd) return text;
    char buf[8192];
    for (;;) {
        ssize_t r = read(fd.get(), buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        text.append(buf, static_cast<size_t>(r));
    }
    return text;
}

struct Region {
    uintptr_t lo, hi;
    int perms;  // NEED_* bits
};

std::vector<Region> ParseMaps(const std::string &maps) {
    std::vector<Region> regions;
    for (size_t pos = 0; pos < maps.size();) {
        size_t nl = maps.find('\n', pos);
        if (nl == std::string::npos) nl = maps.size();
        const char *line = maps.c_str() + pos;
        pos = nl + 1;
        char *p = nullptr;
        uintptr_t lo = strtoul(line, &p, 16);
        if (*p != '-') continue;
        uintptr_t hi = strtoul(p + 1, &p, 16);
        if (*p != ' ' || p + 4 > maps.c_str() + nl) continue;
        int perms = (p[1] == 'r' ? NEED_READ : 0) | (p[2] == 'w' ? NEED_WRITE : 0) | (p[3] == 'x' ? NEED_EXEC : 0);
        regions.push_back({lo, hi, perms});
    }
    return regions;
}

// True when every byte of [begin, end) lies in regions with the needed
// permissions. Regions are in ascending address order.
bool Covers(const std::vector<Region> &regions, uintptr_t begin, uintptr_t end, int need) {
    uintptr_t next = begin;  // first byte not yet shown to be covered
    for (const Region &r : regions) {
        if (r.hi <= next) continue;
        if (r.lo > next || (r.perms & need) != need) return false;
        next = r.hi;
        if (next >= end) return true;
    }
    return false;
}

bool MapsCover(uintptr_t begin, uintptr_t end, int need) { return Covers(ParseMaps(ReadMaps()), begin, end, need); }

// Writability without writing: MADV_POPULATE_WRITE prepares the pages as a
// write would, without touching their contents, and fails on memory that is
// unmapped or not writable. Kernels before 5.14 lack it; then the maps are
// read instead.
bool PopulateWriteWorks() {
    static const bool works = [] {
        void *m = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return false;
        bool ok = madvise(m, kPage, MADV_POPULATE_WRITE) == 0;
        munmap(m, kPage);
        return ok;
    }();
    return works;
}

bool WritableByPopulate(uintptr_t begin, uintptr_t end) {
    uintptr_t lo = begin & ~(kPage - 1);
    uintptr_t hi = (end + kPage - 1) & ~(kPage - 1);
    if (hi < end) return false;
    for (;;) {
        if (madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_POPULATE_WRITE) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// End of the range, or 0 when it wraps around the address space.
uintptr_t RangeEnd(uintptr_t begin, size_t n) {
    uintptr_t end = begin + n;
    return end < begin ? 0 : end;
}

enum class Copy { Ok, Fault, Unavailable };

// Copies n bytes (n <= sizeof scratch) from our own address p.
Copy CopyOwn(const void *p, void *scratch, size_t n) {
    iovec local{scratch, n};
    iovec remote{const_cast<void *>(p), n};
    ssize_t r = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (r == static_cast<ssize_t>(n)) return Copy::Ok;
    if (r >= 0 || errno == EFAULT) return Copy::Fault;
    return Copy::Unavailable;
}

}  // namespace

bool ProbeRead(const void *p, size_t n) {
    if (!p) return false;
    if (n == 0) return true;
    uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    uintptr_t end = RangeEnd(begin, n);
    if (!end) return false;
    // One byte of each page touched by the range is enough.
    unsigned char byte;
    for (uintptr_t a = begin; a < end; a = (a & ~(kPage - 1)) + kPage) {
        switch (CopyOwn(reinterpret_cast<const void *>(a), &byte, 1)) {
        case Copy::Ok: break;
        case Copy::Fault: return false;
        case Copy::Unavailable: return MapsCover(begin, end, NEED_READ);
        }
    }
    return true;
}

bool ProbeWrite(const void *p, size_t n) {
    if (!p) return false;
    if (n == 0) return true;
    uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    uintptr_t end = RangeEnd(begin, n);
    if (!end) return false;
    if (PopulateWriteWorks()) return WritableByPopulate(begin, end);
    return MapsCover(begin, end, NEED_READ | NEED_WRITE);
}

bool ProbeString(const char *s, size_t n) {
    if (!s) return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(s);
    size_t left = n;
    char chunk[kPage];
    while (left > 0) {
        size_t len = static_cast<size_t>(kPage - (a & (kPage - 1)));
        if (len > left) len = left;
        switch (CopyOwn(reinterpret_cast<const void *>(a), chunk, len)) {
        case Copy::Ok: break;
        case Copy::Fault: return false;
        case Copy::Unavailable:
            if (!MapsCover(a, a + len, NEED_READ)) return false;
            memcpy(chunk, reinterpret_cast<const void *>(a), len);
            break;
        }
        if (memchr(chunk, '\0', len)) return true;
        a += len;
        if (left != kProbeAll) left -= len;
        if (a == 0) return false;  // ran off the end of the address space
    }
    return true;
}

bool ProbeCode(const void *p) {
    if (!p) return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a + 1 != 0 && MapsCover(a, a + 1, NEED_EXEC);
}

bool WideTextBytes(const char *text, size_t *bytes) {
    uintptr_t a = reinterpret_cast<uintptr_t>(text);
    for (size_t i = 0;; i += 2) {
        // Probe each page once, as the scan enters it (a unit may straddle
        // two pages when the text is not 2-byte aligned).
        if (i == 0 || ((a + i + 1) & (kPage - 1)) < 2) {
            if (!ProbeRead(text + i, 2)) return false;
        }
        if (text[i] == 0 && text[i + 1] == 0) {
            *bytes = i;
            return true;
        }
    }
}

}  // namespace vela
