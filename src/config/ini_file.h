// CIniFile: reads, queries, updates and writes INI-style files made of
// "[group]" headers and "key=value" items. Keys and groups are compared
// exactly; lines whose text up to the first '#' is empty carry nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vela {

class CIniFile {
public:
    // Longest line piece read at once; a longer line is taken as several.
    static constexpr size_t kMaxLine = 2047;

    CIniFile() = default;
    virtual ~CIniFile() = default;
    CIniFile(const CIniFile &) = delete;
    CIniFile &operator=(const CIniFile &) = delete;

    // Loads the file (replacing anything read before). 0 or -1.
    int ReadINIT(const char *path);
    // Copies the value of key in section into value (capacity *size bytes,
    // NUL included) and sets *size to its length + 1. 0 or -1.
    int GetINITItem(const char *section, const char *key, char *value, int *size);
    // Replaces the value of an existing item (at most size bytes of value).
    int SetINITItem(const char *section, const char *key, const char *value, int size);
    // Writes every stored line back, each followed by a line feed. 0 or -1.
    int WriteINIT(const char *path);

private:
    // Index into content_ of the first line after "[section]", or npos.
    size_t FindGroup(const std::string &header) const;

    std::vector<std::string> lines_;  // non-empty lines in file order
    std::vector<size_t> content_;     // line numbers of the content lines
};

}  // namespace vela
