// The counting, fault-injecting file-system double.
#include "store/support/fault_file_system.h"

#include <utility>

namespace ambrel::test {
namespace {

// Forwards file-system calls to a real target while counting them and making a chosen one fail,
// fall short or stop the caller. Each counted call runs between Begin and End: Begin logs it and
// consults the plan, the body forwards it or substitutes an error, and End may throw. Files opened
// here are wrapped so that their counted calls go through the same pair, which gives file and
// file-system calls one log and one numbering. The wrappers keep a reference to the double, so it
// must outlive the files it opened.
const char* KindName(CallKind kind) {
  switch (kind) {
    case CallKind::kFixDirectory:
      return "fix directory";
    case CallKind::kOpenForWriting:
      return "open for writing";
    case CallKind::kWrite:
      return "write";
    case CallKind::kCopyFrom:
      return "copy from";
    case CallKind::kErrorIndicator:
      return "error indicator";
    case CallKind::kFlushToDevice:
      return "flush to device";
    case CallKind::kClose:
      return "close";
    case CallKind::kReadWholeFile:
      return "read whole file";
    case CallKind::kOpenForReading:
      return "open for reading";
    case CallKind::kRemove:
      return "remove";
    case CallKind::kRename:
      return "rename";
    case CallKind::kSyncDirectory:
      return "sync directory";
    case CallKind::kCheckExists:
      return "check exists";
    case CallKind::kReadAt:
      return "read at";
  }
  return "?";
}

// The failure a plan injects into call: its errno, and the call named as the
// double names it.
Status Injected(const Call& call, int error) {
  return call.target.empty()
             ? Status::FromErrno(KindName(call.kind), call.path, error)
             : Status::FromErrno(KindName(call.kind), call.path, call.target, error);
}

// A file opened for reading through the double: its reads are counted and
// may fail like the double's own calls. A failing read reads half of what
// was asked for and fails, as a read that meets a bad sector does; a short
// one reads half without a failure; one of other bytes changes a byte.
class FaultInjectingReadableFile : public ReadableFile {
 public:
  FaultInjectingReadableFile(FaultInjectingFileSystem& owner, std::unique_ptr<ReadableFile> inner,
                             std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}

  // Not logged, so asking for the identity does not shift the numbers of later calls.
  const FileIdentity& Identity() const override { return inner_->Identity(); }

  ReadCount ReadAt(uint64_t offset, char* data, size_t length) override {
    const auto decision = owner_.Begin({CallKind::kReadAt, path_, ""});
    const bool partial = decision.error != 0 || decision.shortRead;
    ReadCount read = inner_->ReadAt(offset, data, partial ? length / 2 : length);
    if (decision.error != 0) read.status = Injected({CallKind::kReadAt, path_, ""}, decision.error);
    // A byte in the middle, as a sector the disk changed returns it.
    if (decision.otherBytes && read.count != 0) data[read.count / 2] ^= 0x20;
    owner_.End();
    return read;
  }

  int Descriptor() const override { return inner_->Descriptor(); }

  // The file underneath, for a copy from this one: the copy's own reads
  // belong to the copy's call.
  ReadableFile& inner() const { return *inner_; }

 private:
  FaultInjectingFileSystem& owner_;
  std::unique_ptr<ReadableFile> inner_;
  std::string path_;
};

// The file underneath a file opened for reading through the double.
ReadableFile& Unwrapped(ReadableFile& file) {
  // A file that was not opened through the double fails the cast and is passed on unchanged.
  auto* wrapped = dynamic_cast<FaultInjectingReadableFile*>(&file);
  return wrapped != nullptr ? wrapped->inner() : file;
}

// A file opened through the double: its calls are counted and may fail like
// the double's own. A failed close still closes the file underneath, so long
// fault loops leak nothing.
class FaultInjectingFile : public WritableFile {
 public:
  FaultInjectingFile(FaultInjectingFileSystem& owner, std::unique_ptr<WritableFile> inner,
                     std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}

