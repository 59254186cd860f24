// The 0..9 settings scales and the espeak-ng parameter values they select.
// 5 is each voice's normal value. Steps: pitch 10 of espeak-ng's 0..100
// base-pitch scale per level (about a semitone and a half); speed about 14%
// per level (80..305 words a minute around 175); volume about 18% of the
// normal amplitude per level.
#pragma once

#include <cstdint>

namespace vela_espeak {

constexpr int kPitchBase[10] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
constexpr int kRateWpm[10] = {80, 95, 113, 134, 155, 175, 200, 230, 265, 305};
constexpr int kVolume[10] = {10, 28, 46, 64, 82, 100, 118, 136, 154, 172};

// A 0..9 setting clamped into the tables.
constexpr int Level(int v) { return v < 0 ? 0 : v > 9 ? 9 : v; }

// Settings in force for a stretch of text.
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

}  // namespace vela_espeak
