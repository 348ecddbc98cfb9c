#pragma once

namespace krs::test
{
// Allocations made through global operator new, malloc, calloc and realloc on the calling thread so
// far. Linking AllocationCounter.cpp into an executable replaces its operator new and delete; the
// C allocation functions are counted when the executable is linked with krs_count_c_allocations().
long allocationsOnThisThread();
} // namespace krs::test
