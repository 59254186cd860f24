// The local part of Vela_PreLoad (take a voice ahead of use and let its engine
// prepare it) and the preload list run at the end of the first Vela_Init.
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/file.h"
#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "engine/voice_hold.h"
#include "log/log_message.h"

namespace vela {

int32_t PreloadVoice(const char *pszVoiceID) {
    VelaGuid guid;
    if (!ParseGuidText(pszVoiceID, &guid)) return ERR_INVALIDPARAM;
    const int32_t index = VoiceIndexByGuid(TheCatalogue(), guid);
    if (index < 0) return ERR_NOVOICE;
    VoiceHold hold = VoiceHold::Take(index);
    if (!hold) return ERR_VOICEINIT;
    const PFN_TTSENGINE_LoadVoice load = hold.calls().pfnLoadVoice();
    // The take is kept: a preloaded voice stays in use until the real end.
    hold.Keep();
    if (!load) return ERR_VOICEINIT;
    return load(guid, 0);
}

namespace {

// Removes a trailing line feed and then a trailing carriage return, so that
// lists written with CR LF line ends read the same as LF ones.
void TrimLineEnd(char *line) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
}

}  // namespace

void RunPreloadList(const char *libDir, int32_t (*preload)(const char *pszVoiceID)) {
    char path[VELA_PATH_LEN];
    const int n = snprintf(path, sizeof path, "%s/preload.lst", libDir ? libDir : "");
    FilePtr file;
    if (n > 0 && static_cast<size_t>(n) < sizeof path) file = OpenRegularStream(path, "r");
    if (!file) {
        LogMessage(kLogDetail, "No Preload.lst, just return.\n");
        return;
    }
    // Lines are read in pieces of at most 255 characters.
    char line[256];
    while (fgets(line, sizeof line, file.get())) {
        TrimLineEnd(line);
        if (line[0] == '\0') continue;
        char id[kGuidTextLen + 1];
        VelaGuid guid;
        if (ParseGuidText(line, &guid)) {
            snprintf(id, sizeof id, "%s", line);
        } else {
            const int32_t index = VoiceIndexByName(TheCatalogue(), line);
            if (index < 0) {
                LogMessage(kLogError, "Preload {%s}, but dont know it!\n", line);
                continue;
            }
            FormatGuidText(TheCatalogue().voices[static_cast<size_t>(index)]->guid, id);
        }
        LogMessage(kLogDetail, "Now Preload {%s}!\n", id);
        if (preload(id) != ERR_NONE) LogMessage(kLogError, "Preload {%s} Error!\n", id);
    }
}

}  // namespace vela
