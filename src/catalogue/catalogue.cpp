// Building and clearing the catalogue: definition directories, the recursive
// voice scan, PATH extension, sorting, and the audio-item hand-over.
#include "catalogue/catalogue.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <vela/vela_audio.h>

#include "base/file.h"
#include "base/guid.h"
#include "catalogue/definition_kinds.h"
#include "log/log_message.h"
#include "platform/dir_list.h"
#include "platform/env_path.h"

namespace vela {
namespace {

// Definition files are small; anything larger is not read.
constexpr size_t kMaxDefinitionFile = 1u << 20;

// Lines of the audio-item library and the engines go to the library's log.
void AudioItemLog(int32_t level, const char *text) { LogMessage(level, "%s", text); }

// Reads every file of one kind in dir and hands it to the kind's handler.
void ReadFilesOfKind(Catalogue &cat, const std::string &dir, const DefinitionKind &kind) {
    // A handler's refusal costs one log line and nothing else: the loop goes on, so one malformed
    // definition does not keep its neighbours out of the catalogue.
    for (const std::string &name : ListFilesWithExtension(dir, kind.ext)) {
        std::string path = dir + "/" + name;
        size_t size = 0;
        FileBuffer text(ReadWholeFile(path.c_str(), kMaxDefinitionFile, &size));
        // A file that yields no text is passed over without a log line; only a parse failure is
        // reported.
        if (!text) continue;
        if (!kind.handler(cat, dir, text.get(), size))
            LogMessage(kLogError, "Find %s File %s, But Parse Error!\n", kind.ext, path.c_str());
    }
}

// Voice, voice-domain, extractor and coder files of dir, then its
// subdirectories depth first. A directory reached twice (through a link) is
// read once.
void ScanDirectory(Catalogue &cat, const std::string &dir, std::set<std::pair<dev_t, ino_t>> &seen) {
    struct stat st;
    // Device and inode identify a directory whatever path led to it. The insert tests and marks in
    // one step, before the recursion below, so a link back to a parent directory ends there
    // instead of looping.
    if (stat(dir.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) return;
    // All voice files of a directory are read before its voice-domain files, which look voices up
    // by name. Such a pair can therefore name a voice of its own directory or of one scanned
    // earlier, but not one from a subdirectory below it.
    for (const DefinitionKind &kind : kScanKinds) ReadFilesOfKind(cat, dir, kind);
    for (const std::string &sub : ListSubdirectories(dir)) ScanDirectory(cat, dir + "/" + sub, seen);
}

void AddToPath(const std::string &dir) {
    if (!AddDirectoryToPath(dir.c_str()))
        LogMessage(kLogTrace, "Add %s to PATH environment variable failed", dir.c_str());
}

std::string DirectoryPart(const char *path) {
    // Searching for '/' alone is enough because ReadPathElement has already turned '\' into '/'.
    // "/opt/x/e.so" gives "/opt/x"; a bare "e.so" gives an empty string, which BuildCatalogue
    // skips.
    const char *slash = strrchr(path, '/');
    return slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string();
}

bool VoiceBefore(const std::unique_ptr<VoiceEntry> &a, const std::unique_ptr<VoiceEntry> &b) {
    // The keys are language value, then gender value, then name without regard to case. Voices
    // equal in all three keep the order in which they were read, because the caller sorts stably.
    if (a->nLanguage != b->nLanguage) return a->nLanguage < b->nLanguage;
    if (a->nGender != b->nGender) return a->nGender < b->nGender;
    return strcasecmp(a->szName, b->szName) < 0;
}

}  // namespace

Catalogue &TheCatalogue() {
    static Catalogue *cat = new Catalogue;  // never destroyed; read by late callers
    return *cat;
}

void BuildCatalogue(const char *libDir, int32_t resourceLang) {
    // The order of steps matters. Languages and domains come first because voice and voice-domain
    // files resolve names against them; the scan precedes the PATH step because voices bring in
    // the engines. Tables are appended to, not reset, so a second build needs ClearCatalogue
    // before it.
    Catalogue &cat = TheCatalogue();
    const std::string root = libDir ? libDir : "";

    // Language 2052 has a directory of its own; another value becomes a directory name, so 1033
    // reads from "<root>/_Resource_/1033".
    const std::string defDir =
        resourceLang == 2052 ? root + "/_Define_" : root + "/_Resource_/" + std::to_string(resourceLang);
    ReadFilesOfKind(cat, defDir, kLanguageKind);
    ReadFilesOfKind(cat, defDir, kDomainKind);

    const std::string audioDir = root + "/_Audio_/";
    // Installed before the load so that lines written during loading reach the log as well.
    ADLIB_SetLogProc(AudioItemLog);
    ADLIB_LoadAudioItems(audioDir.c_str());

    std::set<std::pair<dev_t, ino_t>> seen;
    // The scan kinds hold neither LID nor DID, so meeting defDir again below root does not add its
    // languages and domains twice.
    ScanDirectory(cat, root, seen);

    AddToPath(root + "/_ExtLib_");
    cat.libraryDirs = {root + "/_ExtLib_"};
    for (const EngineEntry &e : cat.engines) {
        std::string dir = DirectoryPart(e.szLibPath);
        if (dir.empty()) continue;
        AddToPath(dir);
        // PATH cannot carry a ':'; the library search takes any directory.
        if (std::find(cat.libraryDirs.begin(), cat.libraryDirs.end(), dir) == cat.libraryDirs.end())
            cat.libraryDirs.push_back(dir);
    }

    // Sorting languages and domains leaves voices intact, since they hold language values and
    // domain bits, not table positions. Engines are left unsorted because voices refer to them by
    // index.
    std::stable_sort(cat.languages.begin(), cat.languages.end(),
                     [](const LanguageEntry &a, const LanguageEntry &b) { return a.nValue < b.nValue; });
    std::stable_sort(cat.domains.begin(), cat.domains.end(),
                     [](const DomainEntry &a, const DomainEntry &b) { return a.nValue < b.nValue; });
    // Only the owning pointers move, so a VoiceEntry keeps its address, but a voice index taken
    // before this line may now name another voice.
    std::stable_sort(cat.voices.begin(), cat.voices.end(), VoiceBefore);
}

void ClearCatalogue() {
    // Pointers to voices and engines taken earlier dangle after this. Directories added to PATH
    // are not taken out again here.
    Catalogue &cat = TheCatalogue();
    cat.engines.clear();
    cat.voices.clear();
    cat.extractors.clear();
    cat.coders.clear();
    cat.languages.clear();
    cat.domains.clear();
    cat.libraryDirs.clear();
    ADLIB_FreeAudioItems();
}

namespace {

// The value of the first language or domain entry with this English name.
template <typename Table>
int32_t ValueByEnglishName(const Table &table, const char *name) {
    if (!name) return -1;
    for (const auto &e : table)
        if (strcasecmp(e.szEnglishName, name) == 0) return e.nValue;
    return -1;
}

// The index of the first language or domain entry with this value.
template <typename Table>
int32_t IndexByValue(const Table &table, int32_t value) {
    // The result is a position in the sorted table, not a value; with duplicate values it is the
    // entry read first.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].nValue == value) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

int32_t LanguageValueByEnglishName(const Catalogue &cat, const char *name) {
    return ValueByEnglishName(cat.languages, name);
}

int32_t LanguageValueByTag(const Catalogue &cat, const char *tag) {
    if (!tag || !*tag) return -1;
    const size_t tagLen = strlen(tag);
    for (const LanguageEntry &l : cat.languages) {
        // Walks the ';'-separated pieces. For "zh-CN;zh" and tag "zh", the first piece has length
        // 5 against 2 and is skipped, then the second matches. Comparing lengths first keeps "zh"
        // from matching as a mere prefix of "zh-CN". Blanks around a piece are not trimmed.
        const char *p = l.szXMLLang;
        while (*p) {
            const char *semi = strchr(p, ';');
            size_t len = semi ? static_cast<size_t>(semi - p) : strlen(p);
            if (len == tagLen && strncasecmp(p, tag, len) == 0) return l.nValue;
            if (!semi) break;
            p = semi + 1;
        }
    }
    return -1;
}

int32_t LanguageIndexByValue(const Catalogue &cat, int32_t value) { return IndexByValue(cat.languages, value); }

int32_t DomainValueByEnglishName(const Catalogue &cat, const char *name) {
    return ValueByEnglishName(cat.domains, name);
}

int32_t DomainIndexByValue(const Catalogue &cat, int32_t value) { return IndexByValue(cat.domains, value); }

int32_t VoiceIndexByName(const Catalogue &cat, const char *name) {
    if (!name) return -1;
    const auto &t = cat.voices;
    // ReadVoiceDomainFile calls this during the scan, when the table is still in reading order, so
    // among voices of the same name the one read first is found.
    for (size_t i = 0; i < t.size(); ++i)
        if (strcasecmp(t[i]->szName, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

int32_t VoiceIndexByGuid(const Catalogue &cat, const VelaGuid &guid) {
    const auto &t = cat.voices;
    for (size_t i = 0; i < t.size(); ++i)
        if (GuidEqual(t[i]->guid, guid)) return static_cast<int32_t>(i);
    return -1;
}

int32_t EngineIndexByPath(const Catalogue &cat, const char *path) {
    if (!path) return -1;
    const auto &t = cat.engines;
    // Paths that differ only in ASCII case count as one library, and EngineFor then gives them a
    // single entry.
    for (size_t i = 0; i < t.size(); ++i)
        if (strcasecmp(t[i].szLibPath, path) == 0) return static_cast<int32_t>(i);
    return -1;
}

const EngineEntry *EngineAt(const Catalogue &cat, int32_t index) {
    // The default nEngineIndex of -1 ends here as null. A returned pointer leads into the vector's
    // storage, so adding an engine or clearing the table invalidates it.
    if (index < 0 || static_cast<size_t>(index) >= cat.engines.size()) return nullptr;
    return &cat.engines[static_cast<size_t>(index)];
}

}  // namespace vela
