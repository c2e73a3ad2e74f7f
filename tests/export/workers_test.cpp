// The rendering processes' shared measurement: the children take the
// samples between them, every sample gets its result and every child gets
// them all; a child slow at a sample holds up no other; a child that fails
// ends the wait of the others.
#include "export/export_jobs.h"
#include "export/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A sample's result: which sample it is, and a value that only that
// sample gives.
struct Result {
    int sample;
    int square;
};

bool measureSample(int sample, void* memory)
{
    const Result result = {sample, sample * sample + 1};
    std::memcpy(memory, &result, sizeof result);
    return true;
}

// The results of a shared measurement of `samples` samples, checked in the
// child: false with what was wrong.
bool checkResults(const std::vector<std::vector<unsigned char>>& results, int samples, std::string& error)
{
    const std::string who = "child " + std::to_string(workerNumber()) + ": ";
    if (static_cast<int>(results.size()) != samples) {
        error = who + std::to_string(results.size()) + " results of " + std::to_string(samples);
        return false;
    }
    for (int i = 0; i < samples; ++i) {
        Result result;
        std::memcpy(&result, results[static_cast<size_t>(i)].data(), sizeof result);
        if (results[static_cast<size_t>(i)].size() != sizeof result || result.sample != i ||
            result.square != i * i + 1) {
            error = who + "result " + std::to_string(i) + " is not that sample's";
            return false;
        }
    }
    return true;
}

// The shared measurement of `samples` samples, checked in the child.
bool measureAndCheck(int samples, int workers, std::string& error)
{
    const std::string who = "child " + std::to_string(workerNumber()) + ": ";
    std::vector<std::vector<unsigned char>> results;
    if (!shareMeasurement(samples, sizeof(Result), measureSample, results)) {
        error = who + "the measurement failed";
        return false;
    }
    if (workerTotal() != workers) {
        error = who + "one of " + std::to_string(workerTotal()) + " children, not of " + std::to_string(workers);
        return false;
    }
    if (!checkResults(results, samples, error))
        return false;
    // A second measurement in the same job is refused: the caller measures alone.
    if (shareMeasurement(samples, sizeof(Result), measureSample, results) || !results.empty()) {
        error = who + "a second measurement was shared";
        return false;
    }
    return true;
}

TEST(SharedMeasurement, EverySampleHasItsResultInEveryChild)
{
    struct Case {
        int workers, samples;
    };
    for (const Case& c : {Case{1, 40}, Case{2, 1}, Case{7, 0}, Case{7, 3}, Case{7, 64}, Case{3, mostSharedSamples}}) {
        SCOPED_TRACE(std::to_string(c.workers) + " children, " + std::to_string(c.samples) + " samples");
        std::string error;
        bool measured = false; // in each child: its first run measures
        EXPECT_TRUE(runWorkers(
            c.workers * 3, c.workers, c.workers * 3,
            [&](int, int, int, std::string& workError) {
                if (measured)
                    return true;
                measured = true;
                return measureAndCheck(c.samples, c.workers, workError);
            },
            ProgressStyle(), error))
            << error;
        reapFinishedWorkers();
    }
}

