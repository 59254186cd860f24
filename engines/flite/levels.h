// The 0..9 settings scales and the Flite values they select; 5 is each
// voice's normal value. Pitch multiplies the voice's mean F0 by about a
// semitone and a half per level; speed divides the durations like the
// espeak engine's 80..305 words a minute around 175; volume scales the
// samples by the common kVolumePercent.
#pragma once

#include "prosody.h"

namespace vela_flite {

using vela_engine_common::kVolumePercent;
using vela_engine_common::Level;

constexpr float kPitchFactor[10] = {0.65f, 0.71f, 0.77f, 0.84f, 0.92f, 1.0f, 1.09f, 1.19f, 1.30f, 1.41f};
constexpr float kDurationStretch[10] = {2.19f, 1.84f, 1.55f, 1.31f, 1.13f, 1.0f, 0.875f, 0.76f, 0.66f, 0.57f};

}  // namespace vela_flite
