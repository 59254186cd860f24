/*
 * Creates a scratch directory for a test, fills it with files and reads them back. A failed
 * mkdtemp or open for writing fails the running test, while errors in making or removing
 * directories are dropped. WriteFile creates parent directories through MakeDirs, which is how the
 * _Define_ folder comes into being.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vela_test {

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vela-test-XXXXXX";
    // mkdtemp replaces the X characters inside tmpl itself, so tmpl holds the real path
    // afterwards.
    if (!mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void MakeDirs(const std::string &path) {
    std::error_code ec;
    fs::create_directories(path, ec);
}

void WriteFile(const std::string &path, const std::string &bytes) {
    fs::path p(path);
    if (p.has_parent_path()) MakeDirs(p.parent_path().string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A parent directory that could not be made shows up here; ASSERT_TRUE returns from this
    // function only, so the caller carries on.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file and an empty one look the same here; FileExists can tell them apart.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string &path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void WriteEnglishGeneralDefinitions(const TempDir &dir) {
    WriteFile(dir.file("_Define_/lang.LID"),
              "<LanguageDef><Language><Value>1033</Value><Name>English</Name><EnglishName>English</EnglishName>"
              "<XMLLang>en;en-US</XMLLang></Language></LanguageDef>");
    WriteFile(dir.file("_Define_/dom.DID"),
              "<DomainDef><Domain><Value>0</Value><Name>General</Name><EnglishName>General</EnglishName>"
              "</Domain></DomainDef>");
}

std::string EnglishVoiceDefinition(const std::string &guid, const std::string &name, const std::string &dll,
                                   const char *extra) {
    std::string text =
        "<Voice><GUID>" + guid + "</GUID><Name>" + name + "</Name><Language>English</Language><DLL>" + dll + "</DLL>";
    if (extra) text = text + "<ExtraInfo>" + extra + "</ExtraInfo>";
    return text + "</Voice>";
}

}  // namespace vela_test