// Child 0 stops at the first sample it takes (as a renderer does at its
// first picture, compiling its shaders) until another child has all the
// results: the others measure that sample again rather than wait for it.
// A measurement that waited for it would hold child 0 there until its
// guard of half a minute ran out, and fail.
TEST(SharedMeasurement, AChildSlowAtASampleHoldsUpNoOther)
{
    struct Signals {
        std::atomic<bool> holding;   // child 0 is at its sample
        std::atomic<int> othersDone; // children but 0 with every result
    };
    void* memory = mmap(nullptr, sizeof(Signals), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Signals* signals = new (memory) Signals();
    const int workers = 4;
    const int samples = 200;
    std::string error;
    bool measured = false;
    EXPECT_TRUE(runWorkers(
        workers, workers, workers,
        [&](int, int, int, std::string& workError) {
            if (measured)
                return true;
            measured = true;
            bool first = true;
            bool released = false; // child 0: by another child's end, not by the guard
            std::vector<std::vector<unsigned char>> results;
            const bool whole = shareMeasurement(
                samples, sizeof(Result),
                [&](int sample, void* result) {
                    if (workerNumber() == 0 && first) {
                        signals->holding.store(true);
                        for (int i = 0; i < 300000 && signals->othersDone.load() == 0; ++i)
                            usleep(100);
                        released = signals->othersDone.load() > 0;
                    } else if (first) {
                        // The others begin once child 0 holds a sample.
                        for (int i = 0; i < 300000 && !signals->holding.load(); ++i)
                            usleep(100);
                    }
                    first = false;
                    return measureSample(sample, result);
                },
                results);
            if (workerNumber() != 0 && whole)
                signals->othersDone.fetch_add(1);
            if (!whole) {
                workError = "child " + std::to_string(workerNumber()) + ": the measurement failed";
                return false;
            }
            if (workerNumber() == 0 && !released) {
                workError = "the other children waited for the sample child 0 held";
                return false;
            }
            return checkResults(results, samples, workError);
        },
        ProgressStyle(), error))
        << error;
    reapFinishedWorkers();
    munmap(memory, sizeof(Signals));
}

// Child 2 fails on the first sample it takes (each takes a millisecond, so
// that every child takes some), or dies holding it: the others stop, and
// the job fails with the first error.
TEST(SharedMeasurement, AFailureEndsTheWaitOfTheOthers)
{
    struct Case {
        const char* name;
        bool dies;
        const char* error;
    };
    for (const Case& c : {Case{"a sample that failed", false, "child 2 failed"},
                          Case{"a child that died", true, "a rendering process failed"}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        bool measured = false; // in each child: its first run measures
        const bool ok = runWorkers(
            4, 4, 8,
            [&](int, int, int, std::string& workError) {
                if (measured)
                    return true;
                measured = true;
                std::vector<std::vector<unsigned char>> results;
                const bool whole = shareMeasurement(
                    400, sizeof(Result),
                    [&](int sample, void* result) {
                        if (workerNumber() == 2) {
                            if (c.dies)
                                _exit(3);
                            workError = "child 2 failed";
                            return false;
                        }
                        usleep(1000);
                        return measureSample(sample, result);
                    },
                    results);
                if (!whole && workError.empty())
                    workError = "stopped";
                return whole;
            },
            ProgressStyle(), error);
        reapFinishedWorkers();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
    }
}

TEST(SharedMeasurement, IsNotSharedOutsideAJobNorPastItsLimits)
{
    std::vector<std::vector<unsigned char>> results;
    EXPECT_EQ(workerNumber(), 0);
    EXPECT_EQ(workerTotal(), 1);
    EXPECT_FALSE(jobFailed());
    EXPECT_FALSE(shareMeasurement(3, sizeof(Result), measureSample, results));
    struct Case {
        const char* name;
        int samples;
        size_t resultBytes;
    };
    for (const Case& c : {Case{"a result too large", 3, mostResultBytes + 1},
                          Case{"too many samples", mostSharedSamples + 1, sizeof(Result)}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_TRUE(runWorkers(
            1, 1, 1,
            [&](int, int, int, std::string& workError) {
                std::vector<std::vector<unsigned char>> got;
                if (shareMeasurement(c.samples, c.resultBytes, measureSample, got) || !got.empty()) {
                    workError = std::string("shared: ") + c.name;
                    return false;
                }
                return true;
            },
            ProgressStyle(), error))
            << error;
        reapFinishedWorkers();
    }
}

// What the children write on their standard error: their own lines are
// passed on once each; the platform's reason ("ambrel: ") goes beside the
// error of the child that failed, a library's words beside a child that
// died; all else goes nowhere.
TEST(ChildOutput, GoesIntoTheOneLineOrNowhere)
{
    struct Case {
        const char* name;
        // What child 1 writes on its standard error, and how it ends: 0
        // its work done, 1 failed with "child 1 failed", else killed by
        // that signal.
        const char* writes;
        int end;
        const char* error; // empty: the job succeeds
        const char* passedOn;
    };
    const Case cases[] = {
        {"a platform reason and Mesa's words, then a failure",
         "libEGL warning: MESA-LOADER: failed to open swrast\n\nambrel: eglInitialize failed: EGL_NOT_INITIALIZED\n", 1,
         "child 1 failed (eglInitialize failed: EGL_NOT_INITIALIZED)", ""},
        {"a library's words, then a crash", "warming up\nLLVM ERROR: Unable to allocate section memory!\n", SIGABRT,
         "a rendering process was ended by signal Aborted (LLVM ERROR: Unable to allocate section memory!)", ""},
        {"a note of its own and chatter, then success", "ambrel-export: note: as large as GL allows\nchatter\n", 0, "",
         "ambrel-export: note: as large as GL allows\n"},
        {"GLib's error, then its trap",
         "\n(process:123): GLib-ERROR **: 00:58:16.979: creating thread '[pango] FcInit': Error creating thread\n",
         SIGTRAP,
         "a rendering process was ended by signal Trace/breakpoint trap (GLib-ERROR **: creating thread '[pango] "
         "FcInit': Error creating thread)",
         ""},
        {"a line with no end", "ambrel: the last words", 1, "child 1 failed (the last words)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        testing::internal::CaptureStderr();
        const bool ok = runWorkers(
            4, 4, 4,
            [&](int run, int, int, std::string& workError) {
                // Every child notes the same: it is passed on once.
                if (std::strncmp(c.writes, "ambrel-export: ", 15) == 0)
                    std::fputs(c.writes, stderr);
                if (run != 1)
                    return true;
                std::fputs(c.writes, stderr);
                std::fflush(stderr);
                if (c.end > 1)
                    raise(c.end);
                if (c.end == 1)
                    workError = "child 1 failed";
                return c.end == 0;
            },
            ProgressStyle(), error);
        const std::string passed = testing::internal::GetCapturedStderr();
        reapFinishedWorkers();
        EXPECT_EQ(ok, *c.error == '\0');
        EXPECT_EQ(error, *c.error == '\0' ? std::string() : std::string(c.error));
        EXPECT_EQ(passed, c.passedOn);
    }
}

// The bar fits the terminal's width: shorter on a narrow one, the figures
// alone (cut to fit) where no bar would.
TEST(ProgressBar, NeverWrapsAndShowsTheBarWhereThereIsRoom)
{
    struct Case {
        int columns;
        const char* line;
    };
    const Case cases[] = {
        {200, "[###############...............] 50/100 frames  25/s  2.0 s left"},
        {60, "[############.............] 50/100 frames  25/s  2.0 s left"},
        {40, "[##...] 50/100 frames  25/s  2.0 s left"},
        {38, "50/100 frames  25/s  2.0 s left"},
        {20, "50/100 frames  25/s"},
        {1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns");
        const std::string line = progressBar(50, 100, 2.0, "frames", c.columns);
        EXPECT_EQ(line, c.line);
        EXPECT_LT(line.size(), static_cast<size_t>(std::max(1, c.columns)));
    }
}

// Processes are never more than the processors this one may run on (each
// renders in one thread), whatever --jobs asks; nor more than the items.
TEST(WorkerCount, IsNoMoreThanTheProcessorsOrTheItems)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "needs two processors";
    struct Case {
        int jobs, items, expected;
    };
    const Case cases[] = {{8, 100, 2}, {1, 100, 1}, {0, 100, 2}, {2, 100, 2}, {8, 1, 1}};
    // Two processors, in a child so that the limit stays there.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        }
        if (sched_setaffinity(0, sizeof two, &two) != 0)
            _exit(100);
        for (size_t i = 0; i < std::size(cases); ++i) {
            JobSettings settings;
            settings.jobs = cases[i].jobs;
            if (workerCount(settings, cases[i].items) != cases[i].expected)
                _exit(static_cast<int>(i) + 1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "case " << WEXITSTATUS(status) << " (100: no affinity)";
}

} // namespace
