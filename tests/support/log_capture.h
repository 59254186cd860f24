// LogCapture: the library's messages (all levels) routed to a temporary
// file for as long as it lives.
#pragma once

#include <string>

#include "log/log_message.h"
#include "test_support.h"

namespace vela_test {

class LogCapture {
public:
    LogCapture() : name_(dir_.file("vela.log")) {
        vela::LogInit(&vela::LibraryLog());
        vela::LogSetFileName(&vela::LibraryLog(), name_.c_str());
        vela::LogSetLevel(&vela::LibraryLog(), 0);
        vela::SetConfiguredLog(name_.c_str(), 3);
    }
    ~LogCapture() { vela::SetConfiguredLog("", 0); }
    std::string Text() const { return ReadFile(name_); }
    bool Contains(const std::string &s) const { return Text().find(s) != std::string::npos; }

private:
    TempDir dir_;
    std::string name_;
};

}  // namespace vela_test
