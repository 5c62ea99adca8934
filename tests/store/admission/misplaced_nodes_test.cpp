// Where the store holds no comment or CDATA section that took in what
// followed it, and no text: a store file is judged above its entries only
// (an entry's content is a delta's, as it came), a delta everywhere for the
// first and in its root and containers for text. Text before the root's
// first element is a document's own, and text in elements of other names
// is left alone.
#include "store/admission/misplaced_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/admission/store_text.h"
#include "xml/document.h"

namespace ambrel {
namespace {

using admission::TextRefusal;
using admission::TextRefusalKind;

struct Case {
  const char* what;
  std::string text;
  TextRefusalKind asStore;  // None: loads
  TextRefusalKind asDelta;  // None: taken
};

// The store file's judgement before its repair, or the delta's before its
// merge: what the text is refused for.
TextRefusalKind AsStore(const std::string& text, TextRefusal& refusal) {
  xml::Document document;
  std::string bytes = text;
  return admission::ParseStoreText(document, bytes, &refusal) ? TextRefusalKind::None
                                                              : refusal.kind;
}

TextRefusalKind AsDelta(const std::string& text, TextRefusal& refusal) {
  xml::Document document;
  std::string bytes = text;
  if (!admission::ParseDeltaText(document, bytes, &refusal)) return refusal.kind;
  TiXmlElement* root = document.RootElement();
  if (root == nullptr) return TextRefusalKind::None;
  return admission::DeltaCanBeStored(bytes, *root, &refusal) ? TextRefusalKind::None : refusal.kind;
}

TEST(MisplacedNodesTest, StoreFilesAboveTheirEntriesAndDeltasEverywhere) {
  using K = TextRefusalKind;
  const std::string s = "<?xml ?><Kalmo Delta=\"1\">";
  const std::string end = "</Kalmo>";
  const std::vector<Case> cases = {
      {"plain comments and CDATA",
       s +
           "<!-- c --><Alerts ID=\"720896\"><!-- d --><Alert ID=\"1\">"
           "<![CDATA[ x ]]></Alert></Alerts>" +
           end,
       K::None, K::None},
      {"comment holding <!-- at the top level", "<!-- a <!-- b -->" + s + end,
       K::CommentHoldsComment, K::CommentHoldsComment},
      {"comment holding <!-- in the root", s + "<!-- a <!-- b -->" + end, K::CommentHoldsComment,
       K::CommentHoldsComment},
      {"comment holding <!-- in a container",
       s + "<Alerts ID=\"720896\"><!-- a <Alert ID=\"1\" /><!-- b --></Alerts>" + end,
       K::CommentHoldsComment, K::CommentHoldsComment},
      {"comment holding <!-- in an element of another name",
       s + "<Notes><!-- a <!-- b --></Notes>" + end, K::CommentHoldsComment,
       K::CommentHoldsComment},
      {"comment holding <!-- in an entry",
       s + "<Alerts ID=\"720896\"><Alert ID=\"1\"><!-- a <!-- b --></Alert></Alerts>" + end,
       K::None, K::CommentHoldsComment},
      {"CDATA after the root", s + end + "<![CDATA[ x ]]>", K::CdataOutsideRoot,
       K::CdataOutsideRoot},
      {"CDATA holding <![CDATA[ in an entry",
       s + "<Alerts ID=\"720896\"><Alert ID=\"1\"><![CDATA[ a <![CDATA[ b ]]></Alert></Alerts>" +
           end,
       K::None, K::CdataHoldsCdata},
      {"text in a container", s + "<Alerts ID=\"720896\">=Alert ID=\"1\" /></Alerts>" + end,
       K::TextAmongElements, K::TextAmongElements},
      {"text in a container without ID", s + "<Views>x<View Name=\"v\" /></Views>" + end,
       K::TextAmongElements, K::TextAmongElements},
      {"text in Users", s + "<Users>=User Validated=\"1\" /></Users>" + end, K::TextAmongElements,
       K::TextAmongElements},
      {"CDATA in a container", s + "<Groups ID=\"720896\"><![CDATA[ x ]]></Groups>" + end,
       K::TextAmongElements, K::TextAmongElements},
      {"white space CDATA in a container", s + "<Groups ID=\"720896\"><![CDATA[ ]]></Groups>" + end,
       K::None, K::None},
      {"text in the root after its first element", s + "<Groups ID=\"720896\" />=Views />" + end,
       K::TextAmongElements, K::TextAmongElements},
      {"text in the root before its first element", s + "note<Groups ID=\"720896\" />" + end,
       K::None, K::None},
      {"text in a root without elements", s + "note" + end, K::None, K::None},
      {"text in an element of another name", s + "<Notes>note<N /></Notes>" + end, K::None,
       K::None},
      {"text in an entry",
       s + "<Alerts ID=\"720896\"><Alert ID=\"1\">note<A /></Alert></Alerts>" + end, K::None,
       K::None},
  };
  for (const Case& c : cases) {
    TextRefusal refusal;
    EXPECT_EQ(c.asStore, AsStore(c.text, refusal)) << c.what << " as a store file";
    if (c.asStore == K::TextAmongElements) {
      // At the text, past the root's start tag.
      EXPECT_EQ(1, refusal.row) << c.what;
      EXPECT_GT(refusal.column, static_cast<int>(s.size())) << c.what;
      EXPECT_FALSE(refusal.detail.empty()) << c.what;
    }
    refusal = TextRefusal{};
    EXPECT_EQ(c.asDelta, AsDelta(c.text, refusal)) << c.what << " as a delta";
    if (c.asDelta == K::CommentHoldsComment) {
      const size_t open = c.text.find("<!-- a");
      EXPECT_EQ(open, refusal.offset) << c.what;
      EXPECT_EQ(c.text.find("-->", open) + 3, refusal.end) << c.what;
    }
  }
}

}  // namespace
}  // namespace ambrel
