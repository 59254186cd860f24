// Synthesis to file: the checks and set-up of Vela_PlayToFile, the writer
// that draws a pull session block by block into the file and puts the RIFF
// header in front, and the detached worker of the asynchronous form.
#include "session/play_to_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <new>

#include "runtime/runtime.h"
#include "audio/wave_header.h"
#include "base/file.h"
#include "log/log_message.h"
#include "runtime/workers.h"
#include "session/block_pump.h"
#include "session/session.h"

namespace vela {
namespace {

// Writes all n bytes at the file position, or at offset when it is not
// negative; false on any error or a short write.
bool WriteAll(int fd, const void *data, size_t n, off_t offset = -1) {
    const auto *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        const ssize_t w = offset < 0 ? write(fd, p, n) : pwrite(fd, p, n, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        if (offset >= 0) offset += w;
    }
    return true;
}

// What one file synthesis works on; the worker of the asynchronous form
// owns it until it has reported NOTIFY_END.
struct FileJob {
    uint32_t dwSessionID = 0;
    UniqueFd file;
    uint32_t nFileFormat = 0;
    VelaNotifyProc lpfnCallback = nullptr;
    uintptr_t dwUserData = 0;
    // Counts for Vela_End from before the session exists until the writer
    // has left (workers.h).
    Work work = Work::Begin();
};

// The file as the pump's sink: each block is written before its reports,
// the header goes in front at the end.
class FileSink : public BlockSink {
public:
    FileSink(FileJob &job, const VELASESSION &s, uint32_t headerBytes)
        : job_(job), s_(s), headerBytes_(headerBytes),
          // The header's sizes are 32 bits: the data may not grow past them.
          maxData_(std::numeric_limits<uint32_t>::max() - headerBytes) {}
    // A file's listener gets the text position reached.
    InfoRule Info() const override { return InfoRule::kTextPosition; }
    Sent Notify(uint32_t code, uint32_t param) override {
        if (!job_.lpfnCallback) return Sent::kGoOn;
        return job_.lpfnCallback(code, param, job_.dwUserData) ? Sent::kGoOn : Sent::kRefused;
    }
    int32_t Keep(const PumpBlock &b) override {
        if ((headerBytes_ != 0 && b.len > maxData_ - total_) || !WriteAll(job_.file.get(), b.data, b.len))
            return ERR_WRITEFILE;
        // Counted as soon as it is in the file, so that the header describes
        // every data byte even when the callback ends the loop after it.
        total_ += b.len;
        return kPumpGoOn;
    }
    // Only a caller who guessed the session's id can stop it; the stop
    // waits for this loop, which ends as if the callback had ended it, and
    // the file keeps what was written.
    bool Stopping() override { return s_.bWaitStop.load() != 0; }
    // No header for a failed synthesis or write.
    int32_t Finish(int32_t rc, bool synthesisFailed) override {
        if (synthesisFailed || rc == ERR_WRITEFILE || headerBytes_ == 0) return rc;
        int32_t bits = 0, rate = 0;
        FormatBitsAndRate(s_.nFormat, &bits, &rate);
        uint8_t header[kMaxWaveHeaderBytes] = {};
        BuildWaveHeader(s_.nFormat, job_.nFileFormat, static_cast<uint32_t>(bits), static_cast<uint32_t>(rate),
                        total_, header);
        return WriteAll(job_.file.get(), header, headerBytes_, 0) ? rc : ERR_WRITEFILE;
    }

private:
    FileJob &job_;
    const VELASESSION &s_;
    const uint32_t headerBytes_;
    const uint32_t maxData_;
    uint32_t total_ = 0;
};

// The block loop and the header, on the held session: the result for
// NOTIFY_END.
int32_t WriteBlocks(FileJob &job) {
    const SessionRef s = SessionAcquire(job.dwSessionID);
    if (!s) return ERR_INVALIDSESSION;  // stopped by a caller who guessed its id
    if (job.lpfnCallback) job.lpfnCallback(NOTIFY_BEGIN, SessionTextLength(*s), job.dwUserData);

    // Room for the header, written when the data size is known.
    const uint32_t headerBytes = WaveHeaderBytes(s->nFormat, job.nFileFormat);
    const uint8_t room[kMaxWaveHeaderBytes] = {};
    if (headerBytes != 0 && !WriteAll(job.file.get(), room, headerBytes)) return ERR_WRITEFILE;

    HeldSessionBlocks source(*s, true);
    FileSink sink(job, *s, headerBytes);
    return PumpBlocks(source, sink);
}

// The whole writer: blocks and header, then the session stopped, the file
// closed and NOTIFY_END reported, whatever happened before.
int32_t RunWriter(FileJob &job, Work &work) {
    int32_t rc = WriteBlocks(job);
    SessionStop(job.dwSessionID);
    // A close can report a write that did not reach the file.
    if (close(job.file.release()) != 0 && rc == ERR_NONE) rc = ERR_WRITEFILE;
    work.Ending();
    if (job.lpfnCallback) job.lpfnCallback(NOTIFY_END, static_cast<uint32_t>(rc), job.dwUserData);
    return rc;
}

}  // namespace

int32_t PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                   uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData) {
    const VelaConfig inForce = pConfig ? *pConfig : GlobalConfig();
    return PlayToFile(pcszText, pcszFileName, nFormat, pConfig, inForce, dwFlag, lpfnCallback, dwUserData);
}

