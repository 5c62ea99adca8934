/* A module that gets its records wrong, for the emulator's check command:
 * built with AMBREL_BAD_EXTRA_EXPORT it exports a ninth function, built
 * with AMBREL_BAD_LOAD_OFFSET its Load writes the module id at 4, not 8,
 * built with AMBREL_BAD_SLOW_OPEN its Open leaves the file "opening" in the
 * working directory and then takes a minute. Otherwise it answers like a
 * module that refuses everything. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "ambrel/host_abi.h"

int32_t Load(const LoadRequest* request, LoadReply* reply) {
  (void)request;
  unsigned char* bytes = (unsigned char*)reply;
  const uint32_t id = AMBREL_MODULE_ID;
#ifdef AMBREL_BAD_LOAD_OFFSET
  memcpy(bytes + 4, &id, 4);
#else
  memcpy(bytes + 8, &id, 4);
#endif
  memset(bytes + 12, 0, 32);
  memset(bytes + 52, 0, 6);
  memset(bytes + 60, 0, 4);
  return 0;
}
int32_t Open(const void* request, OpenReply* reply) {
  (void)request;
#ifdef AMBREL_BAD_SLOW_OPEN
  FILE* opening = fopen("opening", "w");
  if (opening != NULL) fclose(opening);
  sleep(60);
#endif
  reply->status = 0;
  reply->result = -1;
  return 0;
}
int32_t Close(const void* request, CloseReply* reply) {
  (void)request;
  reply->status = 0;
  return 0;
}
int32_t Unload(const void* request, UnloadReply* reply) {
  (void)request;
  reply->status = 0;
  return 0;
}
int32_t Read(const void* request, ReadReply* reply) {
  (void)request;
  reply->result = -1;
  return 0;
}
int32_t Write(const void* request, WriteReply* reply) {
  (void)request;
  reply->result = -1;
  reply->written = 0;
  return 0;
}
int32_t Seek(const void* request, SeekReply* reply) {
  (void)request;
  reply->result = -1;
  return 0;
}
int32_t IOCTL(const IoctlRequest* request, IoctlReply* reply) {
  reply->result = request->code == AMBREL_REQUEST_NOTHING ? 0 : -1;
  reply->zero = 0;
  return 0;
}
#ifdef AMBREL_BAD_EXTRA_EXPORT
AMBREL_EXPORT int32_t Configure(void) { return 0; }
#endif
