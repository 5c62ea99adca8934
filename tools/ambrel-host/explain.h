// What the module's records cannot say, worked out on the emulator's side
// with the module's own checks (the same functions on the same bytes) and
// the files on disk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ambrel::host {

// Why a delta was answered -1: the refusal of the module's checks of text
// entering the store, as one line ("does not parse: Error reading end tag.
// at row 1, column 27"); when it passes them all, what the files show of the
// save that failed (saveEvidence: "" when they show nothing).
std::string WhyRefused(const std::string& deltaBytes, const std::string& saveEvidence = "");

// Why a delta answered 0 sent no publication: it is not a delta, or it
// addresses nothing of this module (with hints about near misses).
std::string WhyNothingPublished(const std::string& deltaBytes);

// Why a store file's bytes are not loadable as Open judges them, or "" when
// they are: empty, or the refusal of the module's load with its skeleton
// repair.
std::string WhyNotLoadable(const std::string& fileBytes);

// A file at one of the store's names, as lstat (stat for the store file
// itself, which may be a link) finds it.
struct FileSeen {
  mode_t type = 0;  // S_IFREG, S_IFDIR, ...
  uint64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  bool Regular() const;
  bool SameFile(const FileSeen& other) const;
};
// "a directory", "a FIFO", ... for what is not a regular file.
std::string KindOfFile(const FileSeen& file);

// The store file and its companions in the working directory, by name.
using FileSizes = std::map<std::string, FileSeen>;
FileSizes StoreFiles();

// What Open did with the store file and its backup, from the listings
// before and after it: lines for the step and for its files.
struct OpenFindings {
  std::vector<std::string> reasons;
  std::vector<std::string> fileEvents;
  // A store file was kept aside, or the backup loaded in place of the store file.
  bool keptAsideOrBackup = false;
};
OpenFindings ExplainOpen(const FileSizes& before, const FileSizes& after, bool published);

// Lines about what a step did to the files: companions that appeared or are
// left over, a store file that is gone. Copies kept aside are Open's
// (ExplainOpen).
std::vector<std::string> FileEvents(const FileSizes& before, const FileSizes& after);

// Keeps a regular file at the name open while it lives (when hold is true),
// so that no file created meanwhile can get its inode: a listing after a
// step that removed the file and saved anew then tells the new store file
// from the one that was there. (Holding a removed file defers freeing its
// blocks to the close, which costs as much as the removal would have.)
class HeldFile {
 public:
  HeldFile(const char* name, bool hold);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  int descriptor_ = -1;
};

// The save behind a publication (with the store file held over a step that
// may remove it): "" when the store file was replaced during the step (a
// save writes a new file and renames it into place), else a line saying the
// save left it as it was, or missing.
std::string SaveProblem(const FileSizes& before, const FileSizes& after);

// What the files show of a save that cannot succeed: the directory not
// writable, something not a regular file where the save writes its new text,
// a file system without a free block; "" when they show nothing.
std::string SaveEvidence(const FileSizes& files);

// Reads a whole file; false with errno set when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace ambrel::host
