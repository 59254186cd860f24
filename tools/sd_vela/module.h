// The output module: reads Speech Dispatcher's commands one line at a time
// and answers each as its manual's protocol for output modules says. One
// object per process, used on the command thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio_output.h"
#include "channel.h"
#include "module_config.h"
#include "speech_settings.h"

namespace sd_vela {

class Module {
public:
    Module(Channel *channel, ModuleConfig config) : channel_(channel), config_(std::move(config)) {}
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    // Serves commands until QUIT or the end of the input; the exit status.
    int Run();

private:
    enum class Body { kComplete, kCutOff, kTooLong, kEnd };
    // The lines of a block up to its "." line (".." stands for "."). A block
    // that stalls longer than the configured time is cut off.
    Body ReadBody(std::vector<std::string> *lines, size_t maxBytes);
    void Reply(const std::string &text) { channel_->Send(text); }
    bool ReplyToBadBody(Body body);

    void Init(const std::string &command, const std::string &args);
    void Speak(const std::string &command, const std::string &args);
    void Stop(const std::string &command, const std::string &args);
    void Pause(const std::string &command, const std::string &args);
    void Set(const std::string &command, const std::string &args);
    void Audio(const std::string &command, const std::string &args);
    void LogLevelCommand(const std::string &command, const std::string &args);
    void Debug(const std::string &command, const std::string &args);
    void ListVoices(const std::string &command, const std::string &args);
    void Quit(const std::string &command, const std::string &args);

    bool Speaking() const { return current_ && !current_->finished(); }
    void StopAndWait();
    std::string Document(const std::string &kind, const std::string &text, VelaConfig *config);

    struct Command {
        const char *name;
        void (Module::*run)(const std::string &command, const std::string &args);
    };
    static const Command kCommands[];

    Channel *channel_;
    ModuleConfig config_;
    bool initialised_ = false, quit_ = false, inputEnded_ = false;
    std::string defaultVoiceId_;
    SpeechSettings settings_;
    std::unique_ptr<AudioOutput> audio_;
    std::shared_ptr<Utterance> current_;
};

}  // namespace sd_vela
