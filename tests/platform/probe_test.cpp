// Pointer probes against real mappings: readable, read-only, inaccessible
// and unmapped pages, strings running into a bad page, and code addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "platform/probe.h"

using namespace vela;

namespace {

// Two adjacent pages: the first with the given protection, the second
// inaccessible, so that anything running past the first faults.
class GuardedPage {
public:
    explicit GuardedPage(int prot) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *m = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(m, MAP_FAILED);
        base_ = static_cast<char *>(m);
        memset(base_, 'a', page_);
        mprotect(base_, page_, prot);
        mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~GuardedPage() { munmap(base_, 2 * page_); }
    GuardedPage(const GuardedPage &) = delete;
    GuardedPage &operator=(const GuardedPage &) = delete;
    char *begin() const { return base_; }
    char *guard() const { return base_ + page_; }
    size_t page() const { return page_; }

private:
    char *base_ = nullptr;
    size_t page_ = 0;
};

int CodeTarget() { return 7; }

TEST(Probe, NullFailsEveryProbe) {
    EXPECT_FALSE(ProbeRead(nullptr, 1));
    EXPECT_FALSE(ProbeRead(nullptr, 0));
    EXPECT_FALSE(ProbeWrite(nullptr, 4));
    EXPECT_FALSE(ProbeString(nullptr, kProbeAll));
    EXPECT_FALSE(ProbeCode(nullptr));
}

TEST(Probe, OrdinaryMemoryPasses) {
    char stack[92] = {};
    std::vector<char> heap(380);
    EXPECT_TRUE(ProbeRead(stack, sizeof stack));
    EXPECT_TRUE(ProbeWrite(stack, sizeof stack));
    EXPECT_TRUE(ProbeRead(heap.data(), heap.size()));
    EXPECT_TRUE(ProbeWrite(heap.data(), heap.size()));
    EXPECT_TRUE(ProbeString("literal", kProbeAll));
}

TEST(Probe, PageProtections) {
    struct Case {
        const char *name;
        int prot;
        bool read, write;
    } cases[] = {
        {"read-write", PROT_READ | PROT_WRITE, true, true},
        {"read-only", PROT_READ, true, false},
        {"inaccessible", PROT_NONE, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuardedPage g(c.prot);
        EXPECT_EQ(ProbeRead(g.begin(), 92), c.read);
        EXPECT_EQ(ProbeWrite(g.begin(), 92), c.write);
        // A range that runs into the guard page fails whatever the first is.
        EXPECT_FALSE(ProbeRead(g.guard() - 8, 16));
        EXPECT_FALSE(ProbeWrite(g.guard() - 8, 16));
        EXPECT_EQ(ProbeRead(g.guard() - 8, 8), c.read);
        if (c.read) {
            EXPECT_EQ(g.begin()[0], 'a');  // nothing written
        }
    }
}

TEST(Probe, ReadOnlyDataIsNotWritable) {
    static const char kText[] = "constant text in a read-only section";
    EXPECT_TRUE(ProbeRead(kText, sizeof kText));
    EXPECT_FALSE(ProbeWrite(kText, sizeof kText));
}

TEST(Probe, UnmappedAndWrappingRangesFail) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *m = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    munmap(m, page);
    EXPECT_FALSE(ProbeRead(m, 1));
    EXPECT_FALSE(ProbeWrite(m, 1));
    EXPECT_FALSE(ProbeString(static_cast<char *>(m), 40));
    EXPECT_FALSE(ProbeCode(m));
    const void *high = reinterpret_cast<const void *>(~static_cast<uintptr_t>(0) - 10);
    EXPECT_FALSE(ProbeRead(high, 100));
    EXPECT_FALSE(ProbeWrite(high, 100));
}

TEST(Probe, StringIsCheckedUpToItsTerminatorOrLimit) {
    GuardedPage g(PROT_READ | PROT_WRITE);
    // Forty characters without a terminator right before the guard page.
    char *s = g.guard() - 40;
    EXPECT_FALSE(ProbeString(s, kProbeAll));
    EXPECT_FALSE(ProbeString(s, 41));
    EXPECT_TRUE(ProbeString(s, 40));  // the limit is reached before the bad page
    s[39] = '\0';
    EXPECT_TRUE(ProbeString(s, kProbeAll));
    // A long string spanning the whole page from its start.
    g.begin()[g.page() - 1] = '\0';
    EXPECT_TRUE(ProbeString(g.begin(), kProbeAll));
}

TEST(Probe, CodeAddressesLieInExecutableMappings) {
    EXPECT_TRUE(ProbeCode(reinterpret_cast<const void *>(&CodeTarget)));
    EXPECT_TRUE(ProbeCode(reinterpret_cast<const void *>(&memcpy)));
    std::vector<char> heap(16);
    EXPECT_FALSE(ProbeCode(heap.data()));
    static const char kData[] = "data";
    EXPECT_FALSE(ProbeCode(kData));
    EXPECT_EQ(CodeTarget(), 7);
}

}  // namespace
