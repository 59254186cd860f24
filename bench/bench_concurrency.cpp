// Many sessions at once in one process against as many espeak-ng processes.
// - throughput: N threads each pulling its own session over the same
//   English text, against N bare espeak-ng processes (bench_espeak_bare,
//   released together once all have loaded the voice): audio seconds per
//   wall second and the ratio, for N = 1, 2, 4, 8 and the cores;
// - first block: 8 and 64 sessions started together, the time from each
//   Vela_SessionStart to its first block, median and maximum (the median
//   of five rounds each);
// - memory: resident size added per open idle session (64 sessions that
//   handed out one block each), and the workers' own resident size;
// - CPU per audio second of `vela speak -o` against `espeak-ng -w` (user
//   and system time of the command and its children).
// Usage: bench_concurrency VOICE_DIR BARE_BENCH VELA_TOOL
#include <dirent.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vela/vela.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Compares library sessions on threads of this process with child processes given the same text.
// main writes the text to a temporary directory, opens the voice directory once, warms up with the
// largest thread count, then runs the sections in order; the library stays open until the memory
// section has read its workers and is closed before the whole commands are timed. Pull drives a
// session from start to stop for both the throughput and the first-block runs, with Gate lining up
// the threads. Spawn and ReadLine carry the pipe exchange with child processes.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char *kVoiceId = "5C2E8F14-7A3B-4D61-9E0C-2B8D4F6A1C37";  // English US male
constexpr const char *kEspeakVoice = "en-us";
constexpr int kRounds = 5;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: for 8 entries it is index 4, the fifth smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string EnglishText() {
    const char *sentences[] = {"The quick brown fox jumps over the lazy dog near the river bank. ",
                               "Speech synthesis turns written text into audible words for everyone. ",
                               "Numbers like 42 and 1999 are read as words by the engine. ",
                               "Every sentence here is plain English without any markup at all. "};
    std::string out;
    // Whole sentences only, so the text stops short of the limit. The four are 65, 69, 58 and 64
    // bytes, 256 a round: 19 rounds make 4864, two more sentences make 4998, and the next would
    // pass 5000.
    for (size_t i = 0; out.size() + strlen(sentences[i % 4]) <= 5000; ++i) out += sentences[i % 4];
    return out;
}

VelaConfig Config() {
    VelaConfig c;
    Vela_Get(&c);
    // Clearing the whole field first leaves no tail of the previous id behind the copied one,
    // since memcpy brings no terminator.
    memset(c.VoiceID, 0, sizeof c.VoiceID);
    memcpy(c.VoiceID, kVoiceId, strlen(kVoiceId));
    // Code page 65001 is UTF-8, which the plain ASCII text already satisfies.
    c.nCodePage = 65001;
    c.nTagMode = 3;
    return c;
}

