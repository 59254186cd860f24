// libVela_Audio: the audio-item collection of a voice directory.
#include <vela/vela_audio.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::string g_audioDir;
}  // namespace

extern "C" int32_t ADLIB_LoadAudioItems(const char *pszAudioDir) {
    std::lock_guard<std::mutex> g(g_lock);
    g_audioDir = pszAudioDir ? pszAudioDir : "";
    return 0;
}

extern "C" int32_t ADLIB_FreeAudioItems(void) {
    std::lock_guard<std::mutex> g(g_lock);
    g_audioDir.clear();
    return 0;
}
