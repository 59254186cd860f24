// LibHarness: loads a private copy of the built libVela_ML.so (with
// libVela_Audio.so beside it) from a fresh temporary directory, optionally
// with a Vela.cfg there, so that every test sees a library just loaded:
// load-time log set-up, module directory and vela.log all in that directory.
// Each copy stays loaded until the process ends (its files are removed).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "test_support.h"

namespace vela_test {

// The group line every Vela.cfg needs before its keys.
std::string VelaCfgHeader();

class LibHarness {
public:
    // cfg: the whole Vela.cfg text, or nullopt for no Vela.cfg at all.
    // "@DIR@" in the text stands for the harness directory.
    // prepare, when given, runs on the directory before the library loads.
    explicit LibHarness(const std::optional<std::string> &cfg = std::nullopt,
                        const std::function<void(const std::string &dir)> &prepare = {});
    ~LibHarness();
    LibHarness(const LibHarness &) = delete;
    LibHarness &operator=(const LibHarness &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The directory holding the copy (its module directory).
    const std::string &dir() const { return dir_.path(); }
    std::string file(const std::string &rel) const { return dir_.file(rel); }
    // Path of the loaded library copy.
    std::string libraryPath() const { return dir_.file("libVela_ML.so"); }

    // An export by name; fails the test and returns null when missing.
    void *Symbol(const char *name) const;
    template <typename Fn>
    Fn Get(const char *name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    // Rewrites Vela.cfg (for Vela_ReConfig and later Vela_Init calls);
    // "@DIR@" stands for the harness directory.
    void WriteCfg(const std::string &text) const;
    // Contents of vela.log in the directory ("" when absent).
    std::string Log() const;
    // The log's lines with the "{date time|pid|tid}" prefix removed.
    std::string LogMessages() const;

private:
    TempDir dir_;
    void *handle_ = nullptr;
};

}  // namespace vela_test

// Resolves the export of the same name with its prototype from vela.h.
#define VELA_FN(harness, name) (harness).Get<decltype(&::name)>(#name)
