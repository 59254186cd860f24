// AlsaTap: a private ALSA configuration for as long as it lives, the system
// one with pcm.tap appended: a file plug-in over null writing the raw bytes
// it is handed to a file (the tests that include this link ALSA).
#pragma once

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace vela_test {

class AlsaTap {
public:
    AlsaTap() {
        raw_ = dir_.file("tap.raw");
        const std::string conf = dir_.file("alsa.conf");
        WriteFile(conf, ReadFile("/usr/share/alsa/alsa.conf") + "\npcm.tap { type file; slave.pcm \"null\"; file \"" +
                            raw_ + "\"; format \"raw\" }\n");
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        snd_config_update_free_global();
    }
    ~AlsaTap() {
        unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }
    // The bytes written to pcm.tap so far.
    std::string Bytes() const { return ReadFile(raw_); }

private:
    TempDir dir_;
    std::string raw_;
};

}  // namespace vela_test
