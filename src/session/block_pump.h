// The block pump: the one loop that draws a session's blocks for a consumer
// (callback synthesis, the file writer, the device playback), keeps the
// sentence bookkeeping (NOTIFY_SENTEND for the stretch passed,
// NOTIFY_SENTBEGIN for the new position), reports the insert information
// and checks for a stop between blocks. What the consumer does with a block
// is its sink's.
//
// Per block, in this order:
//   source.Next            the block (ERR_MORETEXT with audio, 0 at the end, or an error)
//   sink.Arrived           first look at it; a result other than kGoOn ends the loop
//   NOTIFY_SENTEND         the stretch just passed (position moved, and not at 0)
//   end of text or error   the loop ends
//   sink.Keep              the audio, before the block's own reports
//   insert info            when the sink's rule reports it before NOTIFY_SENTBEGIN
//   NOTIFY_SENTBEGIN       the new position, when it moved
//   insert info            when the sink's rule reports it after NOTIFY_SENTBEGIN
//   sink.Deliver           the audio, after the block's reports
//   stop check             sink.Stopping
// After the loop: sink.Finish, then the closing NOTIFY_SENTEND when the whole
// text was done. A refused SENTEND, SENTBEGIN or a refusing Keep/Deliver
// ends the loop with ERR_ABORTED (or the hook's code).
#pragma once

#include <cstdint>

#include <vela/tts_engine.h>
#include <vela/vela.h>

#include "session/session.h"

namespace vela {

// One block as pulled, with the read position reached after it.
struct PumpBlock {
    int32_t rc = ERR_NONE;
    void *data = nullptr;
    uint32_t len = 0;
    InsertInfo *info = nullptr;
    int32_t count = 0;
    uint32_t position = 0;  // text bytes synthesis has reached
    int32_t index = 0;      // buffer pair the block was made into
};

// Where blocks come from: a session, by a hold or by id.
class BlockSource {
public:
    virtual ~BlockSource() = default;
    // The next block with audio into buffer pair index (fills rc, data, len,
    // info, count).
    virtual void Next(int32_t index, PumpBlock &b) = 0;
    // Text bytes synthesis has reached.
    virtual uint32_t ReadPosition() = 0;
};

// What NOTIFY_INFO0 carries, and so where the insert-info reports go among
// a block's notifications. The consumers differ here on purpose.
enum class InfoRule {
    // Callback synthesis: NOTIFY_INFO0 and NOTIFY_INFO1 per record with the
    // record's own value, before the block's NOTIFY_SENTBEGIN.
    kRecordValue,
    // Files and the device's immediate report: NOTIFY_INFO0 per type-0
    // record with the text position reached, after NOTIFY_SENTBEGIN.
    kTextPosition,
};

enum class Sent { kGoOn, kRefused, kStopped };

// A hook returns this to let the loop go on; any other code ends it with
// that result.
constexpr int32_t kPumpGoOn = ERR_MORETEXT;

class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual InfoRule Info() const = 0;
    // Whether the stretch passed is reported on the block that ends the
    // text as well (callbacks and files), or only on blocks with audio
    // (the device).
    virtual bool PassedAtEnd() const { return true; }
    // One notification to the consumer's listener.
    virtual Sent Notify(uint32_t code, uint32_t param) = 0;
    // A SENTEND or SENTBEGIN was refused (kRefused); blockRc is the block's.
    virtual void Refused(uint32_t /*code*/, uint32_t /*param*/, int32_t /*blockRc*/) {}
    virtual int32_t Arrived(const PumpBlock &) { return kPumpGoOn; }
    virtual int32_t Keep(const PumpBlock &) { return kPumpGoOn; }
    virtual int32_t Deliver(const PumpBlock &) { return kPumpGoOn; }
    // A stop waits for the loop.
    virtual bool Stopping() = 0;
    // The stop check between blocks saw one.
    virtual void Canceled() {}
    // After the loop, before the closing SENTEND: rc as it stands,
    // synthesisFailed when the source's error ended it. Returns the result.
    virtual int32_t Finish(int32_t rc, bool /*synthesisFailed*/) { return rc; }
};

// Runs the loop; the result for NOTIFY_END.
int32_t PumpBlocks(BlockSource &source, BlockSink &sink);

// A session the loop's thread holds. guarded: each block through
// SessionGetData (which takes the busy flag); else through GetDataComm, the
// caller holding the busy flag already.
class HeldSessionBlocks : public BlockSource {
public:
    HeldSessionBlocks(VELASESSION &s, bool guarded) : s_(s), guarded_(guarded) {}
    void Next(int32_t index, PumpBlock &b) override;
    uint32_t ReadPosition() override { return SessionReadPosition(s_); }

private:
    VELASESSION &s_;
    bool guarded_;
};

}  // namespace vela
