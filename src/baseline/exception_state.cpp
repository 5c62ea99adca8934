// The module carries its own C++ runtime, whose per-thread exception state
// lives in thread-local storage that the loader allocates for a thread at its
// first use. Used once here while the library is loaded, so that the state
// of the loading thread exists before any allocation can fail: an exception
// thrown for want of memory is then caught inside the module, instead of the
// loader aborting the process for want of memory for that storage.
#include <exception>

namespace ambrel {
namespace {

// Volatile: the call is pure, and its result otherwise unused.
volatile int uncaughtAtLoad = std::uncaught_exceptions();

}  // namespace
}  // namespace ambrel