int32_t PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                   const VelaConfig &inForce, uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (nFormat < 0 || nFormat >= FORMAT_COUNT) return ERR_FORMAT;
    const uint32_t mode = dwFlag & PLAYMODE_MASK;
    const uint32_t content = dwFlag & PLAYCONTENT_MASK;
    const uint32_t fileFormat = dwFlag & FILEFORMAT_MASK;
    if ((mode != PLAYMODE_PULL && mode != PLAYMODE_ASYNC && mode != PLAYMODE_SYNC) ||
        (content != PLAYCONTENT_TEXT && content != PLAYCONTENT_TEXTFILE && content != PLAYCONTENT_RESERVED) ||
        (fileFormat != FILEFORMAT_DEFAULT && fileFormat != FILEFORMAT_RAW && fileFormat != FILEFORMAT_WAV) ||
        !pcszFileName)
        return ERR_INVALIDPARAM;

    std::shared_ptr<FileJob> job(new (std::nothrow) FileJob);
    if (!job || !job->work) return ERR_MEMORY;
    job->nFileFormat = fileFormat;
    job->lpfnCallback = lpfnCallback;
    job->dwUserData = dwUserData;
    const int32_t rcStart =
        SessionStart(pcszText, &job->dwSessionID, nFormat, pConfig, inForce, content, nullptr, nullptr);
    if (rcStart != ERR_NONE) return rcStart;
    const uint32_t id = job->dwSessionID;

    // Opened without blocking: a FIFO or socket would make the open or the
    // writes wait forever. Character devices such as /dev/null are kept.
    job->file = OpenRegularFile(pcszFileName, O_WRONLY | O_CREAT | O_TRUNC, true);
    if (!job->file) {
        char cwd[261] = {};
        if (!getcwd(cwd, 260)) cwd[0] = '\0';
        LogMessage(kLogError, "VFOpen err, file name: %s, Current Path: %s\n", pcszFileName, cwd);
        SessionStop(id);
        return ERR_OPENFILE;
    }
    if (mode != PLAYMODE_ASYNC) return RunWriter(*job, job->work);

    // The worker owns the job: it stops the session and frees the job when
    // done; the last Vela_End joins it. A thread that cannot be started
    // leaves the job here, which closes the file.
    Work work = std::move(job->work);
    const int32_t rc = WorkRun(std::move(work), [job](Work &own) { RunWriter(*job, own); });
    if (rc != ERR_NONE) SessionStop(id);
    return rc;
}

}  // namespace vela
