// libVela_Audio: the audio-item collection of a voice directory. Loading
// lists the sound files directly inside _Audio_; an item is read and
// converted to 16 kHz mono the first time an engine asks for it, and kept.
// Look-ups only ever match names from that listing, so a reference cannot
// open anything outside the directory.
#include <vela/vela_audio.h>

#include <dirent.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "item_reader.h"

namespace {

// File extensions libsndfile is asked to read, compared without case.
constexpr const char *kExtensions[] = {"wav", "wave", "flac", "ogg", "oga"};

// Files bigger than this are not items (ten minutes of 48 kHz stereo float).
constexpr long long kMaxFileBytes = 256LL * 1024 * 1024;

struct Item {
    std::string fileName;  // as listed, e.g. "chime.wav"
    std::string stem;      // without the extension, e.g. "chime"
    bool loaded = false;
    bool unreadable = false;
    std::vector<int16_t> samples;
};

std::mutex g_lock;
std::string g_audioDir;
std::vector<std::unique_ptr<Item>> g_items;
ADLIB_LogProc g_log = nullptr;

void Log(int32_t level, const std::string &text) {
    ADLIB_LogProc proc = g_log;
    if (proc) proc(level, text.c_str());
}

bool HasSoundExtension(const std::string &name, std::string *stem) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string ext = name.substr(dot + 1);
    for (const char *e : kExtensions) {
        if (strcasecmp(e, ext.c_str()) == 0) {
            *stem = name.substr(0, dot);
            return true;
        }
    }
    return false;
}

