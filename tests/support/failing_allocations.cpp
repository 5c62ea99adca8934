// The replaceable global allocation functions of the test binary.
#include "support/failing_allocations.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace ambrel::test {
namespace {

bool armed = false;
bool persistentFault = false;
bool fired = false;
// Allocations left until the failing one: from 3, two pass and the third brings it to 0.
long countdown = 0;
AllocationFault kind = AllocationFault::OutOfMemory;

void* Allocate(std::size_t size) {
  // While unarmed, the short circuit leaves the count alone. Past the chosen allocation the count
  // is negative, which a persistent fault answers by throwing again and a single one by letting
  // the request through.
  if (armed && (--countdown == 0 || (persistentFault && countdown < 0))) {
    fired = true;
    if (kind == AllocationFault::OtherException) throw std::runtime_error("injected failure");
    throw std::bad_alloc();
  }
  // malloc may answer a size of 0 with null, which would read as memory exhausted.
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

void FailAllocation(long number, bool persistent, AllocationFault fault) {
  countdown = number;
  persistentFault = persistent;
  kind = fault;
  fired = false;
  armed = true;
}

bool StopFailingAllocations() {
  armed = false;
  return fired;
}

AllocationFaultsPaused::AllocationFaultsPaused() : wasArmed_(armed) { armed = false; }
// Puts back the earlier state instead of arming, so an inner pause does not end an outer one.
AllocationFaultsPaused::~AllocationFaultsPaused() { armed = wasArmed_; }

}  // namespace ambrel::test

void* operator new(std::size_t size) { return ambrel::test::Allocate(size); }
void* operator new[](std::size_t size) { return ambrel::test::Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
