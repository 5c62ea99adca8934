/*
 * Hands each call, with its arguments unchanged, to the same method of the target and returns the
 * target's result as it stands, failures included. The target is held by reference, so it must
 * outlive this object.
 */
#include "store/support/forwarding_file_system.h"

namespace ambrel {

Status ForwardingFileSystem::FixDirectory(const std::string& storeName, std::string& fixedName) {
  return target_.FixDirectory(storeName, fixedName);
}
// The opened file is the target's own, so calls on it bypass a derived double unless that double
// wraps it.
OpenedFile ForwardingFileSystem::OpenForWriting(const std::string& path,
                                                const std::string& permissionsFrom) {
  return target_.OpenForWriting(path, permissionsFrom);
}
ReadResult ForwardingFileSystem::ReadWholeFile(const std::string& path) {
  return target_.ReadWholeFile(path);
}
OpenedForReading ForwardingFileSystem::OpenForReading(const std::string& path) {
  return target_.OpenForReading(path);
}
Status ForwardingFileSystem::Remove(const std::string& path) { return target_.Remove(path); }
Status ForwardingFileSystem::Rename(const std::string& from, const std::string& to) {
  return target_.Rename(from, to);
}
Status ForwardingFileSystem::SyncDirectory(const std::string& path) {
  return target_.SyncDirectory(path);
}
Status ForwardingFileSystem::CheckExists(const std::string& path) {
  return target_.CheckExists(path);
}

}  // namespace ambrel