// Released together: every thread waits until the last has arrived.
class Gate {
public:
    // n must equal the number of threads that will call Arrive. The count is never reset, so a
    // gate serves for one release only.
    explicit Gate(size_t n) : left_(n) {}
    void Arrive() {
        std::unique_lock<std::mutex> g(lock_);
        if (--left_ == 0) cv_.notify_all();
        // The last thread finds the count at zero and passes without sleeping; the condition also
        // sends a thread that wakes early back to waiting.
        cv_.wait(g, [this] { return left_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    // Threads still to arrive; read and changed only under lock_.
    size_t left_;
};

// One session over the text to its end; samples handed out. With
// firstMs, the time to the first block; with holdAfterFirst, waits there.
size_t Pull(const std::string &text, double *firstMs = nullptr, Gate *holdAfterFirst = nullptr) {
    const VelaConfig c = Config();
    std::string buf = text;
    // No length goes with the pointer, so zero bytes mark the end of the text.
    buf.append(4, '\0');
    // Taken after the configuration and the text copy, so the first-block time covers only the
    // session calls.
    const Clock::time_point t0 = Clock::now();
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    if (Vela_SessionStart(buf.data(), &id, 0, &c, 0, &bits, &rate) != ERR_NONE) return 0;
    size_t samples = 0;
    for (int i = 0;; ++i) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t n = 0;
        // Any result other than ERR_MORETEXT ends the loop, an error as well as the normal end,
        // and the samples counted so far are returned.
        if (Vela_SessionGetData(id, i % 2, &data, &len, 0, &info, &n) != ERR_MORETEXT) break;
        // The length is in bytes and a sample has two: 3200 bytes count as 1600 samples.
        samples += len / 2;
        if (i == 0 && firstMs) *firstMs = Ms(t0, Clock::now());
        if (i == 0 && holdAfterFirst) {
            // The session stays open until the others have their first block too. Stopping it
            // sooner would take load off those still waiting and flatter their times.
            holdAfterFirst->Arrive();
            break;
        }
    }
    Vela_SessionStop(id);
    return samples;
}

// N sessions on N threads: audio seconds per wall second.
double LibraryThroughput(const std::string &text, size_t n) {
    std::vector<size_t> samples(n);
    std::vector<std::thread> threads;
    // One place more than the workers, for the calling thread: it passes only when all of them are
    // running, so creating threads stays out of the measured time.
    Gate gate(n + 1);
    for (size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            gate.Arrive();
            // Each thread writes only its own element, and the sum is taken after the joins, so no
            // lock is needed.
            samples[i] = Pull(text);
        });
    gate.Arrive();
    const Clock::time_point t0 = Clock::now();
    for (auto &t : threads) t.join();
    const double wall = Ms(t0, Clock::now()) / 1000;
    size_t total = 0;
    for (size_t s : samples) total += s;
    // Samples at 16000 Hz become audio seconds: 8 sessions of 4,800,000 samples are 2400 s, which
    // in 2 s of wall time gives 1200.
    return total / 16000.0 / wall;
}

// The parent's ends of the two pipes: in is written to reach the child's standard input, out is
// read for its standard output. A pid of -1 means nothing was started.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1;
};

