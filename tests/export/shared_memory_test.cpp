// The memory a job's parent shares with its rendering processes: zeroed,
// seen by a forked child as by the parent, handed over whole by a move,
// and a mapping the system refuses said in the one error text.
#include "export/shared_memory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(SharedMemoryTest, IsZeroedAndSharedWithAForkedChild)
{
    const size_t bytes = 3 * 4096 + 100;
    SharedMemory memory;
    std::string error;
    ASSERT_TRUE(memory.map(bytes, error)) << error;
    ASSERT_EQ(memory.size(), bytes);
    unsigned char* data = static_cast<unsigned char*>(memory.data());
    for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(data[i], 0u) << "byte " << i;

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<unsigned char>(i * 7 + 1);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(data[i], static_cast<unsigned char>(i * 7 + 1)) << "byte " << i;

    // A move hands the mapping over: the one moved from owns nothing, so
    // only the new owner unmaps it.
    SharedMemory moved = std::move(memory);
    EXPECT_EQ(memory.data(), nullptr);
    EXPECT_EQ(memory.size(), 0u);
    EXPECT_EQ(moved.data(), data);
    EXPECT_EQ(moved.size(), bytes);
    EXPECT_EQ(static_cast<unsigned char*>(moved.data())[bytes - 1], static_cast<unsigned char>((bytes - 1) * 7 + 1));
    moved.release();
    EXPECT_EQ(moved.data(), nullptr);
    EXPECT_EQ(moved.size(), 0u);
}

TEST(SharedMemoryTest, AMappingRefusedIsSaidInOneLine)
{
    // More than any address space holds.
    SharedMemory memory;
    std::string error;
    EXPECT_FALSE(memory.map(SIZE_MAX / 2, error));
    EXPECT_EQ(error, std::string("cannot share memory with the rendering processes: ") + std::strerror(ENOMEM));
    EXPECT_EQ(memory.data(), nullptr);
    EXPECT_EQ(memory.size(), 0u);
}

} // namespace
