// The 0..9 settings scales and the espeak-ng parameter values they select.
// 5 is each voice's normal value. Steps: pitch 10 of espeak-ng's 0..100
// base-pitch scale per level (about a semitone and a half); speed about 14%
// per level (80..305 words a minute around 175); volume is espeak-ng's
// amplitude in percent, the common kVolumePercent.
#pragma once

#include "prosody.h"

namespace vela_espeak {

using vela_engine_common::kVolumePercent;
using vela_engine_common::Level;

constexpr int kPitchBase[10] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
constexpr int kRateWpm[10] = {80, 95, 113, 134, 155, 175, 200, 230, 265, 305};

}  // namespace vela_espeak
