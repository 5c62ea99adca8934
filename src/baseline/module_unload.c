/* The module's own C++ runtime, let go when the module leaves the process.
 * The runtime keeps an emergency pool for exceptions thrown when memory runs
 * out, allocated as the module is loaded and otherwise freed only by the
 * process's exit. The module's copy of the runtime is private and gone after
 * the host unloads the module, so the pool would be lost memory each time a
 * host loads and unloads it: freed here, by the runtime's own release
 * function, as the last thing the module's copy does. */

/* __gnu_cxx::__freeres(), of the statically linked runtime. */
void _ZN9__gnu_cxx9__freeresEv(void);

__attribute__((destructor)) static void ReleaseRuntime(void) { _ZN9__gnu_cxx9__freeresEv(); }
