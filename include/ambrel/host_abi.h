/*
 * ambrel/host_abi.h: the binary interface between a recording host and the
 * Ambrel organisation-data module.
 *
 * The host loads libambrel.so and drives it through eight exported C
 * functions, Load, Open, Close, Read, Write, Seek, IOCTL and Unload. This
 * header is the complete contract for host integrators.
 *
 * The header needs C11 or C++11 (it checks the layouts with static assertions).
 *
 * Conventions that apply everywhere:
 *  1. Every entry point takes a request record and a reply record. Both are
 *     owned by the host and must stay valid for the duration of the call only.
 *     The module never keeps a pointer to either.
 *  2. Every entry point returns 0. Outcomes go into reply fields: -1 means
 *     "not supported", "not delivered" or "refused"; 0 means success.
 *  3. The module writes only the reply fields listed below and never writes a
 *     request field. Every other byte of a reply keeps what the host put there.
 *  4. All integers are little-endian. On i386 (the host platform) pointers are
 *     4 bytes and every offset below is the offset of the host's records. On
 *     x86_64 the same structs with natural alignment decide the layout; the
 *     static assertions at the end pin both.
 *  5. Calls must come one at a time: the module starts no threads and takes no
 *     locks. The host callback is called synchronously from inside Open and
 *     IOCTL, on the calling thread.
 *  6. Call order: Load once, then Open, then any number of IOCTL requests, then
 *     Close and Unload. Read, Write and Seek may be called at any time.
 */
#ifndef AMBREL_HOST_ABI_H
#define AMBREL_HOST_ABI_H

#include <stddef.h>
#include <stdint.h>

/* The version of this interface: the records, values and entry points below.
 * It grows whenever any of them changes. A host written for one version checks
 * it at compile time:
 *   #if AMBREL_ABI_VERSION != 1
 *   #error "written for version 1 of the Ambrel host interface"
 *   #endif
 * The module's own version is AMBREL_VERSION in ambrel/version.h. */
#define AMBREL_ABI_VERSION 1

