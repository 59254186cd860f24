// CIniFile: loading with the blank and comment rules, item look-up, item
// replacement and write-back, with the class's log messages.
#include "config/ini_file.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/file.h"
#include "log/log_writer.h"

namespace vela {
namespace {

// Keeps an INI file in memory as a list of lines plus an index of those that carry content.
// ReadINIT fills both; look-ups and replacements walk the index from the line after a group header
// to the next header, and WriteINIT puts out the full list, comments included. A replacement
// changes memory only, so it reaches the disk when WriteINIT is called. The index holds positions
// in the list, so lines may be replaced in place but not inserted or removed without rebuilding
// it.
constexpr size_t npos = static_cast<size_t>(-1);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes the blanks directly before and after the first '='.
void TrimAroundEquals(std::string &line) {
    // Only the first '=' counts, so "path \t= a = b" becomes "path=a = b". Blanks before the key
    // and at the end of the value stay.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    size_t after = eq + 1;
    while (after < line.size() && IsBlank(line[after])) ++after;
    size_t before = eq;
    while (before > 0 && IsBlank(line[before - 1])) --before;
    line = line.substr(0, before) + "=" + line.substr(after);
}

// A line carries content when its text up to the first '#' is not empty.
bool IsContent(const std::string &line) { return !line.empty() && line[0] != '#'; }

// Key of an item line: the characters before the first '=' or line feed.
std::string KeyOf(const std::string &line) { return line.substr(0, line.find_first_of("=\n")); }

// Start of the value after '=': spaces, tabs and the two-byte blank
// 0xA3 0xA0 are skipped.
size_t ValueStart(const std::string &line, size_t eq) {
    // Loading has already trimmed plain blanks, but not the two-byte one, nor blanks that follow
    // it; the loop takes any mixture. Testing p + 1 keeps a lone 0xA3 at the end as part of the
    // value.
    size_t p = eq + 1;
    for (;;) {
        if (p < line.size() && IsBlank(line[p])) {
            ++p;
        } else if (p + 1 < line.size() && static_cast<unsigned char>(line[p]) == 0xA3 &&
                   static_cast<unsigned char>(line[p + 1]) == 0xA0) {
            p += 2;
        } else {
            return p;
        }
    }
}

}  // namespace

int CIniFile::ReadINIT(const char *path) {
    // Cleared before the open, so a failed load leaves the object empty rather than holding the
    // previous file.
    lines_.clear();
    content_.clear();
    FilePtr f = OpenRegularStream(path, "r");
    if (!f) {
        char text[300];
        snprintf(text, sizeof text, "Open\tfile %s\terror", path ? path : "(null)");
        LogError("[CIniFile|ReadINIT][%s]\n", text);
        return -1;
    }
    try {
        char buf[kMaxLine + 1];
        // fgets takes at most 2047 characters here, so a 3000-character line is stored as pieces
        // of 2047 and 953, the second judged as a line of its own.
        while (fgets(buf, sizeof buf, f.get())) {
            std::string line(buf);
            // The line feed goes first, because only then is the carriage return of a CR LF ending
            // the last character.
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            TrimAroundEquals(line);
            if (!line.empty()) lines_.push_back(std::move(line));
        }
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (IsContent(lines_[i])) content_.push_back(i);
        }
    } catch (const std::bad_alloc &) {
        lines_.clear();
        content_.clear();
        LogError("[CIniFile|ReadINIT][ACE_OS::malloc/ACE_OS::realloc error][%m]\n");
        return -1;
    }
    f.reset();
    // A file without content still loads with 0; GetINITItem then fails on the empty index.
    if (content_.empty()) LogError("not content index !\n");
    return 0;
}

size_t CIniFile::FindGroup(const std::string &header) const {
    for (size_t i = 0; i < content_.size(); ++i) {
        // The whole line must equal the header, so a trailing blank prevents a match. The first of
        // several equal groups wins. For a header on the last content line, i + 1 equals
        // content_.size() and the callers' loops do not run.
        if (lines_[content_[i]] == header) return i + 1;
    }
    return npos;
}

