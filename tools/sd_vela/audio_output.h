// Where a message's audio goes, chosen once by the AUDIO command: to the
// server as 705 AUDIO events (audio_output_method=server) or through one of
// the library's players to the sound card or the device VELA_AUDIO_DEVICE
// names. Both report BEGIN, the marks as their audio is reached and the
// ending through the message's Utterance.
#pragma once

#include <vela/vela.h>

#include <memory>

#include "utterance.h"

namespace sd_vela {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Reads the document and starts speaking it; returns at once. A library
    // error code when the document cannot be read or the audio cannot start
    // (nothing is spoken then).
    virtual int32_t Speak(std::shared_ptr<Utterance> utterance, const VelaConfig &config) = 0;
    // Called after the message's stopRequested was set: it ends as soon as
    // possible with 703 STOP.
    virtual void Stop() = 0;
    // Called after the message's pause was asked for: it ends at its next
    // pause point with 704 PAUSE (or 702 END when none is left).
    virtual void Pause() = 0;
};

// Audio as 705 AUDIO events, paced at most a fifth of a second ahead of
// real time so that a stop or pause reaches the listener at once.
std::unique_ptr<AudioOutput> MakeServerAudio();
// Audio through a player of the library on the default device; nullptr
// when no player can be made.
std::unique_ptr<AudioOutput> MakePlayerAudio();

}  // namespace sd_vela
