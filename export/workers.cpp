#include "export/workers.h"

#include "export/shared_memory.h"
#include "image/output_file.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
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
#include <regex>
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
    std::atomic<int> nextRun; // the next run a child may take
    char errors[mostWorkers + 1][512];
    // Each child's named temporary file, if it has one: what a child
    // killed by SIGKILL leaves, for the parent to remove.
    char temporary[mostWorkers][PATH_MAX];
    bool measure; // sample the children's memory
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

// The columns of the terminal on standard error: its window's, else
// $COLUMNS, else 80.
int terminalColumns()
{
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    const char* columns = std::getenv("COLUMNS");
    const int given = columns != nullptr ? std::atoi(columns) : 0;
    return given > 0 ? given : 80;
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

// Under an address-space limit (ulimit -v) every thread a library starts
// (pango's font threads, the caption bar's loader) takes address space it
// barely uses: a heap of its own, reserved 64 MiB at a time, and a stack
// of the size of the stack's limit (8 MiB). Where a thread cannot be had
// GLib ends the process. So under a limit the threads share the one heap
// and get stacks of 1 MiB, ample for what they do.
void fitThreadsToTheLimit()
{
    if (addressSpaceLimitMegabytes() == 0)
        return;
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0)
        return;
    size_t stack = 0;
    if (pthread_attr_getstacksize(&attributes, &stack) == 0 && stack > (size_t(1) << 20) &&
        pthread_attr_setstacksize(&attributes, size_t(1) << 20) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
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

std::string progressBar(int done, int items, double seconds, const char* unit, int columns)
{
    const double rate = seconds > 0.0 ? done / seconds : 0.0;
    const double left = rate > 0.0 ? (items - done) / rate : 0.0;
    char figures[128];
    std::snprintf(figures, sizeof figures, " %d/%d %s  %.0f/s  %.1f s left", done, items, unit, rate, left);
    // The last column stays free: a line that fills it wraps on some
    // terminals.
    const int room = std::max(0, columns - 1);
    const int figuresWidth = static_cast<int>(std::strlen(figures));
    const int width = std::min(30, room - figuresWidth - 2);
    std::string line;
    if (width >= 5) {
        const int filled = items > 0 ? done * width / items : width;
        line = "[" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(width - filled), '.') + "]" + figures;
    } else {
        // Too narrow for a bar: the figures, as many as fit.
        line = figures + 1;
        if (static_cast<int>(line.size()) > room)
            line.resize(static_cast<size_t>(room));
    }
    return line;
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

namespace {

// What the parent knows of one child.
struct Child {
    pid_t pid = -1;
    bool running = false;
    int output = -1;       // the read end of the child's standard error, or -1
    std::string pending;   // what the child wrote after its last whole line
    std::string reason;    // its first "ambrel: " line (the platform's reason), without that
    std::string lastWords; // the last other line it wrote (a library's own)
};

// The parent's side of a job.
struct Job {
    int items = 0;
    int workers = 0;
    int runs = 0;
    ProgressStyle progress;
    WorkerStats* stats = nullptr;
    int wake[2] = {-1, -1};
    std::vector<Child> children;
    size_t live = 0;
    bool stopped = false; // the children were told to stop
    bool barDrawn = false;
    double lastBar = 0.0;
    std::vector<std::string> passed; // the children's own lines passed on
    Clock::time_point start;
};

const char ownPrefix[] = "ambrel-export: ";
const char platformPrefix[] = "ambrel: ";
// A line longer than this is taken in parts.
const size_t longestLine = 4096;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// `error` with what a child said beside it: "WHAT (WHY; DETAIL)" where
// the error ends in its reason, else "ERROR (DETAIL)".
std::string withDetail(const std::string& error, const std::string& detail)
{
    if (detail.empty())
        return error;
    if (!error.empty() && error.back() == ')')
        return error.substr(0, error.size() - 1) + "; " + detail + ")";
    return error + " (" + detail + ")";
}

// A library's line without what names this run rather than the fault:
// GLib's "(process:N): " before it and the time in "GLib-ERROR **: T: ".
std::string withoutStamps(const std::string& line)
{
    static const std::regex process(R"(^\(process:[0-9]+\): )");
    static const std::regex time(R"(\*\*: [0-9:.]+: )");
    return std::regex_replace(std::regex_replace(line, process, ""), time, "**: ");
}

void clearBar(Job& job)
{
    if (job.barDrawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        job.barDrawn = false;
    }
}

// A line a child wrote on its standard error. Its own (a note for the user)
// is passed on, once; the platform's reason and a library's words (Mesa's
// loader, LLVM, GLib) are kept for the one line that says why the child
// failed, and otherwise go nowhere.
void takeLine(Job& job, Child& child, const std::string& line)
{
    if (startsWith(line, ownPrefix)) {
        if (std::find(job.passed.begin(), job.passed.end(), line) != job.passed.end())
            return;
        job.passed.push_back(line);
        clearBar(job);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    } else if (startsWith(line, platformPrefix)) {
        if (child.reason.empty())
            child.reason = line.substr(std::strlen(platformPrefix));
    } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
        child.lastWords = withoutStamps(line);
    }
}

// Takes what `child` has written so far (all of it once it has ended:
// a pipe keeps what was written into it).
void readOutput(Job& job, Child& child)
{
    if (child.output < 0)
        return;
    char bytes[4096];
    ssize_t n;
    while ((n = read(child.output, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)) {
        if (n < 0)
            continue;
        child.pending.append(bytes, static_cast<size_t>(n));
        for (size_t end; (end = child.pending.find('\n')) != std::string::npos || child.pending.size() > longestLine;) {
            const size_t length = end != std::string::npos ? end : longestLine;
            takeLine(job, child, child.pending.substr(0, length));
            child.pending.erase(0, length + (end != std::string::npos ? 1 : 0));
        }
    }
}

// The last of what `child` wrote, and its standard error closed.
void closeOutput(Job& job, Child& child)
{
    readOutput(job, child);
    if (!child.pending.empty())
        takeLine(job, child, child.pending);
    child.pending.clear();
    if (child.output >= 0)
        close(child.output);
    child.output = -1;
}

// Child `w`'s part of the job: runs taken until none is left or the job
// failed, then `finish`; its error, if any, into the shared record.
[[noreturn]] void runChild(int w, pid_t parent, const Job& job,
                           const std::function<bool(int, int, int, std::string&)>& work,
                           const std::function<void()>& finish)
{
    // A parent that dies (killed, interrupted) takes its children with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);
    ownWorker = w;
    measurementShared = false;
    keepFreedMemory();
    fitThreadsToTheLimit();
    watchTemporaryFiles(noteTemporary);
    std::string childError;
    bool ok = true;
    try {
        for (int run; ok && shared->failed.load() == 0 && (run = shared->nextRun.fetch_add(1)) < job.runs;)
            ok =
                work(run, firstItemOf(run, job.runs, job.items), firstItemOf(run + 1, job.runs, job.items), childError);
        if (finish)
            finish();
    } catch (const std::bad_alloc&) {
        ok = false;
        childError = memoryShortage(job.progress.what, "a rendering process ran out of memory");
    }
    if (!ok)
        setError(childError.empty() ? "a rendering process failed" : childError);
    std::fflush(stdout);
    std::fflush(stderr);
    if (ok) {
        struct rusage usage;
        shared->peakKilobytes[w] = getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
        shared->finished[w].store(true);
        if (job.wake[1] >= 0 && write(job.wake[1], "", 1) < 0) {
            // The parent wakes on its own within 2 ms.
        }
    }
    _exit(ok ? 0 : 1);
}

// The children, forked. Each writes its standard error into a pipe of its
// own, which the parent reads (see takeLine); where no pipe can be had it
// writes the parent's.
void startChildren(Job& job, const std::function<bool(int, int, int, std::string&)>& work,
                   const std::function<void()>& finish)
{
    // A byte from each child whose work is done wakes the parent at once
    // (it also wakes every 2 ms to see to the progress bar and to children
    // that died); without the pipe it only wakes so.
    if (pipe2(job.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        job.wake[0] = job.wake[1] = -1;
    std::fflush(stdout);
    std::fflush(stderr);
    job.start = Clock::now();
    job.children.reserve(static_cast<size_t>(job.workers));
    for (int w = 0; w < job.workers; ++w) {
        int output[2] = {-1, -1};
        if (pipe2(output, O_CLOEXEC) != 0 || fcntl(output[0], F_SETFL, O_NONBLOCK) != 0) {
            for (int& end : output) {
                if (end >= 0)
                    close(end);
                end = -1;
            }
        }
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            if (output[1] >= 0) {
                dup2(output[1], STDERR_FILENO);
                close(output[1]);
                close(output[0]);
            }
            for (const Child& other : job.children) {
                if (other.output >= 0)
                    close(other.output);
            }
            runChild(w, parent, job, work, finish);
        }
        if (output[1] >= 0)
            close(output[1]);
        if (pid < 0) {
            if (output[0] >= 0)
                close(output[0]);
            setError(std::string("cannot start a rendering process: ") + std::strerror(errno));
            break;
        }
        Child child;
        child.pid = pid;
        child.running = true;
        child.output = output[0];
        job.children.push_back(child);
    }
    job.live = job.children.size();
    job.stopped = shared->failed.load() != 0;
}

// Child `i`, if it has ended: done and written, or failed (by its own
// error, which it has set, or by a signal, which is set here with what it
// said last). What it left named is removed.
void seeToChild(Job& job, size_t i)
{
    Child& child = job.children[i];
    if (shared->finished[i].load()) {
        child.running = false;
        --job.live;
        closeOutput(job, child);
        exitingChildren.push_back(child.pid);
        if (job.stats != nullptr)
            job.stats->peakKilobytes.push_back(shared->peakKilobytes[i]);
        return;
    }
    int status = 0;
    struct rusage usage;
    const pid_t pid = wait4(child.pid, &status, WNOHANG, &usage);
    if (pid == 0 || (pid < 0 && errno == EINTR))
        return;
    child.running = false;
    --job.live;
    closeOutput(job, child);
    if (shared->temporary[i][0] != '\0') {
        unlink(shared->temporary[i]);
        shared->temporary[i][0] = '\0';
    }
    if (job.stats != nullptr && pid > 0)
        job.stats->peakKilobytes.push_back(usage.ru_maxrss);
    const bool ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && !job.stopped && shared->failed.load() == 0) {
        const std::string why = pid > 0 && WIFSIGNALED(status) ? signalError(WTERMSIG(status), job.progress.what)
                                                               : "a rendering process failed";
        setError(withDetail(why, child.reason.empty() ? child.lastWords : child.reason));
    }
}

// On the job's first failure, the children still running are stopped.
void stopOnFailure(Job& job)
{
    if (shared->failed.load() == 0 || job.stopped)
        return;
    job.stopped = true;
    for (const Child& child : job.children) {
        if (child.running)
            kill(child.pid, SIGTERM);
    }
}

void showProgress(Job& job)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - job.start).count();
    if (!job.progress.show || job.stopped || seconds <= 0.5 || seconds - job.lastBar < (job.progress.plain ? 1.0 : 0.1))
        return;
    job.lastBar = seconds;
    int done = 0;
    for (int w = 0; w < job.workers; ++w)
        done += shared->done[w].load(std::memory_order_relaxed);
    if (job.progress.plain) {
        printProgressLine(done, job.items, seconds, job.progress.unit);
        return;
    }
    const std::string line = progressBar(done, job.items, seconds, job.progress.unit, terminalColumns());
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    job.barDrawn = true;
}

// Until a child writes, ends its work, or 2 ms pass.
void waitForNews(Job& job)
{
    std::vector<pollfd> ready;
    // Without the pipe (fd -1, which poll passes over) this only waits.
    ready.push_back({job.wake[0], POLLIN, 0});
    for (const Child& child : job.children) {
        if (child.running && child.output >= 0)
            ready.push_back({child.output, POLLIN, 0});
    }
    if (poll(ready.data(), ready.size(), 2) <= 0)
        return;
    char bytes[mostWorkers];
    while (job.wake[0] >= 0 && read(job.wake[0], bytes, sizeof bytes) > 0) {
    }
    for (Child& child : job.children) {
        if (child.running)
            readOutput(job, child);
    }
}

// The job's error: the first, with the platform's reason beside it where
// it is a child's own.
std::string jobError(const Job& job)
{
    const int slot = shared->failed.load(std::memory_order_acquire) - 1;
    const std::string error = shared->errors[slot];
    if (slot < static_cast<int>(job.children.size()))
        return withDetail(error, job.children[static_cast<size_t>(slot)].reason);
    return error;
}

void finishJob(Job& job)
{
    clearBar(job);
    if (job.stats != nullptr) {
        job.stats->seconds = std::chrono::duration<double>(Clock::now() - job.start).count();
        job.stats->proportionalKilobytes.assign(shared->proportionalKilobytes,
                                                shared->proportionalKilobytes + job.children.size());
    }
    for (Child& child : job.children)
        closeOutput(job, child);
    for (int end : job.wake) {
        if (end >= 0)
            close(end);
    }
}

} // namespace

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

    Job job;
    job.items = items;
    job.workers = workers;
    job.runs = runs;
    job.progress = progress;
    job.stats = stats;
    if (stats != nullptr)
        stats->peakKilobytes.clear();
    reapFinishedWorkers();
    startChildren(job, work, finish);
    while (job.live > 0) {
        for (size_t i = 0; i < job.children.size(); ++i) {
            if (job.children[i].running)
                seeToChild(job, i);
        }
        stopOnFailure(job);
        if (job.live == 0)
            break;
        showProgress(job);
        waitForNews(job);
    }
    finishJob(job);

    const bool ok = shared->failed.load() == 0;
    if (!ok)
        error = jobError(job);
    shared->~Shared();
    memory.release();
    shared = nullptr;
    return ok;
}
