// The connection settings of a server's address: the idle limit and the
// retries of the forwarded queries, taken from the global settings record.
#include "remote/connection.h"
#include "runtime/runtime.h"

namespace vela {

RemoteServer ServerAt(const RemoteAddress &address) {
    RemoteServer s;
    s.address = address;
    s.address.szHost[sizeof s.address.szHost - 1] = '\0';
    s.nIdleMinutes = IdleMinutesOf(GlobalConfig().nIdleTime);
    return s;
}

int32_t QueryTryTimes() { return GlobalConfig().nTryTimes; }

}  // namespace vela
