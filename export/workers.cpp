#include "export/workers.h"

#include "export/shared_memory.h"
#include "image/output_file.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Shared by the parent and its children (an anonymous shared mapping).
struct Shared {
    std::atomic<int> done[mostWorkers];
    // 0, or 1 + the slot in `errors` of the job's error: the first written.
    // Each writes its reason into its own slot (a child's is its number,
    // the parent's the last) before it marks the job failed, so that a
    // process stopped at any moment leaves the job either not failed or
    // failed with its reason.
    std::atomic<int> failed;
    std::atomic<int> nextRun;           // the next run a child may take
    char errors[mostWorkers + 1][512];
    // Each child's named temporary file, if it has one: what a child
    // killed by SIGKILL leaves, for the parent to remove.
    char temporary[mostWorkers][PATH_MAX];
    bool measure;                       // sample the children's memory
    // Set by a child whose work is done and written, as its last act
    // before it exits, with its peak resident set.
    std::atomic<bool> finished[mostWorkers];
    long peakKilobytes[mostWorkers];
    long proportionalKilobytes[mostWorkers];
    // A measurement every child needs whole (shareMeasurement): the next
    // sample a child may take, how many have their result, and each
    // sample's state (none yet, being written, written) and result.
    int children;
    std::atomic<int> nextSample;
    std::atomic<int> samplesDone;
    std::atomic<unsigned char> sampleState[mostSharedSamples];
    unsigned char results[mostSharedSamples][mostResultBytes];
};

const unsigned char sampleOpen = 0;
const unsigned char sampleWriting = 1;
const unsigned char sampleWritten = 2;

Shared* shared = nullptr;
int ownWorker = -1;
bool measurementShared = false; // this child took part in this job's measurement

// Children whose work was done and that were not waited for: a process
// that ends takes some milliseconds to give its memory back (Mesa's and
// LLVM's, about 90 MB), which the job need not wait for.
std::vector<pid_t> exitingChildren;

void noteTemporary(const char* path)
{
    char* slot = shared->temporary[ownWorker];
    if (path == nullptr || std::strlen(path) >= PATH_MAX) {
        slot[0] = '\0';
        return;
    }
    std::memcpy(slot, path, std::strlen(path) + 1);
}

using Clock = std::chrono::steady_clock;

void drawBar(int done, int items, double seconds, const char* unit)
{
    const int width = 30;
    const int filled = items > 0 ? done * width / items : width;
    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    const double rate = seconds > 0.0 ? done / seconds : 0.0;
    const double left = rate > 0.0 ? (items - done) / rate : 0.0;
    std::fprintf(stderr, "\r[%s] %d/%d %s  %.0f/s  %.1f s left \033[K", bar, done, items, unit, rate, left);
    std::fflush(stderr);
}

// The same as a line of its own, for a terminal without control codes.
void printProgressLine(int done, int items, double seconds, const char* unit)
{
    const double rate = seconds > 0.0 ? done / seconds : 0.0;
    const double left = rate > 0.0 ? (items - done) / rate : 0.0;
    std::fprintf(stderr, "ambrel-export: %d/%d %s, %.1f s left\n", done, items, unit, left);
    std::fflush(stderr);
}

void setError(const std::string& text)
{
    if (shared->failed.load() != 0)
        return;
    const int slot = ownWorker >= 0 ? ownWorker : mostWorkers;
    std::snprintf(shared->errors[slot], sizeof shared->errors[slot], "%s", text.c_str());
    int expected = 0;
    shared->failed.compare_exchange_strong(expected, slot + 1, std::memory_order_release);
}

// Why a child ended by `signal` failed. Under an address-space limit a
// crash is what a failed allocation inside a library ends in; SIGKILL is
// what the system's out-of-memory killer sends.
std::string signalError(int signal, const std::string& what)
{
    const long limit = addressSpaceLimitMegabytes();
    // Under such a limit these are how a process ends that could not get
    // memory or a thread: a crash in a library that did not check, an
    // abort on a failed allocation, and GLib's g_error (pango's font
    // threads), which stops on a breakpoint trap.
    if (limit > 0 && (signal == SIGSEGV || signal == SIGABRT || signal == SIGBUS || signal == SIGTRAP))
        return memoryShortage(what, "a rendering process was ended by signal " + std::string(strsignal(signal)) +
                                        " under the address-space limit of " + std::to_string(limit) + " MiB");
    if (signal == SIGKILL)
        return "a rendering process was killed (SIGKILL; the system's out-of-memory killer ends processes so)";
    return std::string("a rendering process was ended by signal ") + strsignal(signal);
}

// "Pss:" of /proc/self/smaps_rollup, or 0.
long proportionalSetKilobytes()
{
    FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
    if (file == nullptr)
        return 0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "Pss: %ld kB", &kilobytes) == 1)
            break;
    }
    std::fclose(file);
    return kilobytes;
}

