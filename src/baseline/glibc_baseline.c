/* Definitions that keep the shipped binaries within glibc 2.17: each stands
 * in for a function or variable that the code or the statically linked C++
 * runtime (libstdc++, libgcc) would otherwise take from a newer glibc. All
 * are hidden: they serve the binary they are linked into and are never
 * exported to the process. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define HIDDEN __attribute__((visibility("hidden")))

/* The stat family became functions of their own in glibc 2.33; before, the
 * headers turned each call into one of the __*xstat64 functions, which
 * every later glibc still exports. The first argument names the struct
 * stat64 layout as those headers did. */
#if defined(__i386__)
enum { StatLayoutVersion = 3 };
#else
enum { StatLayoutVersion = 1 };
#endif
int ambrel_fxstat64(int, int, struct stat64*);
int ambrel_xstat64(int, const char*, struct stat64*);
int ambrel_lxstat64(int, const char*, struct stat64*);
int ambrel_fxstatat64(int, int, const char*, struct stat64*, int);
AMBREL_GLIBC_PIN_AS(ambrel_fxstat64, __fxstat64, AMBREL_GLIBC_2_2);
AMBREL_GLIBC_PIN_AS(ambrel_xstat64, __xstat64, AMBREL_GLIBC_2_2);
AMBREL_GLIBC_PIN_AS(ambrel_lxstat64, __lxstat64, AMBREL_GLIBC_2_2);
AMBREL_GLIBC_PIN_AS(ambrel_fxstatat64, __fxstatat64, "GLIBC_2.4");

HIDDEN int fstat64(int descriptor, struct stat64* status) {
  return ambrel_fxstat64(StatLayoutVersion, descriptor, status);
}
HIDDEN int stat64(const char* path, struct stat64* status) {
  return ambrel_xstat64(StatLayoutVersion, path, status);
}
HIDDEN int lstat64(const char* path, struct stat64* status) {
  return ambrel_lxstat64(StatLayoutVersion, path, status);
}
HIDDEN int fstatat64(int directory, const char* path, struct stat64* status, int flags) {
  return ambrel_fxstatat64(StatLayoutVersion, directory, path, status, flags);
}

/* Newly versioned in glibc 2.34, when libpthread moved into libc; the old
 * versions live in libpthread.so.0 on older systems (linked for them). The
 * C++ runtime calls these for its one-time initialisations, thread-local
 * keys and std::thread. */
int ambrel_pthread_once(pthread_once_t*, void (*)(void));
int ambrel_pthread_key_create(pthread_key_t*, void (*)(void*));
int ambrel_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int ambrel_pthread_join(pthread_t, void**);
int ambrel_pthread_detach(pthread_t);
AMBREL_GLIBC_PIN_AS(ambrel_pthread_once, pthread_once, AMBREL_GLIBC_2_0);
AMBREL_GLIBC_PIN_AS(ambrel_pthread_key_create, __pthread_key_create, AMBREL_GLIBC_2_0);
AMBREL_GLIBC_PIN_AS(ambrel_pthread_create, pthread_create, AMBREL_GLIBC_2_1);
AMBREL_GLIBC_PIN_AS(ambrel_pthread_join, pthread_join, AMBREL_GLIBC_2_0);
AMBREL_GLIBC_PIN_AS(ambrel_pthread_detach, pthread_detach, AMBREL_GLIBC_2_0);

HIDDEN int pthread_once(pthread_once_t* control, void (*routine)(void)) {
  return ambrel_pthread_once(control, routine);
}
HIDDEN int __pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return ambrel_pthread_key_create(key, destructor);
}
HIDDEN int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                          void* (*routine)(void*), void* argument) {
  return ambrel_pthread_create(thread, attributes, routine, argument);
}
HIDDEN int pthread_join(pthread_t thread, void** result) {
  return ambrel_pthread_join(thread, result);
}
HIDDEN int pthread_detach(pthread_t thread) { return ambrel_pthread_detach(thread); }

/* glibc 2.32 tells libstdc++ through this flag that the process has never
 * started a thread, so that it may skip atomic operations. Zero, as if a
 * thread had been started: always correct, only a little slower. */
