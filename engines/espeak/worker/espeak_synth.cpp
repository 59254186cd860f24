// espeak-ng in synchronous mode: espeak_Synth runs the synth callback on the
// calling thread for every chunk, and the sink it feeds is reached through
// a pointer set around the call. The voice is selected only when it differs
// from the one espeak-ng holds; the parameters are set for every clause.
#include "espeak_synth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>

namespace vela_espeak {
namespace {

constexpr int kBufferMs = 100;

std::string g_voice;           // voice espeak-ng holds now
ClauseSink *g_sink = nullptr;  // where the running synthesis goes

int OnSynth(short *wav, int count, espeak_EVENT *events) {
    ClauseSink *sink = g_sink;
    if (!sink) return 1;
    for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_WORD || e->length == 0 || e->text_position < 1) continue;
        // The event's sample counts from the start of this synthesis.
        sink->OnWord(static_cast<uint32_t>(e->text_position - 1), static_cast<uint32_t>(std::max(e->sample, 0)));
    }
    if (wav && count > 0 && !sink->OnAudio(wav, static_cast<size_t>(count))) return 1;
    return 0;
}

bool SelectVoice(const std::string &name) {
    if (name == g_voice) return true;
    if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
        // A language name ("en-gb") that is no voice file's name.
        if (name.find('+') != std::string::npos) return false;
        espeak_VOICE wanted{};
        wanted.languages = name.c_str();
        if (espeak_SetVoiceByProperties(&wanted) != EE_OK) return false;
    }
    g_voice = name;
    return true;
}

}  // namespace

int StartEspeak() {
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kBufferMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) return 0;
    espeak_SetSynthCallback(OnSynth);
    return rate;
}

bool HasVoice(const std::string &name) { return SelectVoice(name); }

bool SynthesizeClause(const std::string &voice, const SynthRequest &params, const std::string &text, ClauseSink *sink) {
    if (!SelectVoice(voice)) return false;
    espeak_SetParameter(espeakRATE, params.rateWpm, 0);
    espeak_SetParameter(espeakPITCH, params.pitch, 0);
    espeak_SetParameter(espeakVOLUME, params.volume, 0);
    espeak_SetParameter(espeakPUNCTUATION, params.punctuation ? espeakPUNCT_ALL : espeakPUNCT_NONE, 0);
    g_sink = sink;
    const espeak_ERROR r = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    g_sink = nullptr;
    return r == EE_OK;
}

}  // namespace vela_espeak
