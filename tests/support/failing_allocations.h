// A test allocator: the test binary's operator new, which can be told to
// throw at the N-th allocation from now on, as a process out of memory
// does. Unarmed it passes every request to malloc.
#pragma once

namespace ambrel::test {

enum class AllocationFault {
  OutOfMemory,    // std::bad_alloc, as a failed allocation throws
  OtherException  // a std::runtime_error, standing for any other exception
};

// Makes allocation number `number` (counted from 1 from this call) throw,
// and, when persistent, every one after it too.
void FailAllocation(long number, bool persistent = false,
                    AllocationFault fault = AllocationFault::OutOfMemory);

// Disarms; returns whether an allocation was made to fail since the last
// FailAllocation.
bool StopFailingAllocations();

// While one lives, allocations are neither counted nor failed: for what a
// host does inside its callback, which is not the code under test.
class AllocationFaultsPaused {
 public:
  AllocationFaultsPaused();
  ~AllocationFaultsPaused();
  AllocationFaultsPaused(const AllocationFaultsPaused&) = delete;
  AllocationFaultsPaused& operator=(const AllocationFaultsPaused&) = delete;

 private:
  bool wasArmed_;
};

}  // namespace ambrel::test
