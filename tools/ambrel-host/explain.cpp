#include "explain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

#include "ambrel/host_abi.h"
#include "ambrel/store_files.h"
#include "ambrel/store_schema.h"
#include "judgement.h"
#include "xml/document.h"

namespace ambrel::host {
namespace {

// Levenshtein distance without regard to case, kept in a single row: after pass i, row[j] is the
// distance from the first i characters of a to the first j of b. "Grups" to "Groups" gives 1, one
// insertion.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      // The old row[j] has just been overwritten, but the next column needs it as its diagonal.
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool IsContainerName(const std::vector<std::string>& containers, const std::string& name) {
  return std::find(containers.begin(), containers.end(), name) != containers.end();
}

// "Grups is no container name (Groups?)" for a name close to a known one.
std::string NearMiss(const std::vector<std::string>& containers, const std::string& name) {
  for (const std::string& known : containers) {
    // The first known name within two edits wins. An exact name has distance 0 and would match
    // too, so the caller rules that out beforehand.
    if (EditDistance(name, known) <= 2) return name + " is no container name (" + known + "?)";
  }
  return "";
}

bool ReadsAsModuleId(const TiXmlElement& element) {
  int id = 0;
  return element.QueryIntAttribute(AMBREL_ID_ATTRIBUTE, &id) == TIXML_SUCCESS &&
         id == AMBREL_MODULE_ID;
}

// An absent attribute reads as none without quotes, which keeps it apart from an empty one, shown
// as "".
std::string Quoted(const char* value) {
  return value == nullptr ? "none" : "\"" + std::string(value) + "\"";
}

// The pointer leads into the map and is good for as long as that entry is; null means the snapshot
// has no such file.
const FileSeen* Find(const FileSizes& files, const std::string& name) {
  const auto found = files.find(name);
  return found == files.end() ? nullptr : &found->second;
}

bool HasBytes(const FileSeen* file) { return file != nullptr && file->Regular() && file->size > 0; }

// Why a file at the name cannot be read, as the module's read finds it: not
// a regular file, or the error of opening it; "" when it opens.
std::string WhyReadFails(const std::string& name, const FileSeen& file) {
  if (!file.Regular()) return name + " is " + KindOfFile(file) + ", not a regular file";
  const int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return name + ": " + std::strerror(errno);
  close(descriptor);
  return "";
}

std::string WhyFileNotLoadable(const std::string& name) {
  std::string bytes;
  if (!ReadWholeFile(name, bytes)) return std::strerror(errno);
  return WhyNotLoadable(bytes);
}

}  // namespace

// The delta is judged a second time, and the blame moves on to the save when that finds nothing.
// saveEvidence is text such as SaveEvidence returns; empty, it is replaced by the two causes that
// leave no trace here.
std::string WhyRefused(const std::string& deltaBytes, const std::string& saveEvidence) {
  try {
    const std::string why = offline::WhyDeltaRefused(deltaBytes);
    if (!why.empty()) return why;
  } catch (const std::bad_alloc&) {
    return "out of memory while checking the delta";
  }
  return "the delta passes every check of text entering the store, and the store file was not "
         "replaced: its merge, printing or save failed (" +
         (saveEvidence.empty() ? std::string("out of memory, or the store file could not be "
                                             "written")
                               : saveEvidence) +
         "); nothing changed, and the store file is as it was";
}

std::string WhyNothingPublished(const std::string& deltaBytes) {
  xml::Document document;
  if (!offline::ReadDelta(deltaBytes, document)) return "";
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) return "not a delta: the document has no root element";
  int delta = 0;
  if (root->QueryIntAttribute(AMBREL_DELTA_ATTRIBUTE, &delta) != TIXML_SUCCESS) {
    return "not a delta: the root " + root->ValueStr() + " has Delta " +
           Quoted(root->Attribute(AMBREL_DELTA_ATTRIBUTE)) + ", not a non-zero integer";
  }
  if (delta == 0) return "not a delta: the root " + root->ValueStr() + " has Delta=\"0\"";
  const std::vector<std::string> containers = offline::DeltaContainerNames();
  std::vector<std::string> hints;
  bool users = false;
  for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == AMBREL_USERS_ELEMENT) {
      users = true;
    } else if (IsContainerName(containers, name) && !ReadsAsModuleId(*child)) {
      hints.push_back(name + " has ID " + Quoted(child->Attribute(AMBREL_ID_ATTRIBUTE)) + ", not " +
                      std::to_string(AMBREL_MODULE_ID));
    } else if (!IsContainerName(containers, name)) {
      const std::string miss = NearMiss(containers, name);
      if (!miss.empty()) hints.push_back(miss);
    }
  }
  std::string reason = users ? "addressed nothing of this module: its Users element held no change "
                               "that took effect"
                             : "addressed nothing of this module: no container with ID " +
                                   std::to_string(AMBREL_MODULE_ID);
  for (const std::string& hint : hints) reason += "; " + hint;
  return reason;
}

