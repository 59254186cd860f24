/*
 * Runs the server as a child process and learns its state from its log. The constructor spawns it,
 * waits for the listening line and the ready workers and only then reads the port, so a port_ of 0
 * marks a start that failed. WaitForLog and Wait poll every 10 ms up to a limit. pid_ is positive
 * while a child is left to signal and reap; Wait sets it to -1 after reaping, so the destructor
 * does not kill a process number that may be in use again. RunSpeak starts its helper through the
 * same Spawn.
 */
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char **environ;

namespace vela_test {
namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);

pid_t Spawn(const std::vector<std::string> &args, const std::string &stdoutPath = "") {
    std::vector<char *> argv;
    // The pointers lead into args, which must not change until the spawn is done; the null entry
    // ends the list.
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno, and pid is unspecified then, hence
    // the reset.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An exit code comes back as it is, a signal as 128 plus its number: SIGKILL, 9, gives 137.
int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

std::string ServerPath() { return VELA_SERVER_PATH; }
std::string VoiceDir() { return VELA_SHARE_BUILD; }

ServerProcess::ServerProcess(const std::vector<std::string> &extra, uint16_t port, int workers) {
    logPath_ = dir_.file("server.log");
    std::vector<std::string> args = {ServerPath(), "--listen",  "127.0.0.1:" + std::to_string(port),
                                     "--lib",      VoiceDir(),  "--log",
                                     logPath_,     "--workers", std::to_string(workers)};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = Spawn(args);
    if (pid_ <= 0) {
        ADD_FAILURE() << "vela-server cannot be started";
        return;
    }
    if (!WaitForLog("listening on 127.0.0.1:") || !WaitForLog(": ready,", workers)) {
        // port_ stays 0, but pid_ is set, so the destructor still ends the process.
        ADD_FAILURE() << "vela-server did not start; its log:\n" << Log();
        return;
    }
    const std::string log = Log();
    const size_t at = log.find("listening on 127.0.0.1:");
    port_ = static_cast<uint16_t>(atoi(log.c_str() + at + strlen("listening on 127.0.0.1:")));
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ServerProcess::Signal(int signo) const {
    if (pid_ > 0) kill(pid_, signo);
}

int ServerProcess::Wait(std::chrono::seconds limit) {
    if (pid_ <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t rc = waitpid(pid_, &status, WNOHANG);
        if (rc == pid_) {
            pid_ = -1;
            return StatusOf(status);
        }
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

int ServerProcess::CountLog(const std::string &text) const {
    const std::string log = Log();
    int n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

bool ServerProcess::WaitForLog(const std::string &text, int count, std::chrono::seconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Counts from the start of the log, so to await a repeated event pass the total: 2 for the
    // second start of a worker.
    while (CountLog(text) < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

pid_t ServerProcess::WorkerPid(int n) const {
    const std::string log = Log();
    const std::string key = "worker " + std::to_string(n) + ": started, pid ";
    // A restarted worker logs this line again; the last one holds its latest pid.
    const size_t at = log.rfind(key);
    return at == std::string::npos ? -1 : static_cast<pid_t>(atoi(log.c_str() + at + key.size()));
}

SpeakRun RunSpeak(const std::string &libPath, int format, const std::string &text,
                  const std::vector<std::string> &extra) {
    TempDir dir;
    WriteFile(dir.file("text"), text);
    std::vector<std::string> args = {VELA_SPEAK_PATH, libPath, std::to_string(format), dir.file("text"),
                                     dir.file("audio")};
    args.insert(args.end(), extra.begin(), extra.end());
    SpeakRun run;
    const pid_t pid = Spawn(args, dir.file("stdout"));
    // status keeps its -1, which no finished helper gives.
    if (pid <= 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = StatusOf(status);
    run.audio = ReadFile(dir.file("audio"));
    run.out = ReadFile(dir.file("stdout"));
    return run;
}

}  // namespace vela_test
