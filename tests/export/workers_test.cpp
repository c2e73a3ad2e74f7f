// The rendering processes' shared measurement: every child puts its part
// and gets all of them, in the children's order; a child that fails before
// putting its part ends the job instead of leaving the others waiting.
#include "export/workers.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// Work that shares the child's number, squared, once, and checks what it
// gets back: false with what was wrong.
bool shareSquares(int workers, std::string& error)
{
    const int mine = workerNumber() * workerNumber();
    std::vector<std::vector<unsigned char>> parts;
    if (!shareParts(&mine, sizeof mine, parts)) {
        error = "child " + std::to_string(workerNumber()) + " could not share its part";
        return false;
    }
    if (static_cast<int>(parts.size()) != workers || workerTotal() != workers) {
        error = "child " + std::to_string(workerNumber()) + " got " + std::to_string(parts.size()) + " parts of " +
                std::to_string(workers);
        return false;
    }
    for (int w = 0; w < workers; ++w) {
        int part = -1;
        if (parts[static_cast<size_t>(w)].size() == sizeof part)
            std::memcpy(&part, parts[static_cast<size_t>(w)].data(), sizeof part);
        if (part != w * w) {
            error = "part " + std::to_string(w) + " is " + std::to_string(part);
            return false;
        }
    }
    // A second share in the same job is refused: the caller measures alone.
    if (shareParts(&mine, sizeof mine, parts) || !parts.empty()) {
        error = "a second share was taken";
        return false;
    }
    return true;
}

TEST(SharedParts, EveryChildGetsEveryPartInOrder)
{
    for (int workers : {1, 2, 7}) {
        SCOPED_TRACE(workers);
        std::string error;
        bool shared = false;
        // Several runs a child: only a child's first run shares.
        EXPECT_TRUE(runWorkers(
            workers * 3, workers, workers * 3,
            [&](int, int, int, std::string& workError) {
                if (shared)
                    return true;
                shared = true;
                return shareSquares(workers, workError);
            },
            ProgressStyle(), error))
            << error;
        reapFinishedWorkers();
    }
}

TEST(SharedParts, AChildThatFailsFirstEndsTheWaitOfTheOthers)
{
    std::string error;
    bool mine = false;
    const bool ok = runWorkers(
        4, 4, 4,
        [&](int, int, int, std::string& workError) {
            if (workerNumber() == 2) {
                workError = "child 2 could not open its renderer";
                return false;
            }
            std::vector<std::vector<unsigned char>> parts;
            return shareParts(&mine, sizeof mine, parts);
        },
        ProgressStyle(), error);
    reapFinishedWorkers();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "child 2 could not open its renderer");
}

TEST(SharedParts, OutsideAJobThereIsNothingToShare)
{
    const char part[mostPartBytes + 1] = {};
    std::vector<std::vector<unsigned char>> parts;
    EXPECT_EQ(workerNumber(), 0);
    EXPECT_EQ(workerTotal(), 1);
    EXPECT_FALSE(shareParts(part, 1, parts));
    std::string error;
    // Nor a part too large to pass, inside one.
    EXPECT_TRUE(runWorkers(
        1, 1, 1,
        [&](int, int, int, std::string& workError) {
            std::vector<std::vector<unsigned char>> got;
            if (shareParts(part, sizeof part, got)) {
                workError = "a part over the limit was shared";
                return false;
            }
            return true;
        },
        ProgressStyle(), error))
        << error;
    reapFinishedWorkers();
}

} // namespace
