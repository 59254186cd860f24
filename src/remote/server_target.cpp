// The server and the connection settings of the forwarded queries, taken
// from the library's global state.
#include <cstring>

#include "runtime/runtime.h"
#include "remote/connection.h"

namespace vela {

RemoteServer CurrentServer() {
    const Runtime &g = G();
    RemoteServer s;
    memcpy(s.szHost, g.szRemoteHost, sizeof s.szHost);
    s.szHost[sizeof s.szHost - 1] = '\0';
    s.nPort = static_cast<uint16_t>(g.nRemotePort);
    s.nIdleMinutes = IdleMinutesOf(GlobalConfig().nIdleTime);
    return s;
}

int32_t QueryTryTimes() { return GlobalConfig().nTryTimes; }

}  // namespace vela