// A rendering process frees and allocates the same large buffers every
// frame (Mesa's among them). By default the allocator hands them back to
// the system and takes them again, and every page of each is faulted in
// anew: several processes doing so at once contend in the kernel (the
// whole lesson as a GIF in 8 processes: 0.9 s of system time, against 0.4
// with the memory kept; 240,000 page faults against 80,000). A process
// ends after its job, so what it keeps is kept only that long.
void keepFreedMemory()
{
    // Allocations below 32 MiB (the most the allocator takes) from the
    // heap, not mappings of their own; and no heap handed back below
    // 256 MiB free at its top.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

} // namespace

ProgressStyle progressStyle(bool quiet, const char* unit)
{
    ProgressStyle style;
    style.show = !quiet && isatty(STDERR_FILENO);
    const char* term = std::getenv("TERM");
    style.plain = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    style.unit = unit;
    return style;
}

std::string memoryShortage(const std::string& what, const std::string& why)
{
    return "not enough memory for " + what + " (" + why + ")";
}

long addressSpaceLimitMegabytes()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return std::max(1L, static_cast<long>(limit.rlim_cur >> 20));
}

bool addressSpaceLeftFor(size_t bytes)
{
    if (addressSpaceLimitMegabytes() == 0)
        return true;
    // A reservation counts against the limit as the real thing would.
    void* probe = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, bytes);
    return true;
}

int availableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

int firstItemOf(int run, int runs, int items)
{
    // Run j weighs runs + 2 - j: the first runs are the longest and the
    // last few short, so the processes that take them end about together.
    auto weightBefore = [runs](long long k) { return k * (runs + 2) - k * (k - 1) / 2; };
    return static_cast<int>(items * weightBefore(run) / weightBefore(runs));
}

void reapFinishedWorkers()
{
    for (pid_t pid : exitingChildren) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    exitingChildren.clear();
}

int workerNumber()
{
    return shared != nullptr && ownWorker >= 0 ? ownWorker : 0;
}

int workerTotal()
{
    return shared != nullptr && ownWorker >= 0 ? shared->children : 1;
}

bool jobFailed()
{
    return shared != nullptr && ownWorker >= 0 && shared->failed.load() != 0;
}

bool shareMeasurement(int samples, size_t resultBytes, const std::function<bool(int, void*)>& measure,
                      std::vector<std::vector<unsigned char>>& results)
{
    results.clear();
    if (shared == nullptr || ownWorker < 0 || measurementShared || resultBytes > mostResultBytes || samples < 0 ||
        samples > mostSharedSamples)
        return false;
    measurementShared = true;
    unsigned char result[mostResultBytes];
    // Measures `sample` and keeps its result, unless another child's came first.
    auto measureOne = [&](int sample) {
        std::memset(result, 0, resultBytes);
        if (!measure(sample, result))
            return false;
        unsigned char open = sampleOpen;
        if (shared->sampleState[sample].compare_exchange_strong(open, sampleWriting)) {
            std::memcpy(shared->results[sample], result, resultBytes);
            shared->sampleState[sample].store(sampleWritten, std::memory_order_release);
            shared->samplesDone.fetch_add(1, std::memory_order_release);
        }
        return true;
    };
    bool measured = false;
    for (int sample; (sample = shared->nextSample.fetch_add(1)) < samples;) {
        if (shared->failed.load() != 0 || !measureOne(sample))
            return false;
        measured = true;
    }
    // Every sample is taken. A child that has measured one (its renderer
    // ready for more) takes on again those others are still on, from a
    // place of its own so that two take different ones; one that has not
    // (it came late) waits. A failed job (a child that could not open its
    // renderer, or died) ends it.
    int from = samples > 0 ? ownWorker * samples / shared->children : 0;
    while (shared->samplesDone.load(std::memory_order_acquire) < samples) {
        if (shared->failed.load() != 0)
            return false;
        int open = -1;
        for (int k = 0; measured && open < 0 && k < samples; ++k) {
            const int sample = (from + k) % samples;
            if (shared->sampleState[sample].load() == sampleOpen)
                open = sample;
        }
        if (open < 0) {
            usleep(100);
            continue;
        }
        from = open + 1;
        if (!measureOne(open))
            return false;
    }
    for (int sample = 0; sample < samples; ++sample)
        results.emplace_back(shared->results[sample], shared->results[sample] + resultBytes);
    return true;
}

void noteItemDone()
{
    if (shared == nullptr || ownWorker < 0)
        return;
    const int done = shared->done[ownWorker].fetch_add(1, std::memory_order_relaxed) + 1;
    // Now and then, for the figures: while the renderer is open.
    if (shared->measure && done % 32 == 1)
        shared->proportionalKilobytes[ownWorker] =
            std::max(shared->proportionalKilobytes[ownWorker], proportionalSetKilobytes());
}

