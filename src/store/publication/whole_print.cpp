// Both forms of a whole store printed row by row in one walk.
#include "store/publication/whole_print.h"

#include <algorithm>

#include "store/admission/store_text.h"
#include "store/publication/kept_texts.h"
#include "store/publication/row_plan.h"
#include "store/row_checksum.h"
#include "xml/text_printer.h"

namespace ambrel {
namespace {

struct PrintedWhole {
  bool same = false;
  bool fits = true;
};

// Prints every row's compact form into compact and, when indented is
// given, its indented form onto indented, in one walk. expected: the
// indented text's likely length, else 0. With loaded given too (indented
// then empty), each row's indented print is compared with loaded's text at
// its place and held only from the first row that differs, when what
// matched is copied from loaded; loaded is taken as indented when the print
// is its start, and left empty either way. same: the print is loaded's text
// byte for byte.
PrintedWhole PrintWhole(const TiXmlDocument& document, std::vector<Row>& rows,
                        CompactBuffer& compact, size_t expected, std::string* indented,
                        std::string* loaded) {
  PrintedWhole result;
  compact.Resize(0);
  // Sized before it is printed, so that the block rarely grows while it is:
  // by the indented text's size when it is expected (the compact text is
  // that text less its line ends and indentation), else by a walk that reads
  // lengths only (its estimate leaves out escapes). Fit gives the excess
  // back.
  if (expected != 0) {
    compact.Reserve(expected);
  } else {
    const size_t estimate = xml::EstimateTextFormSizes(document).compact;
    compact.Reserve(estimate + estimate / 16);
  }
  std::string piece;
  std::string indentedPiece;
  bool same = indented != nullptr && loaded != nullptr;
  size_t indentedLength = 0;
  for (Row& row : rows) {
    piece.clear();
    indentedPiece.clear();
    std::string* rowIndented = same ? &indentedPiece : indented;
    const size_t indentedBefore = rowIndented != nullptr ? rowIndented->size() : 0;
    // Without the indented form: what it would add to the compact one, so
    // its size is known before it is written, or without writing it.
    const size_t overhead = PrintRow(row, &piece, rowIndented);
    const size_t rowLength =
        rowIndented != nullptr ? rowIndented->size() - indentedBefore : piece.size() + overhead;
    // Without the indented form its checksum is taken as it is written.
    if (rowIndented != nullptr)
      row.checksum = RowChecksum(rowIndented->data() + indentedBefore, rowLength);
    if (same && loaded->compare(indentedLength, rowLength, indentedPiece) != 0) {
      // The print so far is the loaded text's start. It is copied into a
      // block of the print's expected size (the loaded one, grown, would
      // double), and the loaded text is let go. A text in another layout
      // (one line, tabs) may be far shorter than its print, which grown by
      // doubling would hold twice itself: the block is sized by a walk that
      // reads lengths only (its estimate leaves out escapes) when that is
      // larger.
      // The loaded text goes before the block is made, but for the start
      // printed so far, which in another layout is a line or none.
      same = false;
      std::string start = loaded->substr(0, indentedLength);
      std::string().swap(*loaded);
      const size_t estimate = xml::EstimateTextFormSizes(document).indented;
      indented->reserve(std::max(expected, estimate + estimate / 16));
      indented->assign(start);
      std::string().swap(start);
      indented->append(indentedPiece);
    }
    if (piece.size() > UINT32_MAX || rowLength > LongestRow) result.fits = false;
    row.compactLength = static_cast<uint32_t>(piece.size());
    row.indentedLength = static_cast<uint32_t>(rowLength & LongestRow);
    indentedLength += rowLength;
    compact.Append(piece.data(), piece.size());
  }
  if (same) {
    // The loaded text is the print, unless it goes on past it.
    same = indentedLength == loaded->size();
    loaded->resize(indentedLength);
    indented->swap(*loaded);
  }
  compact.Fit(compact.size() / CompactGrowthShare);
  result.same = same;
  return result;
}

}  // namespace

StorePrint PrintLoadedStore(const TiXmlDocument& document, std::string& loaded) {
  StorePrint print;
  print.rows = PlanRows(document, nullptr, {}).printed;
  const PrintedWhole printed =
      PrintWhole(document, print.rows, print.compact, admission::IndentedSizeExpected(loaded),
                 &print.indented, &loaded);
  print.sameAsLoaded = printed.same;
  print.rowsFit = printed.fits;
  return print;
}

bool PrintCompactWhole(const TiXmlDocument& document, std::vector<Row>& rows,
                       CompactBuffer& compact) {
  return PrintWhole(document, rows, compact, 0, nullptr, nullptr).fits;
}

}  // namespace ambrel
