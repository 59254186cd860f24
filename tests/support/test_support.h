// Small helpers for tests: a temporary directory that removes itself,
// whole-file reads and writes, and the definition files of a minimal
// catalogue.
#pragma once

#include <string>

namespace vela_test {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents on
// destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path() + "/" + rel
    std::string file(const std::string &rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

// Writes bytes to a file, creating parent directories. Fails the test on error.
void WriteFile(const std::string &path, const std::string &bytes);
// Whole file as bytes; empty string when it cannot be read.
std::string ReadFile(const std::string &path);
bool FileExists(const std::string &path);
void MakeDirs(const std::string &path);

// The definitions every test catalogue needs: English (1033) and the
// General domain (0), under <dir>/_Define_.
void WriteEnglishGeneralDefinitions(const TempDir &dir);
// The definition file of an English voice served by the engine library dll;
// extra, when given, becomes its ExtraInfo element.
std::string EnglishVoiceDefinition(const std::string &guid, const std::string &name, const std::string &dll,
                                   const char *extra = nullptr);

}  // namespace vela_test
