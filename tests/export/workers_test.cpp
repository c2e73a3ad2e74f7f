// The rendering processes' shared measurement: the children take the
// samples between them, each measured once, and every child gets every
// part; a child that fails ends the wait of the others.
#include "export/export_jobs.h"
#include "export/workers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child's part: the samples it measured, as bits, and how many.
struct Part {
    uint64_t samples;
    int count;
};

bool measureSample(int sample, void* memory)
{
    Part part;
    std::memcpy(&part, memory, sizeof part);
    part.samples |= uint64_t(1) << sample;
    ++part.count;
    std::memcpy(memory, &part, sizeof part);
    return true;
}

// The shared measurement of `samples` samples, checked in the child: false
// with what was wrong.
bool measureAndCheck(int samples, int workers, std::string& error)
{
    const std::string who = "child " + std::to_string(workerNumber()) + ": ";
    std::vector<std::vector<unsigned char>> parts;
    if (!shareMeasurement(samples, sizeof(Part), measureSample, parts)) {
        error = who + "the measurement failed";
        return false;
    }
    if (static_cast<int>(parts.size()) != workers || workerTotal() != workers) {
        error = who + std::to_string(parts.size()) + " parts of " + std::to_string(workers);
        return false;
    }
    uint64_t seen = 0;
    int count = 0;
    for (const std::vector<unsigned char>& bytes : parts) {
        Part part;
        std::memcpy(&part, bytes.data(), sizeof part);
        if ((seen & part.samples) != 0) {
            error = who + "a sample was measured twice";
            return false;
        }
        seen |= part.samples;
        count += part.count;
    }
    const uint64_t all = samples == 64 ? ~uint64_t(0) : (uint64_t(1) << samples) - 1;
    if (seen != all || count != samples) {
        error = who + std::to_string(count) + " of " + std::to_string(samples) + " samples measured";
        return false;
    }
    // A second measurement in the same job is refused: the caller measures alone.
    if (shareMeasurement(samples, sizeof(Part), measureSample, parts) || !parts.empty()) {
        error = who + "a second measurement was shared";
        return false;
    }
    return true;
}

TEST(SharedMeasurement, EverySampleIsMeasuredOnceAndEveryChildGetsEveryPart)
{
    struct Case {
        int workers, samples;
    };
    for (const Case& c : {Case{1, 40}, Case{2, 1}, Case{7, 0}, Case{7, 3}, Case{7, 64}}) {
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

// Child 2 fails on the first sample it takes (each takes a millisecond, so
// that every child takes some), or dies holding it: the others, waiting for
// that sample, stop, and the job fails with the first error.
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
                std::vector<std::vector<unsigned char>> parts;
                const bool whole = shareMeasurement(
                    400, sizeof(Part),
                    [&](int sample, void* part) {
                        if (workerNumber() == 2) {
                            if (c.dies)
                                _exit(3);
                            workError = "child 2 failed";
                            return false;
                        }
                        usleep(1000);
                        return measureSample(sample % 64, part);
                    },
                    parts);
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

TEST(SharedMeasurement, IsNotSharedOutsideAJobNorForAPartTooLarge)
{
    std::vector<std::vector<unsigned char>> parts;
    EXPECT_EQ(workerNumber(), 0);
    EXPECT_EQ(workerTotal(), 1);
    EXPECT_FALSE(jobFailed());
    EXPECT_FALSE(shareMeasurement(3, sizeof(Part), measureSample, parts));
    std::string error;
    EXPECT_TRUE(runWorkers(
        1, 1, 1,
        [&](int, int, int, std::string& workError) {
            std::vector<std::vector<unsigned char>> got;
            if (shareMeasurement(3, mostPartBytes + 1, measureSample, got)) {
                workError = "a part over the limit was shared";
                return false;
            }
            return true;
        },
        ProgressStyle(), error))
        << error;
    reapFinishedWorkers();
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
