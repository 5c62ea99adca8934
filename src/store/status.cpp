// The store's status: the kind an errno means and the words of a failure.
#include "store/status.h"

#include <cstring>

namespace ambrel {
namespace {

Status::Kind KindOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return Status::Kind::NotFound;
    case ENOMEM:
      return Status::Kind::OutOfMemory;
    default:
      return Status::Kind::IoError;
  }
}

// What the errno says, as the C library words it; the store's own for an
// entry that is not a regular file, which the library would call a missing
// device.
std::string Reason(int error) {
  if (error == NotRegularFile) return "not a regular file";
  return std::strerror(error);
}

}  // namespace

Status Status::FromErrno(const char* call, const std::string& file, int error) {
  if (error == 0) error = EIO;
  return {KindOfErrno(error), error, std::string(call) + " " + file + ": " + Reason(error)};
}

Status Status::FromErrno(const char* call, const std::string& from, const std::string& to,
                         int error) {
  if (error == 0) error = EIO;
  return {KindOfErrno(error), error,
          std::string(call) + " " + from + " to " + to + ": " + Reason(error)};
}

}  // namespace ambrel