#ifdef __cplusplus
extern "C" {
#endif

/* The module's identity, in Load's reply and in every host message. */
enum { AMBREL_MODULE_ID = 720896 /* 0xB0000 */ };

/* IOCTL request codes. */
enum AmbrelRequestCode {
  AMBREL_REQUEST_MERGE_DELTA = 2, /* merge a delta document into the store */
  AMBREL_REQUEST_NOTHING = 3      /* accepted, does nothing */
  /* every other code is answered with -1 */
};

/* Fixed values of the host message records. */
enum {
  AMBREL_HOST_MESSAGE_ONE = 1,
  AMBREL_HOST_MESSAGE_WORD_256 = 256,           /* 0x100 */
  AMBREL_HOST_MESSAGE_WORD_16777232 = 16777232, /* 0x1000010 */
  AMBREL_HOST_MESSAGE_REPLY_SIZE = 12
};

/* ------------------------------------------------------------------------
 * Host messages: how every text reaches the host.
 * ------------------------------------------------------------------------ */

/* One text sent to the host: the registration document at Open, or the whole
 * store document after Open and after every delta that changed the store.
 * The module clears the record, then sets the fields below. The record and
 * the text live only for the duration of the callback: the host must copy
 * whatever it keeps before it returns. */
typedef struct HostMessage {
  uint32_t length;       /*  0: size of this record (184 on i386, 192 on x86_64) */
  uint32_t one;          /*  4: always 1 */
  uint32_t textLength;   /*  8: bytes of text, not counting the terminating NUL */
  const char* text;      /* 12 (x86_64: 16): the text, followed by a NUL byte */
  uint32_t moduleId;     /* 16 (24): AMBREL_MODULE_ID, the sender */
  uint32_t zero;         /* 20 (28): always 0 */
  uint32_t word256;      /* 24 (32): always 256; its meaning is the host's */
  uint32_t word16777232; /* 28 (36): always 16777232; its meaning is the host's */
  uint8_t reserved[152]; /* 32 (40): always 0, to the end of the record */
} HostMessage;

/* The host's answer to one message. The module sets length 12, one 1 and
 * status 0 before the call; the host writes status. */
typedef struct HostMessageReply {
  uint32_t length; /* 0: 12 */
  uint32_t one;    /* 4: 1 */
  int32_t status;  /* 8: written by the host: 0 accepted, anything else refused */
} HostMessageReply;

/* The host's function that receives every text. Called with the message, the
 * reply and the value 12 (the size of the reply). It must return 0 when the
 * text was delivered. A non-zero return or a non-zero reply status both count
 * as a refused delivery; nothing is retried. */
typedef int32_t (*HostCallback)(HostMessage* message, HostMessageReply* reply, int32_t replyLength);

/* ------------------------------------------------------------------------
 * Request and reply records of the eight entry points.
 * Fields named hostN are never read or written by the module.
 * ------------------------------------------------------------------------ */

/* Load: called first. Stores the callback and answers the module identity.
 * A second Load replaces the callback; the section list is not grown again. */
typedef struct LoadRequest {
  uint32_t host0[2];     /*  0: not used by the module */
  uint32_t unused;       /*  8: not used by the module */
  HostCallback callback; /* 12 (x86_64: 16): receives every text; may be null,
                            in which case nothing can be delivered */
} LoadRequest;

typedef struct LoadReply {
  uint32_t host0[2];     /*  0: left as the host set it */
  uint32_t moduleId;     /*  8: AMBREL_MODULE_ID */
  uint32_t zeroWords[8]; /* 12..43: 0 */
  uint32_t host44[2];    /* 44..51: left as the host set it */
  uint8_t zeroBytes[6];  /* 52..57: 0 */
  uint8_t host58[2];     /* 58..59: left as the host set it */
  uint32_t zeroWord60;   /* 60: 0 */
} LoadReply;

/* Open: registers the module, loads the store file "ambrel.xml" from the
 * working directory (or the backup an interrupted save left), repairs it and
 * publishes it. The request is not read. */
typedef struct OpenReply {
  uint32_t host0[2]; /*  0: left as the host set it */
  int32_t status;    /*  8: 0 */
  int32_t result;    /* 12: 0 when the host accepted the published store, else -1 */
} OpenReply;

/* Close and Unload: end nothing; the store stays in memory. */
typedef struct CloseReply {
  uint32_t host0[2]; /* 0: left as the host set it */
  int32_t status;    /* 8: 0 */
} CloseReply;
typedef CloseReply UnloadReply;

/* Read: not supported. */
typedef struct ReadReply {
  uint32_t host0[4]; /*  0: left as the host set it */
  int32_t result;    /* 16: -1 */
} ReadReply;

/* Write: not supported; the offered data is not looked at. */
typedef struct WriteReply {
  uint32_t host0[4]; /*  0: left as the host set it */
  int32_t result;    /* 16: -1 */
  uint32_t written;  /* 20: 0 */
} WriteReply;

/* Seek: not supported. */
typedef struct SeekReply {
  uint32_t host0[2]; /* 0: left as the host set it */
  int32_t result;    /* 8: -1 */
} SeekReply;

/* IOCTL: request code 2 merges the delta text into the store, saves it and
 * publishes it when the delta changed the store; code 3 does nothing. */
typedef struct IoctlRequest {
  uint32_t host0[2];  /*  0: not used by the module */
  int32_t code;       /*  8: request code, see AmbrelRequestCode */
  uint32_t host12[2]; /* 12: not used by the module */
  uint32_t length;    /* 20: bytes of text at data; need not end with NUL */
  const char* data;   /* 24: the delta text; may be null only when length is 0 */
} IoctlRequest;

typedef struct IoctlReply {
  uint32_t host0[3]; /*  0: left as the host set it */
  int32_t result;    /* 12: 0; -1 for an unknown code, a delta refused or not
                        saved (nothing changed), before the first Open, or
                        with a null data pointer */
  int32_t zero;      /* 16: 0 */
} IoctlReply;

/* ------------------------------------------------------------------------
 * The eight exported entry points, and a typedef for each so that a host can
 * cast the symbols it looks up. Requests that the module does not read are
 * passed as const void*.
 * ------------------------------------------------------------------------ */
typedef int32_t (*LoadFunction)(const LoadRequest* request, LoadReply* reply);
typedef int32_t (*OpenFunction)(const void* request, OpenReply* reply);
typedef int32_t (*CloseFunction)(const void* request, CloseReply* reply);
typedef int32_t (*ReadFunction)(const void* request, ReadReply* reply);
typedef int32_t (*WriteFunction)(const void* request, WriteReply* reply);
typedef int32_t (*SeekFunction)(const void* request, SeekReply* reply);
typedef int32_t (*IoctlFunction)(const IoctlRequest* request, IoctlReply* reply);
typedef int32_t (*UnloadFunction)(const void* request, UnloadReply* reply);

#if defined(__GNUC__)
#define AMBREL_EXPORT __attribute__((visibility("default")))
#else
#define AMBREL_EXPORT
#endif

/* Every entry point returns 0; outcomes are in the reply. The host calls them
 * one at a time, Load first, then Open, then any IOCTL, then Close and Unload. */

/* Load: first, once (a second call replaces the callback); calls nothing
 * back; the reply carries AMBREL_MODULE_ID. */
AMBREL_EXPORT int32_t Load(const LoadRequest* request, LoadReply* reply);
/* Open: after Load; calls the callback twice (registration, then the whole
 * store); result 0 when the host accepted the store, -1 otherwise, and -1
 * without publishing when the store file could not be read. */
AMBREL_EXPORT int32_t Open(const void* request, OpenReply* reply);
/* Close: any time; calls nothing back; ends nothing, later IOCTLs still work. */
AMBREL_EXPORT int32_t Close(const void* request, CloseReply* reply);
/* Read: any time; calls nothing back; always answers -1 (not supported). */
AMBREL_EXPORT int32_t Read(const void* request, ReadReply* reply);
/* Write: any time; calls nothing back; always answers -1 (not supported). */
AMBREL_EXPORT int32_t Write(const void* request, WriteReply* reply);
/* Seek: any time; calls nothing back; always answers -1 (not supported). */
AMBREL_EXPORT int32_t Seek(const void* request, SeekReply* reply);
/* IOCTL: after Open; code 2 may call the callback once with the whole store;
 * result 0 when the delta is merged, saved and sent (or addressed nothing),
 * -1 when nothing changed at all. */
AMBREL_EXPORT int32_t IOCTL(const IoctlRequest* request, IoctlReply* reply);
/* Unload: last; calls nothing back; the store stays in memory until the
 * library leaves the process. */
AMBREL_EXPORT int32_t Unload(const void* request, UnloadReply* reply);

/* ------------------------------------------------------------------------
 * Layout checks: a layout mistake fails the build.
 * ------------------------------------------------------------------------ */
#ifdef __cplusplus
#define AMBREL_STATIC_ASSERT static_assert
#else
#define AMBREL_STATIC_ASSERT _Static_assert
#endif
#define AMBREL_AT(type, field, offset) \
  AMBREL_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " at " #offset)

/* Records without pointers: the same offsets on both platforms. */
AMBREL_AT(LoadReply, moduleId, 8);
AMBREL_AT(LoadReply, zeroWords, 12);
AMBREL_AT(LoadReply, host44, 44);
AMBREL_AT(LoadReply, zeroBytes, 52);
AMBREL_AT(LoadReply, host58, 58);
AMBREL_AT(LoadReply, zeroWord60, 60);
AMBREL_AT(OpenReply, status, 8);
AMBREL_AT(OpenReply, result, 12);
AMBREL_AT(CloseReply, status, 8);
AMBREL_AT(ReadReply, result, 16);
AMBREL_AT(WriteReply, result, 16);
AMBREL_AT(WriteReply, written, 20);
AMBREL_AT(SeekReply, result, 8);
AMBREL_AT(IoctlReply, result, 12);
AMBREL_AT(IoctlReply, zero, 16);
AMBREL_AT(IoctlRequest, code, 8);
AMBREL_AT(IoctlRequest, length, 20);
AMBREL_AT(IoctlRequest, data, 24);
AMBREL_AT(LoadRequest, unused, 8);
AMBREL_AT(HostMessageReply, length, 0);
AMBREL_AT(HostMessageReply, one, 4);
AMBREL_AT(HostMessageReply, status, 8);
AMBREL_STATIC_ASSERT(sizeof(HostMessageReply) == 12, "HostMessageReply is 12 bytes");
AMBREL_AT(HostMessage, length, 0);
AMBREL_AT(HostMessage, one, 4);
AMBREL_AT(HostMessage, textLength, 8);

#if defined(__i386__)
/* The host platform. */
AMBREL_AT(LoadRequest, callback, 12);
AMBREL_AT(HostMessage, text, 12);
AMBREL_AT(HostMessage, moduleId, 16);
AMBREL_AT(HostMessage, zero, 20);
AMBREL_AT(HostMessage, word256, 24);
AMBREL_AT(HostMessage, word16777232, 28);
AMBREL_AT(HostMessage, reserved, 32);
AMBREL_STATIC_ASSERT(sizeof(HostMessage) == 184, "HostMessage is 184 bytes on i386");
AMBREL_STATIC_ASSERT(sizeof(LoadReply) == 64, "LoadReply is 64 bytes on i386");
#elif defined(__x86_64__)
/* 64-bit hosts: natural alignment moves the pointers and what follows them. */
AMBREL_AT(LoadRequest, callback, 16);
AMBREL_AT(HostMessage, text, 16);
AMBREL_AT(HostMessage, moduleId, 24);
AMBREL_AT(HostMessage, zero, 28);
AMBREL_AT(HostMessage, word256, 32);
AMBREL_AT(HostMessage, word16777232, 36);
AMBREL_AT(HostMessage, reserved, 40);
AMBREL_STATIC_ASSERT(sizeof(HostMessage) == 192, "HostMessage is 192 bytes on x86_64");
AMBREL_STATIC_ASSERT(sizeof(LoadReply) == 64, "LoadReply is 64 bytes on x86_64");
#else
#error "ambrel/host_abi.h: only i386 and x86_64 layouts are defined"
#endif

#undef AMBREL_AT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* AMBREL_HOST_ABI_H */
