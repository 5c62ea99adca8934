// A publication's steps over its values: the plan, the writer, the kept
// texts.
#include "store/publication.h"

#include <optional>
#include <utility>
#include <vector>

#include "store/publication/row_plan.h"
#include "store/publication/row_writer.h"

namespace ambrel {

struct Publication::Prepared {
  RowPlan plan;
  // The compact forms of the plan's printed rows, in order (unless whole,
  // when the compact text is printed whole into the kept block).
  std::string printedCompact;
  // How the kept texts change (unless whole).
  KeptTexts::Change change;
  // The store file of the last publication, its reused rows to be read
  // back; null when they are printed.
  std::unique_ptr<ReadableFile> source;
  // The whole indented text, when a load printed it.
  std::optional<std::string> indented;
  // False once a row is known not to be what the table would record:
  // nothing of this print is kept for the next.
  bool rowsHold = true;
  uint64_t indentedLength = 0;
};

Publication::Publication() = default;
Publication::~Publication() = default;
Publication::Publication(Publication&&) noexcept = default;
Publication& Publication::operator=(Publication&&) noexcept = default;

Publication::Publication(StorePrint print) : prepared_(std::make_unique<Prepared>()) {
  kept_.compactForWholePrint() = std::move(print.compact);
  prepared_->plan.whole = true;
  prepared_->plan.printed = std::move(print.rows);
  prepared_->rowsHold = print.rowsFit;
  prepared_->indentedLength = print.indented.size();
  prepared_->indented = std::move(print.indented);
}

void Publication::Prepare(const TiXmlDocument& document, const xml::EditJournal* edits,
                          FileSystem& fileSystem, const std::string& storeName) {
  auto prepared = std::make_unique<Prepared>();
  prepared->plan = PlanRows(document, edits, kept_.rows());
  if (!prepared->plan.whole &&
      !PrintCompactRows(prepared->plan.printed, prepared->printedCompact)) {
    // A row too long to reuse: printed whole, and nothing of it kept.
    prepared = std::make_unique<Prepared>();
    prepared->plan = PlanRows(document, nullptr, kept_.rows());
    prepared->rowsHold = false;
  }
  if (prepared->plan.whole) {
    try {
      if (!PrintCompactWhole(document, prepared->plan.printed, kept_.compactForWholePrint())) {
        prepared->rowsHold = false;
      }
    } catch (...) {
      // The kept compact text was being printed over.
      kept_ = KeptTexts();
      throw;
    }
  } else {
    prepared->change = kept_.PlanChange(prepared->plan);
    // A file of another length is not the one the last publication saved:
    // none of its rows would verify, so none is read. Whatever has the
    // length is read, each row taken only as its checksum allows.
    if (kept_.savedLength()) {
      OpenedForReading opened = fileSystem.OpenForReading(storeName);
      if (opened.status.ok() && opened.file->Identity().size == *kept_.savedLength()) {
        prepared->source = std::move(opened.file);
      }
    }
  }
  prepared_ = std::move(prepared);
}

SaveOutcome Publication::Save(FileSystem& fileSystem, const std::string& storeName,
                              Status& failure) {
  Prepared& prepared = *prepared_;
  OpenedFile pending = OpenPendingFile(fileSystem, storeName.c_str());
  WrittenText written;
  if (pending.file != nullptr) {
    if (prepared.indented) {
      written.length = prepared.indented->size();
      written.written = pending.file->Write(prepared.indented->data(), prepared.indented->size());
    } else {
      const RowsWritten rows =
          WriteRows(*pending.file, prepared.plan, kept_.rows(), prepared.source.get(),
                    kept_.compact().size());
      written = rows.text;
      if (!rows.tableHolds) prepared.rowsHold = false;
      prepared.indentedLength = written.length;
    }
  }
  return FinishSave(fileSystem, pending, written, storeName.c_str(), failure);
}

void Publication::Commit(bool saved) noexcept {
  if (prepared_ == nullptr) return;
  Prepared& prepared = *prepared_;
  const std::optional<uint64_t> savedLength =
      saved ? std::optional<uint64_t>(prepared.indentedLength) : std::nullopt;
  if (prepared.plan.whole) {
    kept_.TakeWhole(prepared.plan.printed, prepared.rowsHold, savedLength);
  } else {
    kept_.Apply(prepared.change, prepared.plan, prepared.printedCompact, prepared.rowsHold,
                savedLength);
  }
  prepared_.reset();
}

void Publication::Revert() noexcept {
  if (prepared_ == nullptr) return;
  // A whole print was made over the kept compact text: nothing is left to
  // keep. Any other change was not applied yet.
  if (prepared_->plan.whole) kept_ = KeptTexts();
  prepared_.reset();
}

}  // namespace ambrel
