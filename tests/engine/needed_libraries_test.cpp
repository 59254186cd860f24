// An engine whose own library lies in the voice tree: found in "_ExtLib_" or
// in the engine's own directory (one holding a ':' too, which PATH could not
// carry), loaded ahead of the engine; nowhere, the engine does not load.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/needed_libraries.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

constexpr const char *kNeeded = "libvela_test_needed.so";

bool NeededLoaded() {
    void *h = dlopen(kNeeded, RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

std::string Copy(const std::string &from, const std::string &toDir) {
    std::filesystem::create_directories(toDir);
    const std::string to = toDir + "/" + std::filesystem::path(from).filename().string();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to;
}

class NeededLibraries : public SessionFixture {};

TEST_F(NeededLibraries, TheEngineNamesItsLibrary) {
    std::vector<std::string> names;
    ASSERT_TRUE(vela::ReadNeededLibraries(VELA_TEST_ENGINE_NEEDS, &names));
    // Among the C++ and C libraries (and a sanitizer's runtime).
    EXPECT_EQ(std::count(names.begin(), names.end(), kNeeded), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "libc.so.6"), 1);
    ASSERT_TRUE(vela::ReadNeededLibraries(VELA_TEST_ENGINE, &names));
    EXPECT_EQ(std::count(names.begin(), names.end(), kNeeded), 0);
    const std::string text = dir_.file("not-elf.so");
    WriteFile(text, "not an ELF file");
    EXPECT_FALSE(vela::ReadNeededLibraries(text.c_str(), &names));
    EXPECT_TRUE(names.empty());
}

TEST_F(NeededLibraries, FoundInTheVoiceTreeBeforeTheEngineLoads) {
    struct Case {
        const char *name;
        const char *engineDir;   // relative to the tree; null: the build directory
        const char *libraryDir;  // where the library is put; null: nowhere
        bool loads;
    };
    const Case cases[] = {
        {"nowhere", nullptr, nullptr, false},
        {"in _ExtLib_", nullptr, "_ExtLib_", true},
        {"beside the engine, in a directory holding ':'", "engines/a:b", "engines/a:b", true},
        {"in _ExtLib_, the engine elsewhere in the tree", "engines/own", "_ExtLib_", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(NeededLoaded());  // nothing left over from the case before
        TempDir tree;
        const std::string &root = tree.path();
        WriteEnglishGeneralDefinitions(tree);
        std::string engine = VELA_TEST_ENGINE_NEEDS;
        if (c.engineDir) engine = Copy(engine, root + "/" + c.engineDir);
        if (c.libraryDir) Copy(VELA_TEST_NEEDED_LIBRARY, root + "/" + c.libraryDir);
        WriteFile(root + "/voices/anna.VID", EnglishVoiceDefinition(kVoiceA, "Anna", engine));
        vela::TheCatalogue() = vela::Catalogue();
        vela::BuildCatalogue(root.c_str(), 2052);
        ASSERT_EQ(vela::TheCatalogue().voices.size(), 1u);

        EXPECT_EQ(vela::VoiceInit(0, nullptr), c.loads);
        if (c.loads) {
            EXPECT_TRUE(NeededLoaded());
            const uint32_t id = Start("abcd");
            const std::vector<Pulled> blocks = PullAll(id);
            ASSERT_EQ(blocks.size(), 2u);
            EXPECT_EQ(blocks[0].rc, ERR_MORETEXT);
            EXPECT_EQ(blocks[1].rc, ERR_NONE);
            Stop(id);
        } else {
            EXPECT_TRUE(LogHas(std::string("EngineInit: LoadLibray ") + engine + " Error"));
            EXPECT_TRUE(LogHas(std::string(kNeeded) + ": cannot open shared object file"));
        }
        vela::VoiceEndAll();
        EXPECT_FALSE(NeededLoaded());  // it goes with the engine
    }
}

}  // namespace
}  // namespace vela_test