bool runWorkers(int items, int workers, int runs, const std::function<bool(int, int, int, std::string&)>& work,
                const ProgressStyle& progress, std::string& error, WorkerStats* stats,
                const std::function<void()>& finish)
{
    runs = std::clamp(runs, 1, std::max(1, items));
    workers = std::clamp(workers, 1, std::min(mostWorkers, runs));
    SharedMemory memory;
    if (!memory.map(sizeof(Shared), error))
        return false;
    shared = new (memory.data()) Shared();
    shared->measure = stats != nullptr;
    shared->children = workers;

    // A byte from each child whose work is done wakes the parent at once
    // (it also wakes every 2 ms to see to the progress bar and to children
    // that died); without the pipe it only wakes so.
    int wake[2] = {-1, -1};
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;

    reapFinishedWorkers();
    std::fflush(stdout);
    std::fflush(stderr);
    const Clock::time_point start = Clock::now();
    std::vector<pid_t> children;
    for (int w = 0; w < workers; ++w) {
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // A parent that dies (killed, interrupted) takes its children
            // with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            ownWorker = w;
            measurementShared = false;
            keepFreedMemory();
            watchTemporaryFiles(noteTemporary);
            std::string childError;
            bool ok = true;
            try {
                for (int run; ok && shared->failed.load() == 0 && (run = shared->nextRun.fetch_add(1)) < runs;)
                    ok = work(run, firstItemOf(run, runs, items), firstItemOf(run + 1, runs, items), childError);
                if (finish)
                    finish();
            } catch (const std::bad_alloc&) {
                ok = false;
                childError = memoryShortage(progress.what, "a rendering process ran out of memory");
            }
            if (!ok)
                setError(childError.empty() ? "a rendering process failed" : childError);
            std::fflush(stdout);
            std::fflush(stderr);
            if (ok) {
                struct rusage usage;
                shared->peakKilobytes[w] = getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
                shared->finished[w].store(true);
                if (wake[1] >= 0 && write(wake[1], "", 1) < 0) {
                    // The parent wakes on its own within 2 ms.
                }
            }
            _exit(ok ? 0 : 1);
        }
        if (pid < 0) {
            setError(std::string("cannot start a rendering process: ") + std::strerror(errno));
            break;
        }
        children.push_back(pid);
    }

    std::vector<bool> running(children.size(), true);
    size_t live = children.size();
    bool stopped = shared->failed.load() != 0;
    bool barDrawn = false;
    double lastBar = 0.0;
    if (stats != nullptr)
        stats->peakKilobytes.clear();
    while (live > 0) {
        for (size_t i = 0; i < children.size(); ++i) {
            if (!running[i])
                continue;
            if (shared->finished[i].load()) {
                running[i] = false;
                --live;
                exitingChildren.push_back(children[i]);
                if (stats != nullptr)
                    stats->peakKilobytes.push_back(shared->peakKilobytes[i]);
                continue;
            }
            int status = 0;
            struct rusage usage;
            const pid_t pid = wait4(children[i], &status, WNOHANG, &usage);
            if (pid == 0 || (pid < 0 && errno == EINTR))
                continue;
            running[i] = false;
            --live;
            if (shared->temporary[i][0] != '\0') {
                unlink(shared->temporary[i]);
                shared->temporary[i][0] = '\0';
            }
            if (stats != nullptr && pid > 0)
                stats->peakKilobytes.push_back(usage.ru_maxrss);
            const bool ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok && !stopped)
                setError(pid > 0 && WIFSIGNALED(status) ? signalError(WTERMSIG(status), progress.what)
                                                        : "a rendering process failed");
        }
        if (shared->failed.load() != 0 && !stopped) {
            stopped = true;
            for (size_t i = 0; i < children.size(); ++i) {
                if (running[i])
                    kill(children[i], SIGTERM);
            }
        }
        if (live == 0)
            break;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (progress.show && !stopped && seconds > 0.5 && seconds - lastBar >= (progress.plain ? 1.0 : 0.1)) {
            lastBar = seconds;
            int done = 0;
            for (int w = 0; w < workers; ++w)
                done += shared->done[w].load(std::memory_order_relaxed);
            if (progress.plain) {
                printProgressLine(done, items, seconds, progress.unit);
            } else {
                drawBar(done, items, seconds, progress.unit);
                barDrawn = true;
            }
        }
        // Without the pipe (fd -1, which poll passes over) this only waits.
        struct pollfd ready = {wake[0], POLLIN, 0};
        if (poll(&ready, 1, 2) > 0) {
            char bytes[mostWorkers];
            while (read(wake[0], bytes, sizeof bytes) > 0) {
            }
        }
    }
    if (barDrawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    if (stats != nullptr) {
        stats->seconds = std::chrono::duration<double>(Clock::now() - start).count();
        stats->proportionalKilobytes.assign(shared->proportionalKilobytes,
                                            shared->proportionalKilobytes + children.size());
    }

    bool ok = shared->failed.load() == 0;
    if (!ok)
        error = shared->errors[shared->failed.load(std::memory_order_acquire) - 1];
    for (int end : wake) {
        if (end >= 0)
            close(end);
    }
    shared->~Shared();
    memory.release();
    shared = nullptr;
    return ok;
}
