// Shared set-up of the catalogue tests: a private copy of the fixture
// library tree with the test engines in place, a captured library log, and
// Vela.cfg beside the test executable (the module directory when the tests
// link the library objects).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/inner.h"
#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "log/log_message.h"
#include "log_capture.h"
#include "platform/module_path.h"
#include "runtime/runtime.h"
#include "test_support.h"

namespace vela_test {

// The fixture tree copied to a temporary directory, with the engines the
// voice definitions name.
class LibraryTree {
public:
    LibraryTree() {
        namespace fs = std::filesystem;
        fs::copy(std::string(VELA_CATALOGUE_FIXTURES) + "/lib", dir_.path(), fs::copy_options::recursive);
        Place(VELA_TEST_ENGINE_4010, "voices/eng/tts_4010.so");
        Place(VELA_TEST_ENGINE_260, "voices/english/tts_260.so");
        Place(VELA_TEST_ENGINE_NONOTE, "voices/ja/tts_nonote.so");
    }
    const std::string &path() const { return dir_.path(); }
    std::string file(const std::string &rel) const { return dir_.file(rel); }

    static void Place(const std::string &from, const std::string &to, const std::string &root) {
        namespace fs = std::filesystem;
        fs::create_directories(fs::path(root + "/" + to).parent_path());
        fs::copy_file(from, root + "/" + to, fs::copy_options::overwrite_existing);
    }

private:
    void Place(const std::string &from, const std::string &to) { Place(from, to, dir_.path()); }
    TempDir dir_;
};

// Vela.cfg in the module directory, removed again on destruction.
class VelaCfg {
public:
    explicit VelaCfg(const std::string &items) : path_(vela::ModuleDirectory() + "/Vela.cfg") {
        WriteFile(path_, "[SOFTWARE\\Corvana\\Vela4_Professional]\n" + items);
    }
    ~VelaCfg() { std::filesystem::remove(path_); }

private:
    std::string path_;
};

// Empties the catalogue when a test that built it directly ends.
struct CatalogueCleaner {
    ~CatalogueCleaner() { vela::ClearCatalogue(); }
};

// Ends the library completely and restores the default settings record.
inline void ResetLibrary() {
    while (vela::G().nRefCount > 0) {
        vela::SessionCounterAdd(-vela::SessionCounterValue());
        if (vela::inner::End() != 0) break;
    }
    vela::G().config = vela::DefaultConfig();
    vela::G().nResourceLang = 2052;
}

// A test with the library initialised over a copy of the fixture tree and
// an empty Vela.cfg, reset before and after.
class InitialisedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibrary();
        ASSERT_EQ(vela::inner::Init(tree.path().c_str()), ERR_NONE);
    }
    void TearDown() override { ResetLibrary(); }
    LibraryTree tree;
    VelaCfg cfg{""};
};

}  // namespace vela_test
