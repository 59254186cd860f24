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

// The block loop and the header, on the held session: the result for
// NOTIFY_END.
int32_t WriteBlocks(FileJob &job) {
    const SessionRef s = SessionAcquire(job.dwSessionID);
    if (!s) return ERR_INVALIDSESSION;  // stopped by a caller who guessed its id
    const VelaNotifyProc cb = job.lpfnCallback;
    const int fd = job.file.get();
    int32_t bits = 0, rate = 0;
    FormatBitsAndRate(s->nFormat, &bits, &rate);
    if (cb) cb(NOTIFY_BEGIN, SessionTextLength(*s), job.dwUserData);

    const uint32_t headerBytes = WaveHeaderBytes(s->nFormat, job.nFileFormat);
    uint8_t header[kMaxWaveHeaderBytes] = {};
    if (headerBytes != 0 && !WriteAll(fd, header, headerBytes)) return ERR_WRITEFILE;

    // The header's sizes are 32 bits: the data may not grow past them.
    const uint32_t maxData = std::numeric_limits<uint32_t>::max() - headerBytes;
    int32_t rc = ERR_NONE;
    uint32_t total = 0;
    uint32_t last = 0;
    for (;;) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t count = 0;
        const int32_t block = SessionGetData(s.get(), 0, &data, &len, 0, &info, &count);
        const uint32_t pos = SessionReadPosition(*s);
        if (pos != last && last != 0 && cb && !cb(NOTIFY_SENTEND, last, job.dwUserData)) {
            rc = ERR_ABORTED;
            break;
        }
        if (block == ERR_NONE) break;
        if (block != ERR_MORETEXT) {
            // A stop also ends a remote session's wait for its server: the
            // file keeps what was written, as when a callback ends the loop.
            if (s->bWaitStop.load() != 0) {
                rc = ERR_ABORTED;
                break;
            }
            return block;  // no header for a failed synthesis
        }
        if ((headerBytes != 0 && len > maxData - total) || !WriteAll(fd, data, len)) return ERR_WRITEFILE;
        // Counted as soon as it is in the file, so that the header describes
        // every data byte even when the callback ends the loop below.
        total += len;
        if (pos != last) {
            last = pos;
            if (cb && !cb(NOTIFY_SENTBEGIN, pos, job.dwUserData)) {
                rc = ERR_ABORTED;
                break;
            }
        }
        if (cb) {
            for (int32_t i = 0; i < count; ++i)
                if (info[i].nInfoType == 0) cb(NOTIFY_INFO0, pos, job.dwUserData);
        }
        // Only a caller who guessed the session's id can stop it; the stop
        // waits for this loop, which ends as if the callback had ended it.
        if (s->bWaitStop.load() != 0) {
            rc = ERR_ABORTED;
            break;
        }
    }
    if (headerBytes != 0) {
        BuildWaveHeader(s->nFormat, job.nFileFormat, static_cast<uint32_t>(bits), static_cast<uint32_t>(rate), total,
                        header);
        if (!WriteAll(fd, header, headerBytes, 0)) return ERR_WRITEFILE;
    }
    if (rc == ERR_NONE && cb) cb(NOTIFY_SENTEND, last, job.dwUserData);
    return rc;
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
