/*
 * Holds at most one anonymous shared mapping as a pointer and length that change together, so each
 * mapping is unmapped once, by its last holder.
 */
#include "export/shared_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <utility>

SharedMemory::~SharedMemory()
{
    release();
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : memory(std::exchange(other.memory, nullptr)), bytes(std::exchange(other.bytes, 0))
{
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept
{
    // Without this test, moving an object onto itself would unmap its pages and leave it empty.
    if (this != &other) {
        release();
        memory = std::exchange(other.memory, nullptr);
        bytes = std::exchange(other.bytes, 0);
    }
    return *this;
}

bool SharedMemory::map(size_t size, std::string& error)
{
    release();
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, not null; a size of 0 ends here too, with the object
    // already emptied by release.
    if (mapped == MAP_FAILED) {
        error = std::string("cannot share memory with the rendering processes: ") + std::strerror(errno);
        return false;
    }
    memory = mapped;
    bytes = size;
    return true;
}

void SharedMemory::release()
{
    if (memory != nullptr)
        munmap(memory, bytes);
    memory = nullptr;
    bytes = 0;
}
