// A row's depth and its print in either form.
#include "store/publication/row_table.h"

#include "xml/text_printer.h"

namespace ambrel {

Row RowOf(RowKind kind, const TiXmlNode& node) {
  return Row{&node, 0, 0, static_cast<uint32_t>(kind) & 3u, 0};
}

int RowDepth(const Row& row) {
  if (row.Kind() == RowKind::Entry) return 2;
  const TiXmlNode* parent = row.node->Parent();
  return parent == nullptr || parent->Type() == TiXmlNode::TINYXML_DOCUMENT ? 0 : 1;
}

size_t PrintRow(const Row& row, std::string* compact, std::string* indented) {
  const int depth = RowDepth(row);
  switch (row.Kind()) {
    case RowKind::Entry:
    case RowKind::Whole:
      if (compact != nullptr && indented == nullptr) {
        return xml::PrintCompactForm(*row.node, *compact, depth);
      }
      xml::PrintTextForms(*row.node, compact, indented, {}, depth);
      return 0;
    case RowKind::Opening:
      return xml::PrintOpeningLine(*row.node->ToElement(), depth, compact, indented);
    case RowKind::Closing:
      return xml::PrintClosingLine(*row.node->ToElement(), depth, compact, indented);
  }
  return 0;
}

bool PrintCompactRows(std::vector<Row>& rows, std::string& compact) {
  bool fits = true;
  for (Row& row : rows) {
    const size_t before = compact.size();
    const size_t overhead = PrintRow(row, &compact, nullptr);
    const size_t compactLength = compact.size() - before;
    const size_t indentedLength = compactLength + overhead;
    if (compactLength > UINT32_MAX || indentedLength > LongestRow) fits = false;
    row.compactLength = static_cast<uint32_t>(compactLength);
    row.indentedLength = static_cast<uint32_t>(indentedLength & LongestRow);
  }
  return fits;
}

}  // namespace ambrel