// A reference names a file inside the directory: no absolute path, no ".."
// part. Backslashes count as separators, as in texts written on Windows.
bool ReferenceAllowed(const std::string &ref) {
    if (ref.empty() || ref[0] == '/' || ref[0] == '\\') return false;
    if (ref.size() > 1 && ref[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= ref.size()) {
        size_t end = ref.find_first_of("/\\", start);
        if (end == std::string::npos) end = ref.size();
        if (ref.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

Item *ItemAt(int32_t nItem) {
    if (nItem < 1 || static_cast<size_t>(nItem) > g_items.size()) return nullptr;
    return g_items[static_cast<size_t>(nItem) - 1].get();
}

// Reads and converts an item once; false when it cannot be used.
bool EnsureLoaded(Item &item) {
    if (item.loaded) return true;
    if (item.unreadable) return false;
    std::string error;
    if (!vela_audio::ReadItemFile(g_audioDir + item.fileName, kMaxFileBytes, &item.samples, &error)) {
        item.unreadable = true;
        Log(1, "AudioItem: {" + item.fileName + "} cannot be read (" + error + "), skipped\n");
        return false;
    }
    item.loaded = true;
    Log(3, "AudioItem: {" + item.fileName + "} loaded, " + std::to_string(item.samples.size()) + " samples\n");
    return true;
}

int32_t FindByName(const std::string &ref, int32_t *pnItem) {
    for (size_t i = 0; i < g_items.size(); ++i) {
        if (strcasecmp(g_items[i]->fileName.c_str(), ref.c_str()) == 0) {
            *pnItem = static_cast<int32_t>(i + 1);
            return ADLIB_OK;
        }
    }
    for (size_t i = 0; i < g_items.size(); ++i) {
        if (strcasecmp(g_items[i]->stem.c_str(), ref.c_str()) == 0) {
            *pnItem = static_cast<int32_t>(i + 1);
            return ADLIB_OK;
        }
    }
    return ADLIB_NOTFOUND;
}

}  // namespace

extern "C" int32_t ADLIB_LoadAudioItems(const char *pszAudioDir) {
    std::lock_guard<std::mutex> g(g_lock);
    g_items.clear();
    g_audioDir = pszAudioDir ? pszAudioDir : "";
    if (!g_audioDir.empty() && g_audioDir.back() != '/') g_audioDir += '/';
    DIR *dir = g_audioDir.empty() ? nullptr : opendir(g_audioDir.c_str());
    if (!dir) {
        Log(3, "AudioItem: no audio directory " + g_audioDir + "\n");
        return ADLIB_NOTFOUND;
    }
    while (dirent *e = readdir(dir)) {
        auto item = std::make_unique<Item>();
        item->fileName = e->d_name;
        if (!HasSoundExtension(item->fileName, &item->stem)) continue;
        g_items.push_back(std::move(item));
    }
    closedir(dir);
    Log(3, "AudioItem: " + std::to_string(g_items.size()) + " items in " + g_audioDir + "\n");
    return ADLIB_OK;
}

extern "C" int32_t ADLIB_FreeAudioItems(void) {
    std::lock_guard<std::mutex> g(g_lock);
    g_items.clear();
    g_audioDir.clear();
    return ADLIB_OK;
}

extern "C" void ADLIB_SetLogProc(ADLIB_LogProc lpfnLog) {
    std::lock_guard<std::mutex> g(g_lock);
    g_log = lpfnLog;
}

extern "C" void ADLIB_Log(int32_t nLevel, const char *pszText) {
    if (pszText) Log(nLevel, pszText);
}

extern "C" int32_t ADLIB_FindAudioItem(const char *pszReference, int32_t *pnItem) {
    if (!pszReference || !pnItem) return ADLIB_BADARG;
    *pnItem = 0;
    std::string ref(pszReference, strnlen(pszReference, 1024));
    std::lock_guard<std::mutex> g(g_lock);
    if (!ReferenceAllowed(ref)) {
        Log(1, "AudioItem: {" + ref + "} refused: outside the audio directory\n");
        return ADLIB_NOTFOUND;
    }
    // "sub\x.wav" written on Windows and "./x.wav" name the same listed file.
    for (char &c : ref)
        if (c == '\\') c = '/';
    while (ref.compare(0, 2, "./") == 0) ref.erase(0, 2);
    if (FindByName(ref, pnItem) == ADLIB_OK) return ADLIB_OK;
    Log(1, "AudioItem: {" + ref + "} not found, skipped\n");
    return ADLIB_NOTFOUND;
}

extern "C" int32_t ADLIB_FindAudioItemByNumber(int32_t nNumber, int32_t *pnItem) {
    if (!pnItem) return ADLIB_BADARG;
    *pnItem = 0;
    if (nNumber < 1 || nNumber > 10000) return ADLIB_BADARG;
    std::lock_guard<std::mutex> g(g_lock);
    for (size_t i = 0; i < g_items.size(); ++i) {
        if (g_items[i]->stem == std::to_string(nNumber)) {
            *pnItem = static_cast<int32_t>(i + 1);
            return ADLIB_OK;
        }
    }
    Log(1, "AudioItem: background item " + std::to_string(nNumber) + " not found, skipped\n");
    return ADLIB_NOTFOUND;
}

extern "C" int32_t ADLIB_GetAudioItemLength(int32_t nItem, uint32_t *pdwSamples) {
    if (!pdwSamples) return ADLIB_BADARG;
    *pdwSamples = 0;
    std::lock_guard<std::mutex> g(g_lock);
    Item *item = ItemAt(nItem);
    if (!item) return ADLIB_BADARG;
    if (!EnsureLoaded(*item)) return ADLIB_UNREADABLE;
    *pdwSamples = static_cast<uint32_t>(item->samples.size());
    return ADLIB_OK;
}

extern "C" int32_t ADLIB_ReadAudioItem(int32_t nItem, uint32_t dwStart, int16_t *pSamples, uint32_t dwCount,
                                       uint32_t *pdwRead) {
    if (!pdwRead) return ADLIB_BADARG;
    *pdwRead = 0;
    if (!pSamples && dwCount > 0) return ADLIB_BADARG;
    std::lock_guard<std::mutex> g(g_lock);
    Item *item = ItemAt(nItem);
    if (!item) return ADLIB_BADARG;
    if (!EnsureLoaded(*item)) return ADLIB_UNREADABLE;
    const size_t size = item->samples.size();
    if (dwStart >= size) return ADLIB_OK;
    const size_t n = std::min<size_t>(dwCount, size - dwStart);
    memcpy(pSamples, item->samples.data() + dwStart, n * sizeof(int16_t));
    *pdwRead = static_cast<uint32_t>(n);
    return ADLIB_OK;
}
