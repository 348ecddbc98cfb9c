#pragma once

namespace krs::test
{
// Allocations made through global operator new on the calling thread so far. Linking
// AllocationCounter.cpp into an executable replaces its operator new and delete.
long allocationsOnThisThread();
} // namespace krs::test
