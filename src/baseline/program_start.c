/* The emulator's start within glibc 2.17. The C start file of glibc 2.34 and
 * later calls __libc_start_main at its new version, without the function
 * that runs the program's constructors (the newer glibc runs them itself).
 * This definition takes that call and makes it as older start files did: to
 * the old version, which every glibc keeps, with that function. */
#define _GNU_SOURCE
#include <stddef.h>

typedef int (*MainFunction)(int, char**, char**);
typedef void (*Initializer)(int, char**, char**);

int ambrel_libc_start_main(MainFunction, int, char**, Initializer, void (*)(void),
                           void (*)(void), void*);
AMBREL_GLIBC_PIN_AS(ambrel_libc_start_main, __libc_start_main, AMBREL_GLIBC_2_0);

/* Bounds of the constructor arrays, set by the linker in every executable. */
extern Initializer __preinit_array_start[] __attribute__((visibility("hidden")));
extern Initializer __preinit_array_end[] __attribute__((visibility("hidden")));
extern Initializer __init_array_start[] __attribute__((visibility("hidden")));
extern Initializer __init_array_end[] __attribute__((visibility("hidden")));
void _init(void);

/* What the start file of older glibc ran before main: the executable's own
 * constructors (those of the libraries the loader runs). Its destructors are
 * the loader's business on every glibc. */
static void RunConstructors(int argc, char** argv, char** environment) {
  for (Initializer* entry = __preinit_array_start; entry < __preinit_array_end; ++entry) {
    (*entry)(argc, argv, environment);
  }
  _init();
  for (Initializer* entry = __init_array_start; entry < __init_array_end; ++entry) {
    (*entry)(argc, argv, environment);
  }
}

__attribute__((visibility("hidden"))) int __libc_start_main(
    MainFunction main, int argc, char** argv, Initializer init, void (*fini)(void),
    void (*loaderFini)(void), void* stackEnd) {
  (void)init;
  (void)fini;
  return ambrel_libc_start_main(main, argc, argv, RunConstructors, NULL, loaderFini, stackEnd);
}
