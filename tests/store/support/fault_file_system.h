// A file-system double for fault tests of the store file protocol. It counts
// every call through the seam, including the calls on an opened file (a read
// from a file opened for reading among them), keeps
// a log of them, and acts on the one a FaultPlan names: fails it with a
// chosen errno (that call only, or it and every later one), lets a write
// store or a read read only half of its bytes without an error, makes a
// read return a byte otherwise than it stands, or stops the caller right
// after the call, as a process killed at that moment stops.
#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "store/file_system.h"
#include "store/support/forwarding_file_system.h"

namespace ambrel::test {

enum class CallKind {
  kFixDirectory,
  kOpenForWriting,
  kWrite,
  kCopyFrom,
  kErrorIndicator,
  kFlushToDevice,
  kClose,
  kReadWholeFile,
  kOpenForReading,
  kRemove,
  kRename,
  kSyncDirectory,
  kCheckExists,
  kReadAt,
};

// One call through the seam: its kind and the path it named (a rename names
// two; calls on a file name the file they were opened for).
struct Call {
  CallKind kind;
  std::string path;
  std::string target;  // the new name of a rename, else empty

  // A one-line description for assertion messages, e.g. "rename a -> b".
  std::string Describe() const;
};

// Thrown right after the call a stop plan names. Deliberately not derived
// from std::exception, so that nothing in the code under test that handles
// ordinary errors can catch it: the caller unwinds as if it had vanished.
struct ProcessStopped {};

struct FaultPlan {
  enum class Action {
    kNone,            // every call goes through
    kFailOnce,        // call number fails with error; later calls go through
    kFailFromThenOn,  // call number and every later call fail with error
    kShortWrite,      // call number, when a write or copy, stores half its bytes, no error
    kShortRead,       // call number, when a read, reads half its bytes, no error
    kOtherBytes,      // call number, when a read, returns one byte otherwise than it stands
    kStopAfter,       // call number goes through, then ProcessStopped is thrown
  };
  Action action = Action::kNone;
  int callNumber = 0;  // counted from 1 over every call through the double
  int error = EIO;

  static FaultPlan None() { return {}; }
  static FaultPlan FailOnce(int call, int error) { return {Action::kFailOnce, call, error}; }
  static FaultPlan FailFromThenOn(int call, int error) {
    return {Action::kFailFromThenOn, call, error};
  }
  static FaultPlan ShortWrite(int call) { return {Action::kShortWrite, call, 0}; }
  static FaultPlan ShortRead(int call) { return {Action::kShortRead, call, 0}; }
  static FaultPlan OtherBytes(int call) { return {Action::kOtherBytes, call, 0}; }
  static FaultPlan StopAfter(int call) { return {Action::kStopAfter, call, 0}; }
};

class FaultInjectingFileSystem : public ForwardingFileSystem {
 public:
  FaultInjectingFileSystem(FileSystem& target, FaultPlan plan)
      : ForwardingFileSystem(target), plan_(plan) {}

  Status FixDirectory(const std::string& storeName, std::string& fixedName) override;
  OpenedFile OpenForWriting(const std::string& path, const std::string& permissionsFrom) override;
  ReadResult ReadWholeFile(const std::string& path) override;
  OpenedForReading OpenForReading(const std::string& path) override;
  Status Remove(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status SyncDirectory(const std::string& path) override;
  Status CheckExists(const std::string& path) override;

  // Every call so far, in order; calls()[n - 1] is call number n.
  const std::vector<Call>& calls() const { return calls_; }

  // Whether the plan acted on a call: failed it, shortened it or stopped
  // after it. False once the operation under test made fewer calls than the
  // plan's number, which ends a loop over call numbers.
  bool fired() const { return firedCall_ != 0; }

  // The call the plan first acted on. Requires fired().
  const Call& firedCall() const { return calls_.at(static_cast<size_t>(firedCall_ - 1)); }

  // What the double does with the call it has just logged.
  struct Decision {
    int error = 0;            // non-zero: fail the call with this errno
    bool shortWrite = false;  // store half of the bytes, no error
    bool shortRead = false;   // read half of the bytes, no error
    bool otherBytes = false;  // change one byte of what was read
  };
  // Logs a call and decides its fate. For the calls of FaultInjectingFile.
  Decision Begin(Call call);
  // Ends the call logged last: throws ProcessStopped when the plan says so.
  void End();

 private:
  FaultPlan plan_;
  std::vector<Call> calls_;
  int firedCall_ = 0;
};

}  // namespace ambrel::test