std::string WhyNotLoadable(const std::string& fileBytes) {
  try {
    return offline::JudgeStoreFile(fileBytes).why;
  } catch (const std::bad_alloc&) {
    return "out of memory while loading it";
  }
}

// The type field holds just the S_IFMT bits, as StoreFiles masks them, so it compares directly
// with S_IFREG.
bool FileSeen::Regular() const { return type == S_IFREG; }

// An inode number is unique within one device, so both must match. A rename on the same file
// system keeps both.
bool FileSeen::SameFile(const FileSeen& other) const {
  return device == other.device && inode == other.inode;
}

// A symbolic link can show up for a companion, which StoreFiles examines with lstat, but not for
// the store file, whose link it follows.
std::string KindOfFile(const FileSeen& file) {
  switch (file.type) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a directory";
    case S_IFIFO:
      return "a FIFO";
    case S_IFLNK:
      return "a symbolic link";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    default:
      return "not a regular file";
  }
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // Never blocks: a FIFO or a device at the name is refused, as the module
  // refuses it.
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return false;
  struct stat status;
  if (fstat(file, &status) != 0) {
    const int error = errno;
    close(file);
    errno = error;
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    close(file);
    // ENODEV, as the module's file system names it: not a regular file.
    errno = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
    return false;
  }
  bytes.clear();
  // Read into room of the file's size: growing as it goes would need the
  // old and the new room at once.
  bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = read(file, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(file);
      errno = error;
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(count));
  }
  close(file);
  return true;
}

// Takes a snapshot of the entries in the current directory whose names begin with the store file's
// name, which takes in its companions. A directory that cannot be opened gives the same empty map
// as one without such files.
FileSizes StoreFiles() {
  FileSizes files;
  const std::string prefix = AMBREL_STORE_FILE;
  DIR* directory = opendir(".");
  if (directory == nullptr) return files;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // The store file may be a link, which the module resolves; no companion
    // is ever followed.
    struct stat status;
    const int found = name == prefix ? stat(name.c_str(), &status) : lstat(name.c_str(), &status);
    // An entry removed since readdir named it, or a store link without a target, is left out and
    // so counts as missing.
    if (found != 0) continue;
    FileSeen& file = files[name];
    file.type = status.st_mode & S_IFMT;
    file.size = static_cast<uint64_t>(status.st_size);
    file.device = status.st_dev;
    file.inode = status.st_ino;
  }
  closedir(directory);
  return files;
}

OpenFindings ExplainOpen(const FileSizes& before, const FileSizes& after, bool published) {
  OpenFindings findings;
  const std::string store = AMBREL_STORE_FILE;
  const std::string backup = store + AMBREL_BACKUP_SUFFIX;
  const FileSeen* storeBefore = Find(before, store);
  const FileSeen* backupBefore = Find(before, backup);
  if (!published) {
    std::string why;
    for (const std::string& name : {store, backup}) {
      const FileSeen* file = Find(before, name);
      if (file != nullptr && why.empty()) why = WhyReadFails(name, *file);
    }
    findings.reasons.push_back(
        "Open published no store: " +
        (why.empty() ? std::string("the store's directory or file could not be read") : why) +
        "; nothing was moved or written, and every delta is refused until an Open succeeds");
    return findings;
  }
  // Copies kept aside, each named after the file it was (a rename keeps the
  // file), with why it did not load; read only when there is one.
  const std::string unreadable = store + AMBREL_UNREADABLE_SUFFIX;
  std::map<std::string, std::string> whyNot;  // store or backup name: why it did not load
  for (const auto& [name, file] : after) {
    if (name.compare(0, unreadable.size(), unreadable) != 0 || before.count(name) != 0) continue;
    const std::string origin = storeBefore != nullptr && storeBefore->SameFile(file)     ? store
                               : backupBefore != nullptr && backupBefore->SameFile(file) ? backup
                                                                                         : "";
    const std::string why = WhyFileNotLoadable(name);
    if (!origin.empty()) whyNot[origin] = why;
    findings.fileEvents.push_back(
        "kept aside as " + name + " (" + std::to_string(file.size) +
        " bytes): " + (origin.empty() ? std::string("a store file") : origin) +
        " could not be loaded" + (why.empty() ? "" : " (" + why + ")") +
        "; its configuration is not in use and needs an operator");
    findings.keptAsideOrBackup = true;
  }
  const bool storeLoaded = HasBytes(storeBefore) && whyNot.count(store) == 0;
  const bool backupLoaded = !storeLoaded && HasBytes(backupBefore) && whyNot.count(backup) == 0;
  if (backupLoaded) {
    const std::string why = whyNot.count(store) != 0 ? whyNot[store]
                            : storeBefore == nullptr ? "it was missing"
                                                     : "it was empty";
    findings.reasons.push_back(store + " could not be loaded (" + why + "); the backup " + backup +
                               " was loaded in its place");
    findings.keptAsideOrBackup = true;
  } else if (!storeLoaded && (storeBefore != nullptr || backupBefore != nullptr)) {
    findings.reasons.push_back("no store file could be loaded: Open published the fresh store");
  }
  return findings;
}

