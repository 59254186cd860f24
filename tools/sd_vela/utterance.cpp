// The event order of one message.
#include "utterance.h"

#include "documents.h"
#include "module_log.h"

namespace sd_vela {

namespace {
constexpr char kServerMarkPrefix[] = "__spd_";
}

// serverMarks_ searches document_, not the moved-from parameter, which works because document_ is
// declared before it. The quote in front of the prefix limits the match to quoted values.
Utterance::Utterance(Channel *out, std::string document)
    : out_(out),
      document_(std::move(document)),
      serverMarks_(document_.find(std::string("\"") + kServerMarkPrefix) != std::string::npos ||
                   document_.find(std::string("'") + kServerMarkPrefix) != std::string::npos) {}

void Utterance::Emit(const std::string &text) {
    if (open_)
        out_->Send(text);
    else
        held_ += text;
}

void Utterance::Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    // Sent under the lock, so an event from an audio thread cannot overtake the held ones.
    if (!held_.empty()) out_->Send(held_);
    held_.clear();
}

void Utterance::Begin() {
    std::lock_guard<std::mutex> hold(lock_);
    if (begun_ || finished_) return;
    begun_ = true;
    Emit("701 BEGIN\n");
}

void Utterance::Audio(const std::string &event) {
    std::lock_guard<std::mutex> hold(lock_);
    Emit(event);
}

Utterance::MarkResult Utterance::Mark(uint32_t nameOffset) {
    std::lock_guard<std::mutex> hold(lock_);
    if (finished_) return MarkResult::kEnded;
    if (pauseReached_) return MarkResult::kPauseHere;
    const std::string name = MarkNameAt(document_, nameOffset);
    if (name.empty()) {
        Log(kLogDetail, "no mark name at byte %u", nameOffset);
        return MarkResult::kGoOn;
    }
    // A mark may come before any audio, and BEGIN still has to go first. Calling Begin() here
    // would lock lock_ a second time.
    if (!begun_) {
        begun_ = true;
        Emit("701 BEGIN\n");
    }
    Log(kLogDetail, "mark %s reached", name.c_str());
    Emit("700-" + name + "\n700 INDEX MARK\n");
    const bool serverMark = name.compare(0, sizeof kServerMarkPrefix - 1, kServerMarkPrefix) == 0;
    // With a pause requested, a mark "s1" ends the message only if the document has no __spd_
    // marks; otherwise the pause waits for one of those.
    pauseReached_ = pauseRequested_ && (serverMark || !serverMarks_);
    return pauseReached_ ? MarkResult::kPauseHere : MarkResult::kGoOn;
}

bool Utterance::Finish(Ending ending) {
    std::lock_guard<std::mutex> hold(lock_);
    if (finished_) return false;
    finished_ = true;
    // Every ending follows a BEGIN.
    if (!begun_) Emit("701 BEGIN\n");
    begun_ = true;
    // Indexed by Ending, so the order must match the enum: kPause is 2 and sends 704.
    static const char *const kEvents[] = {"702 END\n", "703 STOP\n", "704 PAUSE\n"};
    Emit(kEvents[static_cast<int>(ending)]);
    ended_.notify_all();
    return true;
}

void Utterance::RequestPause() {
    std::lock_guard<std::mutex> hold(lock_);
    pauseRequested_ = true;
}

bool Utterance::WaitFinished(int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate covers a message that ended before the wait began, and wakes without cause.
    return ended_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return finished_.load(); });
}

}  // namespace sd_vela
