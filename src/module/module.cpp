// The module's two pipelines, Open and a delta, each written out here from
// its start to the text the host receives. Both end in the same
// publication: print the store in both text forms, save the indented one as
// the store file, send the compact one to the host.
#include "module/module.h"

#include <utility>

#include "ambrel/store_schema.h"
#include "merge/element_reading.h"
#include "merge/merge_delta.h"
#include "module/host_delivery.h"
#include "module/registration.h"
#include "store/admission/store_text.h"
#include "store/file_names.h"
#include "store/skeleton.h"
#include "xml/edit_journal.h"

namespace ambrel {

Module::Module() : ownFileSystem_(NewPlatformFileSystem()), fileSystem_(*ownFileSystem_) {}

Module::Module(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

void Module::Load(HostCallback callback) {
  callback_ = callback;
  // A second Load keeps the table as it is: repeated rows would merge every
  // section entry once per copy.
  if (sections_.empty()) sections_ = SectionRows();
}

int Module::Open() {
  hasStore_ = false;
  // The texts kept were of the store this Open replaces.
  publication_ = Publication();
  // Whether the host accepted the registration is not looked at.
  SendToHost(callback_, RegistrationText());
  // A store that cannot be reached or read is not an empty one: nothing is
  // published, and no delta is taken until an Open succeeds.
  LoadOutcome loaded = LoadOutcome::ReadFailed;
  // The load prints what each file is judged on; the print of the store
  // loaded is the first save's text, and its compact form the first text
  // sent, so the store is printed once.
  StorePrint print;
  if (fileSystem_.FixDirectory(StoreFileName, storeName_).ok()) {
    loaded = LoadFileWithBackup(fileSystem_, store_, storeName_.c_str(), &sections_, &print);
  }
  if (loaded == LoadOutcome::ReadFailed) {
    store_ = xml::Document();
    return -1;
  }
  // The load hands the store back repaired and marked (the fresh skeleton
  // when nothing was loadable): a loaded one was judged on the print it
  // hands back too.
  if (loaded == LoadOutcome::Loaded) {
    publication_ = Publication(std::move(print));
  } else {
    publication_.Prepare(store_, nullptr, fileSystem_, storeName_);
  }
  // A failed save loses nothing here: the store file keeps what was loaded,
  // and the host still receives the store.
  const bool saved = Save();
  publication_.Commit(saved);
  const int delivery = SendToHost(callback_, publication_.compact(), publication_.compactSize());
  hasStore_ = true;
  return delivery;
}

void Module::AdoptStore(const xml::Document& document) {
  store_ = document;
  publication_ = Publication();
  hasStore_ = true;
}

int Module::MergeDelta(const char* data, uint32_t length) {
  if (!hasStore_) return -1;
  if (data == nullptr && length != 0) return -1;
  // Outlives every undo: the elements the merge moved into the store go back
  // into it.
  xml::Document delta;
  xml::EditJournal edits;
  try {
    std::string text = data == nullptr ? std::string() : std::string(data, length);
    if (!admission::ParseDeltaText(delta, text)) return -1;
    TiXmlElement* root = delta.RootElement();
    if (root == nullptr || !merge::ReadsNonZero(*root, AMBREL_DELTA_ATTRIBUTE)) return 0;
    if (!admission::DeltaCanBeStored(text, *root)) return -1;
    std::string().swap(text);

    // The delta is cleared after the merge: its merged elements move into
    // the store rather than being copied.
    const merge::MergeContext context{store_.RootElement(), edits, merge::LookupPolicy::Automatic,
                                      &sections_, true};
    // Every change to the store sets an indicator: without one, nothing changed.
    if (!merge::MergeDeltaInto(*root, context).Any()) {
      // Edits made final unpublished: the kept texts are no longer a print
      // of the store, and the next publication prints it whole.
      if (!edits.empty()) publication_ = Publication();
      return 0;
    }

    MarkSupportedContainers(store_, sections_, edits);
    publication_.Prepare(store_, &edits, fileSystem_, storeName_);
    if (!Save()) {
      UndoDelta(edits);
      return -1;
    }
  } catch (...) {
    // Out of memory, or anything else thrown before the store file took the
    // new document: the delta never happened.
    UndoDelta(edits);
    return -1;
  }
  // The store file holds the new document: the delta stands from here on.
  publication_.Commit(true);
  edits.Commit();
  delta.Clear();
  // The delivery's result is the host's own answer; the delta is merged and
  // saved whatever it says.
  SendToHost(callback_, publication_.compact(), publication_.compactSize());
  return 0;
}

void Module::UndoDelta(xml::EditJournal& edits) noexcept {
  publication_.Revert();
  edits.Undo();
}

bool Module::Save() {
  return publication_.Save(fileSystem_, storeName_, lastSaveFailure_) != SaveOutcome::NotSaved;
}

}  // namespace ambrel
