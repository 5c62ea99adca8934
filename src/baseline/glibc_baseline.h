/* Every object of this tree is compiled with this header first (-include):
 * the shipped module and emulator run on every glibc since 2.17, though
 * they are built against a newer one. Where a function the code calls got a
 * new default version since, the reference is bound here to the version that
 * glibc 2.17 already had; the newer glibc still provides that one. Functions
 * with no such old version are defined in glibc_baseline.c (for the code and
 * for the statically linked C++ runtime alike); functions glibc 2.17 lacks
 * altogether are reached through syscall where they are used. */
#ifndef AMBREL_GLIBC_BASELINE_H
#define AMBREL_GLIBC_BASELINE_H

#if defined(__i386__)
#define AMBREL_GLIBC_2_0 "GLIBC_2.0"
#define AMBREL_GLIBC_2_1 "GLIBC_2.1"
#define AMBREL_GLIBC_2_2 "GLIBC_2.2"
#elif defined(__x86_64__)
#define AMBREL_GLIBC_2_0 "GLIBC_2.2.5"
#define AMBREL_GLIBC_2_1 "GLIBC_2.2.5"
#define AMBREL_GLIBC_2_2 "GLIBC_2.2.5"
#else
#error "no glibc baseline versions for this architecture"
#endif

/* Binds this object's references to name to name@version. */
#define AMBREL_GLIBC_PIN(name, version) __asm__(".symver " #name "," #name "@" version)
/* Binds this object's references to alias to name@version: for a file that
 * defines name itself and calls the old one. */
#define AMBREL_GLIBC_PIN_AS(alias, name, version) \
  __asm__(".symver " #alias "," #name "@" version)

/* Moved from libdl into libc, and newly versioned, in glibc 2.34; the old
 * versions are found in libdl.so.2 on older systems. */
AMBREL_GLIBC_PIN(dlopen, AMBREL_GLIBC_2_1);
AMBREL_GLIBC_PIN(dlsym, AMBREL_GLIBC_2_0);
AMBREL_GLIBC_PIN(dlclose, AMBREL_GLIBC_2_0);
AMBREL_GLIBC_PIN(dlerror, AMBREL_GLIBC_2_0);

#endif
