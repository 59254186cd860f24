// The settings in force for a stretch of text, as the reading plan gives
// them to an engine: the 0..9 levels (5 is each voice's normal value) and
// the reading modes. Each engine maps the levels onto its own parameters.
#pragma once

namespace vela_engine_common {

// A 0..9 setting clamped into an engine's tables.
constexpr int Level(int v) { return v < 0 ? 0 : v > 9 ? 9 : v; }

// The volume levels as percentages of the voice's normal amplitude, about
// 18% per level.
constexpr int kVolumePercent[10] = {10, 28, 46, 64, 82, 100, 118, 136, 154, 172};

struct Prosody {
    int pitch = 5;
    int speed = 5;
    int volume = 5;
    int punc = 0;   // 1: punctuation marks are spoken
    int digit = 0;  // 2: numbers are read digit by digit
    int eng = 0;    // 2: Latin words are spelled letter by letter
    bool operator==(const Prosody &o) const {
        return pitch == o.pitch && speed == o.speed && volume == o.volume && punc == o.punc && digit == o.digit &&
               eng == o.eng;
    }
    bool operator!=(const Prosody &o) const { return !(*this == o); }
};

}  // namespace vela_engine_common
