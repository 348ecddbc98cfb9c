// Replaces global operator new and delete to count allocations per thread. Kept in its own file so
// that the compiler never inlines the malloc/free pair into the callers of new and delete.

#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocationCount = 0;
} // namespace

void* operator new(std::size_t size)
{
    ++allocationCount;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace krs::test
{
long allocationsOnThisThread()
{
    return allocationCount;
}
} // namespace krs::test
