// Streaming: the utterance's streaming_info feature makes Flite's waveform
// synthesis hand over each buffer as it is made, so a clause's first audio
// leaves before the clause is done. Word starts come from the utterance
// when the first buffer arrives: by then the segments and their times are
// fixed. A voice that does not stream hands over its whole wave at the end.
#include "flite_synth.h"

#include <flite/flite.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "levels.h"

extern "C" {
cst_voice *register_cmu_us_slt(const char *voxdir);
cst_voice *register_cmu_us_rms(const char *voxdir);
cst_voice *register_cmu_us_awb(const char *voxdir);
cst_voice *register_cmu_us_kal16(const char *voxdir);
cst_voice *register_cmu_us_kal(const char *voxdir);
}

namespace vela_flite {
namespace {

struct KnownVoice {
    const char *name;
    cst_voice *(*reg)(const char *);
};
// cmu_us_kal speaks at 8 kHz and is resampled; the others speak at 16 kHz.
constexpr KnownVoice kKnownVoices[] = {{"cmu_us_slt", register_cmu_us_slt},
                                       {"cmu_us_rms", register_cmu_us_rms},
                                       {"cmu_us_awb", register_cmu_us_awb},
                                       {"cmu_us_kal16", register_cmu_us_kal16},
                                       {"cmu_us_kal", register_cmu_us_kal}};
constexpr size_t kVoiceCount = sizeof kKnownVoices / sizeof kKnownVoices[0];

// Registration is not thread-safe in Flite and may touch what the voices
// share (the lexicon): every voice is registered at once, before the first
// synthesis can start.
std::once_flag g_started;
cst_voice *g_registered[kVoiceCount] = {};

void RegisterAll() {
    flite_init();
    for (size_t i = 0; i < kVoiceCount; ++i) g_registered[i] = kKnownVoices[i].reg(nullptr);
}

struct Stream {
    ClauseSink *sink;
    const std::string *text;
    bool started = false;
    bool stopped = false;
};

// For each token that has words: where its name stands in the clause text
// (found in order) and where its first word starts.
std::vector<ClauseSink::Word> WordStarts(const cst_utterance *utt, const std::string &text, int rate) {
    std::vector<ClauseSink::Word> words;
    const cst_item *lastToken = nullptr;
    size_t cursor = 0;
    for (const cst_item *w = relation_head(utt_relation(utt, "Word")); w; w = item_next(w)) {
        const cst_item *token = path_to_item(w, "R:Token.parent");
        if (!token || token == lastToken) continue;
        lastToken = token;
        // Flite ends the process on a missing feature: each is asked for first.
        const char *name = item_feat_present(token, "name") ? item_feat_string(token, "name") : nullptr;
        const size_t at = name && *name ? text.find(name, cursor) : std::string::npos;
        if (at == std::string::npos) continue;
        cursor = at + strlen(name);
        const cst_item *seg = path_to_item(w, "R:SylStructure.daughter1.daughter1.R:Segment");
        const cst_item *before = seg ? item_prev(seg) : nullptr;
        const double start = before && item_feat_present(before, "end") ? item_feat_float(before, "end") : 0.0;
        words.push_back({at, static_cast<uint64_t>(std::llround(std::max(0.0, start) * rate))});
    }
    return words;
}

int OnChunk(const cst_wave *w, int start, int size, int, cst_audio_streaming_info *asi) {
    Stream *s = static_cast<Stream *>(asi->userdata);
    if (!s->started) {
        s->started = true;
        s->sink->OnWords(WordStarts(asi->utt, *s->text, w->sample_rate), w->sample_rate);
    }
    if (size > 0 && start >= 0 && start + size <= w->num_samples &&
        !s->sink->OnAudio(w->samples + start, static_cast<size_t>(size), w->sample_rate)) {
        s->stopped = true;
        return CST_AUDIO_STREAM_STOP;
    }
    return CST_AUDIO_STREAM_CONT;
}

}  // namespace

void StartFlite() { std::call_once(g_started, RegisterAll); }

cst_voice *FindVoice(const std::string &name) {
    StartFlite();
    for (size_t i = 0; i < kVoiceCount; ++i)
        if (name == kKnownVoices[i].name) return g_registered[i];
    return nullptr;
}

bool IsKnownVoice(const std::string &name) {
    for (const KnownVoice &v : kKnownVoices)
        if (name == v.name) return true;
    return false;
}

bool SynthesizeClause(cst_voice *voice, int pitch, int speed, const std::string &text, ClauseSink *sink) {
    if (!voice) return false;
    Stream stream{sink, &text};
    cst_utterance *u = new_utterance();
    utt_set_input_text(u, text.c_str());
    cst_audio_streaming_info *asi = new_audio_streaming_info();
    asi->asc = OnChunk;
    asi->userdata = &stream;
    // The utterance's features own the streaming record from here on.
    feat_set(u->features, "streaming_info", audio_streaming_info_val(asi));
    feat_set_float(u->features, "duration_stretch",
                   get_param_float(voice->features, "duration_stretch", 1.0f) * kDurationStretch[Level(speed)]);
    // Diphone voices take their pitch from the intonation target; the
    // statistical voices scale their own F0 by f0_shift.
    const float factor = kPitchFactor[Level(pitch)];
    const float mean = get_param_float(voice->features, "int_f0_target_mean", -1.0f);
    if (mean > 0)
        feat_set_float(u->features, "int_f0_target_mean", mean * factor);
    else
        feat_set_float(u->features, "f0_shift", factor);
    u = flite_do_synth(u, voice, utt_synth);
    if (!u) return false;
    bool any = stream.started;
    if (!stream.started && !stream.stopped) {
        const cst_wave *w = utt_wave(u);
        if (w && w->num_samples > 0) {
            sink->OnWords(WordStarts(u, text, w->sample_rate), w->sample_rate);
            sink->OnAudio(w->samples, static_cast<size_t>(w->num_samples), w->sample_rate);
            any = true;
        }
    }
    delete_utterance(u);
    return any;
}

}  // namespace vela_flite