// Leftovers are judged from after alone, so one that was already in before is reported again. The
// earlier snapshot serves to notice that the store has vanished.
std::vector<std::string> FileEvents(const FileSizes& before, const FileSizes& after) {
  std::vector<std::string> events;
  const std::string store = AMBREL_STORE_FILE;
  for (const auto& [name, file] : after) {
    const std::string sized =
        name + " (" + (file.Regular() ? std::to_string(file.size) + " bytes" : KindOfFile(file)) +
        ")";
    if (name == store + AMBREL_PENDING_SUFFIX) {
      events.push_back("left over: " + sized + ", the text of a save that did not finish");
    } else if (name == store + AMBREL_BACKUP_SUFFIX) {
      events.push_back("left over: " + sized +
                       ", the previous store of a save that did not finish");
    }
  }
  if (before.count(store) != 0 && after.count(store) == 0) events.push_back(store + " is gone");
  return events;
}

// While a descriptor is open, the file system cannot hand the file's inode number to a new file,
// which SameFile would then take for the old one. Anything but a regular file is let go at once,
// and -1 stands for nothing held.
HeldFile::HeldFile(const char* name, bool hold) {
  if (!hold) return;
  descriptor_ = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status;
  if (descriptor_ >= 0 && (fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode))) {
    close(descriptor_);
    descriptor_ = -1;
  }
}

HeldFile::~HeldFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

// Judges a save by whether another file now stands at the store's name: inode 40 before and after
// on one device means it failed, 40 and then 41 gives "". A store that was absent before and is a
// regular file now also counts as saved.
std::string SaveProblem(const FileSizes& before, const FileSizes& after) {
  const std::string store = AMBREL_STORE_FILE;
  const FileSeen* now = Find(after, store);
  if (now == nullptr) return "the save failed: " + store + " is missing";
  if (!now->Regular()) return "the save failed: " + store + " is " + KindOfFile(*now);
  const FileSeen* was = Find(before, store);
  if (was != nullptr && was->SameFile(*now)) {
    const std::string evidence = SaveEvidence(after);
    return "the save failed: " + store + " was not replaced; it holds what it held before" +
           (evidence.empty() ? "" : " (" + evidence + ")");
  }
  return "";
}

// Mixes the snapshot with the present state of the directory, so it is best called soon after the
// failed save. An empty result means none of the three causes was found, not that the save worked.
std::string SaveEvidence(const FileSizes& files) {
  const std::string pending = std::string(AMBREL_STORE_FILE AMBREL_PENDING_SUFFIX);
  std::vector<std::string> seen;
  if (access(".", W_OK) != 0) seen.push_back("the store's directory is not writable");
  // A regular pending file is no obstacle worth naming, so it is passed over here; FileEvents
  // lists it as a leftover.
  if (const FileSeen* file = Find(files, pending); file != nullptr && !file->Regular()) {
    seen.push_back(pending + ", where the save writes its new text, is " + KindOfFile(*file));
  }
  struct statvfs space;
  // f_bavail counts the blocks open to unprivileged users, so it can be 0 while a reserve for root
  // remains.
  if (statvfs(".", &space) == 0 && space.f_bavail == 0) seen.push_back("the file system is full");
  std::string text;
  for (const std::string& line : seen) text += (text.empty() ? "" : "; ") + line;
  return text;
}

}  // namespace ambrel::host