  size_t Write(const char* data, size_t length) override {
    const auto decision = owner_.Begin({CallKind::kWrite, path_, ""});
    // A failing write stores part of the bytes and sets the error indicator,
    // as a write that runs out of space does.
    const bool partial = decision.error != 0 || decision.shortWrite;
    // Halving rounds down: 9 bytes become 4. With shortWrite alone the smaller count is the
    // caller's only sign, since no error is recorded.
    const size_t written = inner_->Write(data, partial ? length / 2 : length);
    // Kept after the call, so a plan that fails just this write still shows up when the error
    // indicator is read later under its own call number.
    if (decision.error != 0) injectedError_ = decision.error;
    owner_.End();
    return written;
  }

  // A failing copy stores part of the bytes and fails, as a copy that runs
  // out of space does.
  CopyCount CopyFrom(ReadableFile& source, uint64_t offset, size_t length) override {
    const auto decision = owner_.Begin({CallKind::kCopyFrom, path_, ""});
    const bool partial = decision.error != 0 || decision.shortWrite;
    CopyCount copied = inner_->CopyFrom(Unwrapped(source), offset, partial ? length / 2 : length);
    if (decision.error != 0) {
      copied.status = Injected({CallKind::kCopyFrom, path_, ""}, decision.error);
    }
    owner_.End();
    return copied;
  }

  Status ErrorIndicator() const override {
    const auto decision = owner_.Begin({CallKind::kErrorIndicator, path_, ""});
    Status status;
    if (decision.error != 0) {
      status = Injected({CallKind::kErrorIndicator, path_, ""}, decision.error);
    } else if (injectedError_ != 0) {
      status = Injected({CallKind::kWrite, path_, ""}, injectedError_);
    } else {
      status = inner_->ErrorIndicator();
    }
    owner_.End();
    return status;
  }

  Status FlushToDevice() override {
    const auto decision = owner_.Begin({CallKind::kFlushToDevice, path_, ""});
    const Status status = decision.error != 0
                              ? Injected({CallKind::kFlushToDevice, path_, ""}, decision.error)
                              : inner_->FlushToDevice();
    owner_.End();
    return status;
  }

  Status Close() override {
    const auto decision = owner_.Begin({CallKind::kClose, path_, ""});
    const Status closed = inner_->Close();
    owner_.End();
    return decision.error != 0 ? Injected({CallKind::kClose, path_, ""}, decision.error) : closed;
  }

