// The synthesis settings record: value ranges and the whole-record check
// used by session starts.
#pragma once

#include <vela/vela.h>

namespace vela {

// True when wVersion is 4, every ranged field is valid (no keep values;
// nIdleTime not checked), the voice and domain are known and the reserved
// words are 0.
bool CheckWholeConfig(const VelaConfig &config);

}  // namespace vela
