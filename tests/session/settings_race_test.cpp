// Vela_Set switching the global record between a narrow code page and UTF-16
// while other threads start sessions on a narrow text with no settings of
// their own. The text ends right before a page that cannot be read: a call
// that measured it in one code page and read it in the other would run into
// that page. Each start must either take the text or refuse it.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "lib_harness.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

constexpr int kRounds = 2000;

// "abc" and its terminator in the last bytes of a readable page.
class TextBeforeGuardPage {
public:
    TextBeforeGuardPage() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        base_ = static_cast<char *>(p);
        EXPECT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
        memcpy(base_ + page_ - 4, "abc", 4);
    }
    ~TextBeforeGuardPage() { munmap(base_, 2 * page_); }
    const char *text() const { return base_ + page_ - 4; }

private:
    size_t page_ = 0;
    char *base_ = nullptr;
};

TEST(SettingsRace, CodePageSwitchedBesideSessionStarts) {
    LibHarness h(VelaCfgHeader());
    ASSERT_TRUE(h.loaded());
    TempDir lib;
    WriteEnglishGeneralDefinitions(lib);
    WriteFile(lib.file("voices/anna.VID"), std::string("<Voice><GUID>") + kVoiceA +
                                               "</GUID><Name>Anna</Name><Language>English</Language><DLL>" +
                                               VELA_TEST_ENGINE + "</DLL></Voice>");
    ASSERT_EQ(VELA_FN(h, Vela_Init)(lib.path().c_str()), ERR_NONE);
    auto set = VELA_FN(h, Vela_Set);
    auto get = VELA_FN(h, Vela_Get);
    auto start = VELA_FN(h, Vela_SessionStart);
    auto stop = VELA_FN(h, Vela_SessionStop);
    VelaConfig narrow{};
    ASSERT_EQ(get(&narrow), ERR_NONE);
    narrow.nCodePage = 936;
    VelaConfig wide = narrow;
    wide.nCodePage = VELA_CP_UTF16LE;

    TextBeforeGuardPage text;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread switcher([&] {
        for (int i = 0; !done.load(); ++i)
            if (set(i % 2 ? &wide : &narrow) != ERR_NONE) wrong.fetch_add(1);
    });
    std::vector<std::thread> starters;
    for (int t = 0; t < 2; ++t) {
        starters.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                uint32_t id = 0;
                int32_t bits = 0, rate = 0;
                const int32_t rc = start(text.text(), &id, FORMAT_DEFAULT, nullptr, 0, &bits, &rate);
                if (rc == ERR_NONE) {
                    if (stop(id) != ERR_NONE) wrong.fetch_add(1);
                } else if (rc != ERR_INVALIDPARAM) {
                    wrong.fetch_add(1);
                }
            }
        });
    }
    for (std::thread &t : starters) t.join();
    done.store(true);
    switcher.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