 private:
  FaultInjectingFileSystem& owner_;
  std::unique_ptr<WritableFile> inner_;
  std::string path_;
  // The errno of the latest failed write, 0 while none has failed; nothing resets it.
  int injectedError_ = 0;
};

}  // namespace

std::string Call::Describe() const {
  std::string text = std::string(KindName(kind)) + " " + path;
  // The arrow depends on a non-empty target, not on the kind of call.
  if (!target.empty()) text += " -> " + target;
  return text;
}

FaultInjectingFileSystem::Decision FaultInjectingFileSystem::Begin(Call call) {
  calls_.push_back(std::move(call));
  const int number = static_cast<int>(calls_.size());
  Decision decision;
  bool acts = false;
  switch (plan_.action) {
    case FaultPlan::Action::kNone:
      break;
    case FaultPlan::Action::kFailOnce:
      acts = number == plan_.callNumber;
      if (acts) decision.error = plan_.error;
      break;
    case FaultPlan::Action::kFailFromThenOn:
      acts = number >= plan_.callNumber;
      if (acts) decision.error = plan_.error;
      break;
    case FaultPlan::Action::kShortWrite:
      acts = number == plan_.callNumber &&
             (calls_.back().kind == CallKind::kWrite || calls_.back().kind == CallKind::kCopyFrom);
      decision.shortWrite = acts;
      break;
    case FaultPlan::Action::kShortRead:
    case FaultPlan::Action::kOtherBytes:
      acts = number == plan_.callNumber && calls_.back().kind == CallKind::kReadAt;
      decision.shortRead = acts && plan_.action == FaultPlan::Action::kShortRead;
      decision.otherBytes = acts && plan_.action == FaultPlan::Action::kOtherBytes;
      break;
    case FaultPlan::Action::kStopAfter:
      acts = number == plan_.callNumber;
      break;
  }
  if (acts && firedCall_ == 0) firedCall_ = number;
  return decision;
}

// Called after the forwarded work and before the result is returned: the effect on the target has
// happened, but the caller never learns its outcome.
void FaultInjectingFileSystem::End() {
  if (plan_.action == FaultPlan::Action::kStopAfter &&
      static_cast<int>(calls_.size()) == plan_.callNumber) {
    throw ProcessStopped{};
  }
}

Status FaultInjectingFileSystem::FixDirectory(const std::string& storeName,
                                              std::string& fixedName) {
  const Call call{CallKind::kFixDirectory, storeName, ""};
  const Decision decision = Begin(call);
  const Status status = decision.error != 0 ? Injected(call, decision.error)
                                            : target().FixDirectory(storeName, fixedName);
  End();
  return status;
}

OpenedFile FaultInjectingFileSystem::OpenForWriting(const std::string& path,
                                                    const std::string& permissionsFrom) {
  const Call call{CallKind::kOpenForWriting, path, ""};
  const Decision decision = Begin(call);
  OpenedFile opened;
  if (decision.error != 0) {
    opened.status = Injected(call, decision.error);
  } else {
    opened = target().OpenForWriting(path, permissionsFrom);
    if (opened.file != nullptr) {
      opened.file = std::make_unique<FaultInjectingFile>(*this, std::move(opened.file), path);
    }
  }
  End();
  return opened;
}

ReadResult FaultInjectingFileSystem::ReadWholeFile(const std::string& path) {
  const Call call{CallKind::kReadWholeFile, path, ""};
  const Decision decision = Begin(call);
  ReadResult read;
  if (decision.error != 0) {
    read.status = Injected(call, decision.error);
  } else {
    read = target().ReadWholeFile(path);
  }
  End();
  return read;
}

OpenedForReading FaultInjectingFileSystem::OpenForReading(const std::string& path) {
  const Call call{CallKind::kOpenForReading, path, ""};
  const Decision decision = Begin(call);
  OpenedForReading opened;
  if (decision.error != 0) {
    opened.status = Injected(call, decision.error);
  } else {
    opened = target().OpenForReading(path);
    if (opened.status.ok()) {
      opened.file =
          std::make_unique<FaultInjectingReadableFile>(*this, std::move(opened.file), path);
    }
  }
  End();
  return opened;
}

Status FaultInjectingFileSystem::Remove(const std::string& path) {
  const Call call{CallKind::kRemove, path, ""};
  const Decision decision = Begin(call);
  const Status status =
      decision.error != 0 ? Injected(call, decision.error) : target().Remove(path);
  End();
  return status;
}

Status FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  const Call call{CallKind::kRename, from, to};
  const Decision decision = Begin(call);
  const Status status =
      decision.error != 0 ? Injected(call, decision.error) : target().Rename(from, to);
  End();
  return status;
}

Status FaultInjectingFileSystem::SyncDirectory(const std::string& path) {
  const Call call{CallKind::kSyncDirectory, path, ""};
  const Decision decision = Begin(call);
  const Status status =
      decision.error != 0 ? Injected(call, decision.error) : target().SyncDirectory(path);
  End();
  return status;
}

Status FaultInjectingFileSystem::CheckExists(const std::string& path) {
  const Call call{CallKind::kCheckExists, path, ""};
  const Decision decision = Begin(call);
  const Status status =
      decision.error != 0 ? Injected(call, decision.error) : target().CheckExists(path);
  End();
  return status;
}

}  // namespace ambrel::test
