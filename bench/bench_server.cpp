// vela-server against the library in local mode, and under concurrent load.
//   1. a 10,000-character text pulled whole, local (in this process) and
//      remote (through a fresh vela-server with one worker): median of 5;
//   2. sessions per second and time to first block (Vela_SessionStart to
//      the first block in hand) with 1, 8 and 64 concurrent clients, each
//      running short sessions back to back, against --workers 1 and 2 in
//      both accept modes; failed sessions counted; "cores busy" is the
//      processor time of server and clients together over the run's time.
//      The same load on the library in local mode in this process ("local")
//      shows what the engine itself allows.
// Run by hand: build/bench/bench_server build/tools/vela-server/vela-server build/share/vela [seconds]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vela/vela.h>

// Times pull sessions through the Vela API, where the argument of Vela_Init picks the engine: a
// voice directory runs it in this process, a server address sends the same calls to a spawned
// vela-server. RunSession is the unit of measurement; WholeTextMs repeats it on one long text and
// RunLoad runs it from many threads until a deadline. Library state is process-wide, so main ends
// one mode with Vela_End before it starts the next. Server runs follow a fixed order: read
// processor time, start, init, warm up, load, end, stop, read again.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char *kShort = "Hello, this is line one. Your call is important to us, please hold.";

std::string LongText() {
    const std::string sentence = "The quick brown fox jumps over the lazy dog while the band plays on. ";
    std::string t;
    while (t.size() + sentence.size() <= 10000) t += sentence;
    // The loop stops before a sentence would pass 10,000, and spaces fill the rest: 144 sentences
    // of 69 characters make 9,936, so 64 spaces are added.
    t.resize(10000, ' ');
    return t;
}

struct Server {
    pid_t pid = -1;
    std::string address;
};