HIDDEN char __libc_single_threaded = 0;

/* glibc 2.25 and 2.36: what libstdc++'s std::random_device draws from. The
 * kernel's getrandom (Linux 3.17); where it is missing, /dev/urandom. */
static int ReadUrandom(void* buffer, size_t length) {
  const int descriptor = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  size_t done = 0;
  while (done < length) {
    const ssize_t count = read(descriptor, (char*)buffer + done, length - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += (size_t)count;
  }
  close(descriptor);
  return done == length ? 0 : -1;
}

HIDDEN int getentropy(void* buffer, size_t length) {
  if (length > 256) {
    errno = EIO;
    return -1;
  }
  size_t done = 0;
  while (done < length) {
    const long count = syscall(SYS_getrandom, (char*)buffer + done, length - done, 0);
    if (count > 0) {
      done += (size_t)count;
    } else if (count < 0 && errno == ENOSYS) {
      return ReadUrandom((char*)buffer + done, length - done);
    } else if (!(count < 0 && errno == EINTR)) {
      return -1;
    }
  }
  return 0;
}

HIDDEN uint32_t arc4random(void) {
  uint32_t value;
  if (getentropy(&value, sizeof value) != 0) abort();  /* as glibc does without entropy */
  return value;
}

/* glibc 2.35 finds the loaded object that holds an address for libgcc's
 * unwinder, which relies on it alone when built against that glibc. The
 * same answer from dl_iterate_phdr (glibc 2.2.4): the object's mapped range,
 * its link map (the loader's list, which every glibc keeps in _r_debug) and
 * its exception frame header. */
struct ObjectSearch {
  uintptr_t address;
  struct dl_find_object* found;
  ElfW(Addr) base;
  int matched;
};

static int MatchObject(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct ObjectSearch* search = data;
  uintptr_t start = UINTPTR_MAX;
  uintptr_t end = 0;
  int holds = 0;
  const ElfW(Phdr)* frames = NULL;
  const ElfW(Phdr)* dynamic = NULL;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* header = &info->dlpi_phdr[i];
    const uintptr_t from = info->dlpi_addr + header->p_vaddr;
    if (header->p_type == PT_LOAD) {
      if (from < start) start = from;
      if (from + header->p_memsz > end) end = from + header->p_memsz;
      if (search->address >= from && search->address < from + header->p_memsz) holds = 1;
    } else if (header->p_type == PT_GNU_EH_FRAME) {
      frames = header;
    } else if (header->p_type == PT_DYNAMIC) {
      dynamic = header;
    }
  }
  if (!holds) return 0;
  struct dl_find_object* found = search->found;
  found->dlfo_flags = 0;
  found->dlfo_map_start = (void*)start;
  found->dlfo_map_end = (void*)end;
  found->dlfo_link_map = NULL;
  found->dlfo_eh_frame = frames ? (void*)(info->dlpi_addr + frames->p_vaddr) : NULL;
#if DLFO_STRUCT_HAS_EH_DBASE
  /* The data base of i386 code is the object's global offset table, which
   * DT_PLTGOT names (relocated in place by the loader). */
  found->dlfo_eh_dbase = NULL;
  if (dynamic != NULL) {
    for (const ElfW(Dyn)* entry = (const ElfW(Dyn)*)(info->dlpi_addr + dynamic->p_vaddr);
         entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag == DT_PLTGOT) found->dlfo_eh_dbase = (void*)entry->d_un.d_ptr;
    }
  }
#else
  (void)dynamic;
#endif
  search->base = info->dlpi_addr;
  search->matched = 1;
  return 1;
}

HIDDEN int _dl_find_object(void* address, struct dl_find_object* result) {
  struct ObjectSearch search = {(uintptr_t)address, result, 0, 0};
  if (!dl_iterate_phdr(MatchObject, &search)) return -1;
  for (struct link_map* map = _r_debug.r_map; map != NULL; map = map->l_next) {
    if (map->l_addr == search.base) {
      result->dlfo_link_map = map;
      break;
    }
  }
  return 0;
}
