// The AudioDevice key of Vela.cfg: which sound output device 0xFFFFFFFF
// (the default device) means.
#pragma once

#include <string>

namespace vela {

// The key's value, read from Vela.cfg now; "" when the file or the key is
// missing.
std::string ReadAudioDeviceKey();

}  // namespace vela
