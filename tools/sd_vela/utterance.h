// One message being spoken and the events it owes the server: 701 BEGIN
// once, 700 for each mark reached, then exactly one of 702 END, 703 STOP and
// 704 PAUSE, after which nothing more. Events wait until the message has
// been acknowledged ("200 OK SPEAKING"), so none slips between a command and
// its reply. Used by the command thread and the audio threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "channel.h"

namespace sd_vela {

enum class Ending { kEnd, kStop, kPause };

class Utterance {
public:
    Utterance(Channel *out, std::string document);
    Utterance(const Utterance &) = delete;
    Utterance &operator=(const Utterance &) = delete;

    const std::string &document() const { return document_; }

    // Lets the events through (the reply has been sent).
    void Open();
    void Begin();
    // Sends an audio event, after the reply like every other event.
    void Audio(const std::string &event);
    // Reports the mark whose name starts at this byte of the document.
    // kPauseHere: a pause asked for before this mark ends the message here.
    // A pause ends after a mark of the server's own ("__spd_...", where it
    // resumes from), or after any mark when the document has none of those.
    enum class MarkResult { kPauseHere, kGoOn, kEnded };
    MarkResult Mark(uint32_t nameOffset);
    // Once a pause point is reached, later calls report nothing more and
    // return kPauseHere (a player offers a refused mark again).
    // PAUSE: the next pause point ends the message.
    void RequestPause();
    // The first call ends the message with its event; later calls do nothing
    // and return false.
    bool Finish(Ending ending);
    bool finished() const { return finished_.load(); }
    // Waits until the message has ended or the time is up; whether it ended.
    bool WaitFinished(int timeoutMs);

    // Asked for by STOP, read by the audio threads.
    std::atomic<bool> stopRequested{false};

private:
    void Emit(const std::string &text);  // under lock_

    Channel *out_;
    const std::string document_;
    const bool serverMarks_;  // the document holds __spd_ marks
    std::mutex lock_;
    std::condition_variable ended_;
    bool open_ = false, begun_ = false;
    bool pauseRequested_ = false, pauseReached_ = false;
    std::string held_;  // events before Open
    std::atomic<bool> finished_{false};
};

}  // namespace sd_vela
