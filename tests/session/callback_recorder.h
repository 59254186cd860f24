// Records what the data and notification callbacks of callback synthesis
// and file synthesis receive, and can make a chosen call return false.
#pragma once

#include <vela/vela.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace vela_test {

struct Call {
    uint32_t code = 0;
    uint32_t param = 0;
    std::vector<uint8_t> data;     // NOTIFY_DATA: the block's bytes
    std::vector<InsertInfo> info;  // NOTIFY_DATA: its records
    const void *dataPtr = nullptr;
    uint32_t len = 0;
    const InsertInfo *infoPtr = nullptr;
    int32_t count = 0;
    std::thread::id thread;

    bool operator==(const Call &o) const {
        return code == o.code && param == o.param && data == o.data && len == o.len && count == o.count &&
               info.size() == o.info.size() &&
               (info.empty() || memcmp(info.data(), o.info.data(), info.size() * sizeof(InsertInfo)) == 0);
    }
};

inline std::ostream &operator<<(std::ostream &os, const Call &c) {
    static const char *names[] = {"BEGIN", "END", "SENTEND", "SENTBEGIN", "INFO0", "INFO1", "6", "DATA"};
    os << (c.code < 8 ? names[c.code] : "?") << "(" << c.param;
    if (c.code == NOTIFY_DATA) os << ", " << c.len << " bytes, " << c.count << " records";
    return os << ")";
}

inline Call Note(uint32_t code, uint32_t param) {
    Call c;
    c.code = code;
    c.param = param;
    return c;
}

inline Call Data(const std::vector<uint8_t> &bytes, const std::vector<InsertInfo> &info) {
    Call c = Note(NOTIFY_DATA, 0);
    c.data = bytes;
    c.len = static_cast<uint32_t>(bytes.size());
    c.info = info;
    c.count = static_cast<int32_t>(info.size());
    return c;
}

class Recorder {
public:
    // The n-th call (from 1) with this code returns false.
    void FailAt(uint32_t code, int n) {
        failCode_ = code;
        failAt_ = n;
    }
    // Runs hook (on the callback's thread) at the n-th call with this code.
    template <typename Fn>
    void HookAt(uint32_t code, int n, Fn hook) {
        hookCode_ = code;
        hookAt_ = n;
        hook_ = hook;
    }

    static int32_t DataProc(uint32_t dwSessionID, uint32_t nCode, uint32_t dwParam, const void *pData, uint32_t dwLen,
                            const InsertInfo *pInfo, int32_t nInfo, uintptr_t dwUserData) {
        return reinterpret_cast<Recorder *>(dwUserData)->Add(nCode, dwParam, pData, dwLen, pInfo, nInfo, dwSessionID);
    }
    static int32_t NotifyProc(uint32_t nCode, uint32_t dwParam, uintptr_t dwUserData) {
        return reinterpret_cast<Recorder *>(dwUserData)->Add(nCode, dwParam, nullptr, 0, nullptr, 0, 0);
    }
    uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }

    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> g(lock_);
        return calls_;
    }
    bool ended() const {
        std::lock_guard<std::mutex> g(lock_);
        return !calls_.empty() && calls_.back().code == NOTIFY_END;
    }
    // Blocks until NOTIFY_END has been recorded.
    void WaitEnd() {
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [this] { return !calls_.empty() && calls_.back().code == NOTIFY_END; });
    }
    uint32_t session() const {
        std::lock_guard<std::mutex> g(lock_);
        return session_;
    }

private:
    int32_t Add(uint32_t code, uint32_t param, const void *data, uint32_t len, const InsertInfo *info, int32_t n,
                uint32_t session) {
        Call c = Note(code, param);
        c.dataPtr = data;
        c.len = len;
        c.infoPtr = info;
        c.count = n;
        c.thread = std::this_thread::get_id();
        if (data) c.data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + len);
        if (info && n > 0) c.info.assign(info, info + n);
        std::function<void()> hook;
        bool ok;
        {
            std::lock_guard<std::mutex> g(lock_);
            const int seen = ++counts_[code & 7];
            if (code == hookCode_ && seen == hookAt_) hook = hook_;
            ok = !(code == failCode_ && seen == failAt_);
        }
        // The hook runs before the call is recorded, so that a test waiting
        // for a call sees what its hook did.
        if (hook) hook();
        {
            // Nothing of the recorder is touched after NOTIFY_END is in:
            // the test may destroy it as soon as it sees that call.
            std::lock_guard<std::mutex> g(lock_);
            session_ = session;
            calls_.push_back(c);
            changed_.notify_all();
        }
        return ok ? 1 : 0;
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    int counts_[8] = {};
    uint32_t failCode_ = 99;
    int failAt_ = 0;
    uint32_t hookCode_ = 99;
    int hookAt_ = 0;
    std::function<void()> hook_;
    uint32_t session_ = 0;
};

}  // namespace vela_test