// Starts the server on port 0, so the system picks a free port and the real address has to be read
// back from the log. Returns only once the log shows the listening line and at least one ready
// line per worker, so engine start-up stays out of the timed load.
Server StartServer(const char *binary, const char *voices, int workers, const char *accept) {
    char logTemplate[] = "/tmp/vela-bench-server-XXXXXX";
    const int fd = mkstemp(logTemplate);
    // Only the unique name is needed; the server is given the path, not this descriptor.
    close(fd);
    const std::string log = logTemplate;
    const std::string w = std::to_string(workers);
    const char *argv[] = {binary,     "--listen", "127.0.0.1:0",       "--lib", voices,  "--workers", w.c_str(),
                          "--accept", accept,     "--max-connections", "256",   "--log", log.c_str(), nullptr};
    Server s;
    if (posix_spawn(&s.pid, binary, nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return s;
    // The whole log is read afresh on each pass, as both kinds of line may arrive in any order.
    // With 5 ms sleeps, 2000 passes give up after about 10 seconds.
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        const std::string l = text.str();
        size_t ready = 0;
        for (size_t at = l.find(": ready,"); at != std::string::npos; at = l.find(": ready,", at + 1)) ++ready;
        const size_t at = l.find("listening on ");
        if (at != std::string::npos && ready >= static_cast<size_t>(workers)) {
            // "listening on " is 13 characters long and the address runs to the next comma: with
            // the phrase at 20 and the comma at 47, 47 - 20 - 13 takes 14 characters.
            s.address = l.substr(at + 13, l.find(',', at) - at - 13);
            if (!getenv("BENCH_KEEP_LOG")) unlink(log.c_str());
            return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fprintf(stderr, "vela-server did not start\n");
    exit(1);
}

void StopServer(Server &s) {
    kill(s.pid, SIGTERM);
    // Reaping does more than avoid a zombie: the child's processor time enters RUSAGE_CHILDREN
    // only after this wait, so CpuSeconds must be read after StopServer.
    waitpid(s.pid, nullptr, 0);
}

VelaConfig Settings() {
    VelaConfig c;
    Vela_Get(&c);
    c.nCodePage = VELA_CP_UTF8;
    return c;
}

struct SessionTime {
    int32_t result = -1;
    double firstMs = 0;
    double totalMs = 0;
};

// Pulls one session to its end. A result of ERR_NONE means that the start and every pull
// succeeded; otherwise it holds the code that ended the session. firstMs stays 0 if no pull
// returned bytes.
SessionTime RunSession(const char *text, const VelaConfig &config) {
    SessionTime t;
    const Clock::time_point start = Clock::now();
    uint32_t id = 0;
    int32_t bits, rate;
    int32_t rc = Vela_SessionStart(text, &id, FORMAT_DEFAULT, &config, PLAYMODE_PULL, &bits, &rate);
    bool first = true;
    int buf = 0;
    while (rc == ERR_NONE) {
        void *data;
        uint32_t len = 0;
        // The buffer index alternates 1, 0, 1, 0 from one pull to the next.
        rc = Vela_SessionGetData(id, buf ^= 1, &data, &len, 0, nullptr, nullptr);
        if (first && len) {
            t.firstMs = Ms(Clock::now() - start);
            first = false;
        }
        // ERR_MORETEXT means another block follows, so it is turned back into ERR_NONE to keep the
        // loop going. Any other code, the final ERR_NONE included, leaves the loop and becomes the
        // result.
        if (rc == ERR_MORETEXT)
            rc = ERR_NONE;
        else
            break;
    }
    if (id) Vela_SessionStop(id);
    t.totalMs = Ms(Clock::now() - start);
    t.result = rc;
    return t;
}

// Measures whichever mode the last Vela_Init chose. One failed run ends the program, so the median
// covers five complete runs.
double WholeTextMs(const std::string &text) {
    std::vector<double> runs;
    const VelaConfig config = Settings();
    for (int i = 0; i < 5; ++i) {
        const SessionTime t = RunSession(text.c_str(), config);
        if (t.result != ERR_NONE) {
            fprintf(stderr, "whole text failed: %d\n", t.result);
            exit(1);
        }
        runs.push_back(t.totalMs);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Processor time of this process and of its reaped children (the servers
// and their workers), in seconds.
double CpuSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Load {
    double seconds = 0;
    int sessions = 0;
    int failed = 0;
    double perSecond = 0;
    double firstMedian = 0, firstP95 = 0;
};

// Each client starts its next session as soon as the last one ends. The deadline is checked only
// between sessions, so a session begun just before it still finishes and counts.
Load RunLoad(int clients, double seconds) {
    std::mutex m;
    std::vector<double> firsts;
    std::atomic<int> sessions{0}, failed{0};
    const VelaConfig config = Settings();
    const Clock::time_point start = Clock::now();
    const Clock::time_point until =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            // Times are gathered per thread and merged once at the end, so clients don't contend
            // for the lock during the load.
            std::vector<double> mine;
            while (Clock::now() < until) {
                const SessionTime t = RunSession(kShort, config);
                if (t.result != ERR_NONE) {
                    ++failed;
                    continue;
                }
                ++sessions;
                mine.push_back(t.firstMs);
            }
            std::lock_guard<std::mutex> g(m);
            firsts.insert(firsts.end(), mine.begin(), mine.end());
        });
    for (auto &t : threads) t.join();
    // Taken after the joins, so the rate covers the overrun too: 840 sessions in a 4.0 s run that
    // ends at 4.2 s give 200 per second.
    const double elapsed = Ms(Clock::now() - start) / 1000.0;
    Load l;
    l.seconds = elapsed;
    l.sessions = sessions;
    l.failed = failed;
    l.perSecond = sessions / elapsed;
    std::sort(firsts.begin(), firsts.end());
    if (!firsts.empty()) {
        l.firstMedian = firsts[firsts.size() / 2];
        // With 200 sorted times this picks index 190; with a single one, index 0.
        l.firstP95 = firsts[std::min(firsts.size() - 1, firsts.size() * 95 / 100)];
    }
    return l;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_server VELA_SERVER VOICE_DIR [seconds per load run]\n");
        return 2;
    }
    const char *binary = argv[1];
    const char *voices = argv[2];
    const double seconds = argc > 3 ? atof(argv[3]) : 4.0;
    // Without this, writing to a connection the server has closed would kill the benchmark instead
    // of returning an error. Spawned servers inherit the ignored signal.
    signal(SIGPIPE, SIG_IGN);

    const std::string text = LongText();
    if (Vela_Init(voices) != ERR_NONE) return 1;
    RunSession(kShort, Settings());  // the engine started
    const double local = WholeTextMs(text);
    // The same load on the library in this process, for comparison.
    Load inProcess[3];
    double inProcessBusy[3];
    for (int k = 0; k < 3; ++k) {
        const double before = CpuSeconds();
        inProcess[k] = RunLoad(k == 0 ? 1 : k == 1 ? 8 : 64, seconds);
        // Processor seconds over wall seconds give the average number of cores in use: 6 s of
        // processor time in a 4 s run is 1.5.
        inProcessBusy[k] = (CpuSeconds() - before) / inProcess[k].seconds;
    }
    Vela_End();
    Server one = StartServer(binary, voices, 1, "handoff");
    if (Vela_Init(one.address.c_str()) != ERR_NONE) return 1;
    // An untimed session first, as in local mode, keeps first-use costs out of the median.
    RunSession(kShort, Settings());
    const double remote = WholeTextMs(text);
    Vela_End();
    StopServer(one);
    printf("10,000-character text: local %.1f ms, remote %.1f ms, remote/local %.3f\n", local, remote, remote / local);

    printf("\n%-8s %-8s %8s %10s %8s %7s %13s %10s %11s %12s\n", "workers", "accept", "clients", "sessions/s",
           "sessions", "failed", "first median", "first p95", "cores busy", "cpu/session");
    for (int k = 0; k < 3; ++k)
        printf("%-8s %-8s %8d %10.1f %8d %7d %10.1f ms %7.1f ms %11.2f %9.2f ms\n", "local", "-",
               k == 0   ? 1
               : k == 1 ? 8
                        : 64,
               inProcess[k].perSecond, inProcess[k].sessions, inProcess[k].failed, inProcess[k].firstMedian,
               inProcess[k].firstP95, inProcessBusy[k], 1000.0 * inProcessBusy[k] / inProcess[k].perSecond);
    // One-worker rates by client count (1, 8, 64). Worker count 1 runs before 2 within each accept
    // mode and overwrites these, so the ratio compares runs of the same mode.
    double base[3] = {0, 0, 0};
    for (const char *accept : {"handoff", "shared"})
        for (int workers : {1, 2}) {
            int k = 0;
            for (int clients : {1, 8, 64}) {
                // A fresh server per run, so that its processor time (the
                // children's, once it is reaped) is this run's.
                const double before = CpuSeconds();
                Server s = StartServer(binary, voices, workers, accept);
                if (Vela_Init(s.address.c_str()) != ERR_NONE) return 1;
                RunSession(kShort, Settings());
                const Load l = RunLoad(clients, seconds);
                Vela_End();
                StopServer(s);
                // The processor time spans server start, warm-up and shutdown as well as the load,
                // while the divisor is the load's wall time alone.
                const double busy = (CpuSeconds() - before) / l.seconds;
                if (workers == 1) base[k] = l.perSecond;
                // The last column is processor milliseconds per session: 1.5 cores busy at 300
                // sessions per second is 5 ms.
                printf("%-8d %-8s %8d %10.1f %8d %7d %10.1f ms %7.1f ms %11.2f %9.2f ms", workers, accept, clients,
                       l.perSecond, l.sessions, l.failed, l.firstMedian, l.firstP95, busy, 1000.0 * busy / l.perSecond);
                if (workers == 2 && base[k] > 0) printf("   %.2fx of 1 worker", l.perSecond / base[k]);
                printf("\n");
                fflush(stdout);
                ++k;
            }
        }
    return 0;
}
