// LibHarness: copy, load, resolve and read back the log of a private
// library copy.
#include "lib_harness.h"

#include <dlfcn.h>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace vela_test {

std::string VelaCfgHeader() { return "[SOFTWARE\\Corvana\\Vela4_Professional]\n"; }

LibHarness::LibHarness(const std::optional<std::string> &cfg,
                       const std::function<void(const std::string &dir)> &prepare) {
    std::error_code ec;
    fs::copy_file(VELA_AUDIO_PATH, dir_.file("libVela_Audio.so"), ec);
    EXPECT_FALSE(ec) << "copy " << VELA_AUDIO_PATH << ": " << ec.message();
    fs::copy_file(VELA_ML_PATH, libraryPath(), ec);
    EXPECT_FALSE(ec) << "copy " << VELA_ML_PATH << ": " << ec.message();
    if (cfg) WriteCfg(*cfg);
    if (prepare) prepare(dir());
    // RTLD_NODELETE: the library's process-wide state lives until the
    // process ends, as it does in a host; unmapping it would strand it.
    handle_ = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    EXPECT_NE(handle_, nullptr) << dlerror();
    if (!handle_) return;
    // The copy, not a library already loaded from elsewhere, must answer.
    Dl_info info{};
    void *probe = dlsym(handle_, "Vela_Init");
    EXPECT_TRUE(probe && dladdr(probe, &info) && info.dli_fname && fs::equivalent(info.dli_fname, libraryPath(), ec))
        << "Vela_Init resolved from " << (info.dli_fname ? info.dli_fname : "?");
}

LibHarness::~LibHarness() {
    if (handle_) dlclose(handle_);
}

void *LibHarness::Symbol(const char *name) const {
    if (!handle_) return nullptr;
    void *p = dlsym(handle_, name);
    EXPECT_NE(p, nullptr) << "missing export " << name;
    return p;
}

void LibHarness::WriteCfg(const std::string &text) const {
    std::string body = text;
    const std::string mark = "@DIR@";
    for (size_t p = body.find(mark); p != std::string::npos; p = body.find(mark, p + dir().size())) {
        body.replace(p, mark.size(), dir());
    }
    WriteFile(dir_.file("Vela.cfg"), body);
}

std::string LibHarness::Log() const { return ReadFile(dir_.file("vela.log")); }

std::string LibHarness::LogMessages() const {
    static const std::regex prefix(R"(\{\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\|\d+\|\d+\})");
    return std::regex_replace(Log(), prefix, "");
}

}  // namespace vela_test