int CIniFile::GetINITItem(const char *section, const char *key, char *value, int *size) {
    if (!section || !key || !value || !size) return -1;
    if (content_.empty()) {
        char text[300];
        snprintf(text, sizeof text, "Memory not initialized(%s)", key);
        LogError("[CIniFile|GetINITItem][%s]\n", text);
        return -1;
    }
    size_t i = FindGroup(std::string("[") + section + "]");
    if (i == npos) {
        LogInfo("[CIniFile|GetINITItem][No such group(%s),please check]\n", section);
        return -1;
    }
    for (; i < content_.size(); ++i) {
        const std::string &line = lines_[content_[i]];
        // line[0] exists because content lines are never empty. Stopping at the next header keeps
        // a key of a later group from answering for this one.
        if (line[0] == '[') {
            LogInfo("[CIniFile|GetINITItem][no such option(%s) in\tgrp(%s),please check]\n", key, section);
            return -1;
        }
        if (KeyOf(line) != key) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            LogError("[CIniFile|GetINITItem][%s value error]\n", key);
            return -1;
        }
        const char *val = line.c_str() + ValueStart(line, eq);
        size_t len = strlen(val);
        if (len == 0) {
            LogError("[CIniFile|GetINITItem][option(%s)\tis null\tin grp(%s),please check]\n", key, section);
            return -1;
        }
        // The capacity must hold the NUL too: a five-character value needs *size of at least 6. A
        // refusal leaves value and *size as they were.
        if (*size < 0 || len + 1 > static_cast<size_t>(*size)) {
            LogError(
                "[CIniFile|GetINITItem][val is too large to fill buff.(buffVallen=%d,realBuffLen = %d )\n realVal= "
                "%s]\n",
                *size, static_cast<int>(len + 1), val);
            return -1;
        }
        memcpy(value, val, len + 1);
        *size = static_cast<int>(len + 1);
        LogInfo("[CIniFile|GetINITItem][val = (%s)]\n", value);
        return 0;
    }
    LogInfo("[CIniFile|GetINITItem][No such option(%s) in grp(%s),please check]\n", key, section);
    return -1;
}

int CIniFile::SetINITItem(const char *section, const char *key, const char *value, int size) {
    if (!section || !key || !value || size < 0) return -1;
    size_t i = FindGroup(std::string("[") + section + "]");
    if (i == npos) {
        LogError("[CIniFile|SetINITItem][No such group(%s),please check]\n", section);
        return -1;
    }
    for (; i < content_.size(); ++i) {
        std::string &line = lines_[content_[i]];
        if (line[0] == '[') break;
        if (KeyOf(line) != key) continue;
        if (line.find('=') == std::string::npos) {
            LogError("[CIniFile|SetINITItem][%s value error]\n", key);
            return -1;
        }
        // The value needs no NUL within size bytes. An empty one is stored as "key=", which
        // GetINITItem reports as an error.
        size_t valueLen = strnlen(value, static_cast<size_t>(size));
        // Keeps the line within one read piece on the next load: with the key "Pitch", 5 + 1
        // leaves room for 2041 characters of value.
        if (strlen(key) + 1 + valueLen > kMaxLine) {
            LogError("New Line > MaxLine!!");
            return -1;
        }
        try {
            // The new text is built in full before it is assigned, so running out of memory leaves
            // the old line intact.
            line = std::string(key) + "=" + std::string(value, valueLen);
        } catch (const std::bad_alloc &) {
            LogError("[CIniFile|SetINITItem][realloc memory error]\n");
            return -1;
        }
        return 0;
    }
    LogError("[CIniFile|SetINITItem][no such option(%s) in\tgrp(%s),please check]\n", key, section);
    return -1;
}

int CIniFile::WriteINIT(const char *path) {
    FilePtr f = OpenRegularStream(path, "w");
    if (!f) {
        LogError("[CIniFile|WriteINIT][%s]\n", path ? path : "(null)");
        return -1;
    }
    bool ok = true;
    // Goes over lines_, not content_, so comment lines survive. Empty lines were dropped at load
    // and do not come back, and CR LF endings become a plain line feed. A failed write does not
    // end the loop, but the result stays -1.
    for (const std::string &line : lines_) {
        if (fputs(line.c_str(), f.get()) < 0 || fputc('\n', f.get()) == EOF) ok = false;
    }
    // The close result counts: buffered lines are written there.
    if (fclose(f.release()) != 0) ok = false;
    return ok ? 0 : -1;
}

}  // namespace vela