Child Spawn(const std::vector<std::string> &args) {
    int toChild[2], fromChild[2];
    Child c;
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], STDOUT_FILENO);
    // Without this the child would hold the write end of its own standard input and never see it
    // end.
    posix_spawn_file_actions_addclose(&fa, toChild[1]);
    posix_spawn_file_actions_addclose(&fa, fromChild[0]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The program is looked up in PATH, so bare names such as "rm" work. The argument pointers
    // refer to the strings in args, which outlive this call.
    if (posix_spawnp(&c.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(toChild[0]);
    // The parent must drop its copy of the child's output end, or reading to the end of the output
    // would never finish.
    close(fromChild[1]);
    c.in = toChild[1];
    c.out = fromChild[0];
    return c;
}

// Reads a byte at a time so that nothing past the newline is taken from the pipe; the next call
// starts at the next line. An empty result means a blank line or the end of the output.
std::string ReadLine(int fd) {
    std::string line;
    char ch;
    while (read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
}

// N bare espeak-ng processes released together: audio seconds per wall second.
double ProcessThroughput(const std::string &bare, const std::string &textFile, const std::string &tmp, size_t n) {
    std::vector<Child> kids;
    for (size_t i = 0; i < n; ++i) {
        kids.push_back(Spawn({bare, kEspeakVoice, textFile, tmp + "/bare" + std::to_string(i) + ".wav", "gate"}));
        if (kids.back().pid < 0) return 0;
    }
    // Every child has to report "ready" before the clock starts, which keeps process start and
    // voice loading out of the figure. Each then waits for one byte on its standard input.
    for (Child &k : kids)
        if (ReadLine(k.out) != "ready") return 0;
    const Clock::time_point t0 = Clock::now();
    for (Child &k : kids)
        if (write(k.in, "g", 1) != 1) return 0;
    long long total = 0;
    for (Child &k : kids) {
        const std::string line = ReadLine(k.out);
        double ms = 0, first = 0;
        long long samples = 0;
        // Only the third number, the sample count, is used; a line that does not parse adds
        // nothing to the total.
        sscanf(line.c_str(), "%lf %lf %lld", &ms, &first, &samples);
        total += samples;
        waitpid(k.pid, nullptr, 0);
        close(k.in);
        close(k.out);
    }
    const double wall = Ms(t0, Clock::now()) / 1000;
    // The bare processes' samples are counted at 22050 Hz, the library's at 16000, so both sides
    // compare as seconds of audio.
    return total / 22050.0 / wall;
}

// M sessions started together: the times to their first blocks.
std::vector<double> FirstBlocks(const std::string &text, size_t m) {
    std::vector<double> ms(m);
    std::vector<std::thread> threads;
    // The calling thread takes no place in either gate, because each Pull reads its own clock
    // after the start gate opens.
    Gate start(m), held(m);
    for (size_t i = 0; i < m; ++i)
        threads.emplace_back([&, i] {
            start.Arrive();
            Pull(text, &ms[i], &held);
        });
    for (auto &t : threads) t.join();
    return ms;
}

// A pid of 0 means this process. stol skips the blanks after the label and stops at the unit, so
// "VmRSS:   5120 kB" gives 5120; a process that is gone gives 0.
long ResidentKb(pid_t pid) {
    std::ifstream f("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
    return 0;
}

// Children of every thread of this process.
std::vector<pid_t> Children() {
    std::vector<pid_t> out;
    // The kernel lists children under the thread that started them, so reading the main thread
    // alone could miss workers started from another.
    DIR *d = opendir("/proc/self/task");
    if (!d) return out;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream tasks(std::string("/proc/self/task/") + e->d_name + "/children");
        pid_t p;
        while (tasks >> p) out.push_back(p);
    }
    closedir(d);
    return out;
}

// Runs a command to its end: user + system seconds of it and its children.
double CpuSeconds(const std::vector<std::string> &args) {
    rusage before{}, after{};
    // These totals cover all children waited for so far, including earlier runs, hence the
    // difference of two readings. The second must follow waitpid, as a child is counted only once
    // it has been waited for.
    getrusage(RUSAGE_CHILDREN, &before);
    Child c = Spawn(args);
    if (c.pid < 0) return -1;
    close(c.in);
    // Drains the output so the command cannot stall on a full pipe.
    while (!ReadLine(c.out).empty()) {
    }
    close(c.out);
    int status = 0;
    waitpid(c.pid, &status, 0);
    getrusage(RUSAGE_CHILDREN, &after);
    const auto sec = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return sec(after.ru_utime) - sec(before.ru_utime) + sec(after.ru_stime) - sec(before.ru_stime);
}

// Takes the duration from the file size, assuming a 44-byte header and 16-bit mono: 32044 bytes at
// 16000 Hz are 1 second. A file with no more than the header gives 0.
double WaveSeconds(const std::string &path, int rate) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || st.st_size <= 44) return 0;
    return (st.st_size - 44) / 2.0 / rate;
}

size_t Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, not those installed, so a restricted run gets
    // a matching thread count.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<size_t>(CPU_COUNT(&set));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: bench_concurrency VOICE_DIR BARE_BENCH VELA_TOOL\n");
        return 2;
    }
    const std::string voiceDir = argv[1], bare = argv[2], tool = argv[3];
    const std::string text = EnglishText();
    char dir[] = "/tmp/vela-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string tmp = dir, textFile = tmp + "/text.txt";
    // The temporary stream is destroyed at the end of the statement, so the text is on file before
    // a child opens it.
    std::ofstream(textFile, std::ios::binary) << text;
    if (Vela_Init(voiceDir.c_str()) != ERR_NONE) {
        fprintf(stderr, "bench_concurrency: cannot open %s\n", voiceDir.c_str());
        return 1;
    }
    const size_t cores = Cores();
    // The set sorts and removes duplicates: 8 cores give four rows, 6 cores give 1, 2, 4, 6, 8.
    // The last element is therefore the largest count, used for the warm-up.
    std::set<size_t> counts = {1, 2, 4, 8, cores};
    // Every instance started and its voice loaded.
    LibraryThroughput(text, *counts.rbegin());

    printf("throughput, %zu characters of English per session, %zu cores (audio seconds per wall second)\n",
           text.size(), cores);
    printf("%4s %12s %12s %7s\n", "N", "one process", "N processes", "ratio");
    for (size_t n : counts) {
        std::vector<double> lib, proc;
        // Both sides run within each round, so a slow change in the machine's load touches both
        // rather than one.
        for (int r = 0; r < 3; ++r) {
            lib.push_back(LibraryThroughput(text, n));
            proc.push_back(ProcessThroughput(bare, textFile, tmp, n));
        }
        const double l = Median(lib), p = Median(proc);
        printf("%4zu %12.0f %12.0f %7.2f\n", n, l, p, l / p);
    }

    printf("\nfirst block, sessions started together (ms, median of %d rounds)\n", kRounds);
    printf("%4s %9s %9s %9s\n", "N", "median", "max", "worst");
    for (size_t m : {size_t{8}, size_t{64}}) {
        std::vector<double> medians, maxima;
        // This result is dropped; it brings the library up to m sessions before the rounds that
        // count.
        FirstBlocks(text, m);
        for (int r = 0; r < kRounds; ++r) {
            const std::vector<double> ms = FirstBlocks(text, m);
            medians.push_back(Median(ms));
            maxima.push_back(*std::max_element(ms.begin(), ms.end()));
        }
        printf("%4zu %9.2f %9.2f %9.2f\n", m, Median(medians), Median(maxima),
               *std::max_element(maxima.begin(), maxima.end()));
    }

    {
        constexpr size_t kOpen = 64;
        // Read after the earlier sections, so voices and workers are already in place and the
        // growth comes from the sessions opened below.
        const long before = ResidentKb(0);
        const VelaConfig c = Config();
        std::string buf = text;
        buf.append(4, '\0');
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < kOpen; ++i) {
            uint32_t id = 0;
            int32_t bits = 0, rate = 0;
            if (Vela_SessionStart(buf.data(), &id, 0, &c, 0, &bits, &rate) != ERR_NONE) break;
            void *data = nullptr;
            uint32_t len = 0;
            InsertInfo *info = nullptr;
            int32_t n = 0;
            Vela_SessionGetData(id, 0, &data, &len, 0, &info, &n);
            ids.push_back(id);
        }
        // Let every session's read-ahead fill (a bench may wait for time).
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long after = ResidentKb(0);
        long workers = 0;
        // Must come before the sessions are stopped and the library is closed, while the workers
        // still run.
        const std::vector<pid_t> kids = Children();
        for (pid_t p : kids) workers += ResidentKb(p);
        for (uint32_t id : ids) Vela_SessionStop(id);
        printf(
            "\nmemory: %.3f MB per open idle session (%zu sessions, one block taken each); %zu workers %.1f MB "
            "each\n",
            (after - before) / 1024.0 / static_cast<double>(ids.size()), ids.size(), kids.size(),
            kids.empty() ? 0.0 : workers / 1024.0 / static_cast<double>(kids.size()));
    }
    Vela_End();

    std::vector<double> vela, cli;
    for (int r = 0; r < kRounds; ++r) {
        const double v = CpuSeconds({tool, "speak", "--quiet", "--plain", "--lib", voiceDir, "--voice", kVoiceId, "-i",
                                     textFile, "-o", tmp + "/tool.wav"});
        const double e = CpuSeconds({"espeak-ng", "-v", kEspeakVoice, "-f", textFile, "-w", tmp + "/cli.wav"});
        if (v < 0 || e < 0) {
            fprintf(stderr, "bench_concurrency: vela speak or espeak-ng failed\n");
            return 1;
        }
        // CPU seconds per second of audio, in milliseconds: 0.3 s of CPU for 300 s of audio is 1
        // ms. Dividing by each file's own duration allows for the different rates and lengths.
        vela.push_back(v / WaveSeconds(tmp + "/tool.wav", 16000) * 1000);
        cli.push_back(e / WaveSeconds(tmp + "/cli.wav", 22050) * 1000);
    }
    printf("\nCPU per audio second: vela speak -o %.3f ms, espeak-ng -w %.3f ms, ratio %.3f\n", Median(vela),
           Median(cli), Median(vela) / Median(cli));
    Child c = Spawn({"rm", "-rf", tmp});
    if (c.pid > 0) waitpid(c.pid, nullptr, 0);
    return 0;
}
