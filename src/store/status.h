// The result of a store operation: ok, or a kind of failure with a message
// that names the call and the file it failed on ("rename ambrel.xml.pending
// to ambrel.xml: No space left on device") and, when a system call failed,
// the errno it reported, for the callers that decide on it (ENOENT is the
// first save) or write it into a save's message.
//
// An ok status holds no text: making, copying and testing one allocates
// nothing. A failure's message is composed once, where it is found.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

namespace ambrel {

// The errno the store reports for an entry that is not a regular file (a
// FIFO, a device, a directory where a file should be): nothing is read from
// it.
inline constexpr int NotRegularFile = ENODEV;

class Status {
 public:
  enum class Kind : unsigned char {
    Ok,
    NotFound,     // no entry of that name (ENOENT)
    IoError,      // a call failed with another errno, or stored fewer bytes
    OutOfMemory,  // memory ran out (ENOMEM)
  };

  // Ok.
  Status() = default;

  // call failed on file with error, an errno (EIO when it is 0: a failure
  // never reads as ok): "<call> <file>: <what the errno says>".
  static Status FromErrno(const char* call, const std::string& file, int error);
  // The same for a call on two files: "<call> <from> to <to>: ...".
  static Status FromErrno(const char* call, const std::string& from, const std::string& to,
                          int error);
  // A failure without an errno, in words of its own.
  static Status IoError(std::string message) { return {Kind::IoError, 0, std::move(message)}; }

  // The same failure (kind and errno) told in other words: a caller that
  // reports a call's failure in a form of its own.
  Status Retold(std::string message) const { return {kind_, error_, std::move(message)}; }

  bool ok() const { return kind_ == Kind::Ok; }
  bool IsNotFound() const { return kind_ == Kind::NotFound; }
  Kind kind() const { return kind_; }
  // The errno of the failed call; 0 when ok or when the failure has none.
  int error() const { return error_; }
  // "" when ok.
  const std::string& message() const { return message_; }

 private:
  Status(Kind kind, int error, std::string message)
      : kind_(kind), error_(error), message_(std::move(message)) {}

  Kind kind_ = Kind::Ok;
  int error_ = 0;
  std::string message_;
};

}  // namespace ambrel
