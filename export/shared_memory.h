// Memory that a job's parent shares with the rendering processes it forks:
// an anonymous shared mapping, zeroed, made before the fork so that every
// child sees the same pages. Its owner unmaps it when it goes; a child
// that ends with _exit leaves the mapping to its parent.
#pragma once

#include <cstddef>
#include <string>

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;

    // `bytes` (above 0) mapped, all zero; what was mapped before is
    // unmapped. False with "cannot share memory with the rendering
    // processes: REASON" when the system gives none.
    bool map(size_t bytes, std::string& error);
    // Unmaps it (nothing when nothing is mapped).
    void release();

    void* data() const { return memory; }
    size_t size() const { return bytes; }

private:
    void* memory = nullptr;
    size_t bytes = 0;
};
