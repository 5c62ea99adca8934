// A refused text leaves one account of why: the refusal a caller asks for,
// and the document's error made from it, the library's error for that kind
// of node or check; asked for or not, the document's error is the same.
#include "store/admission/store_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/document.h"
#include "xml/error_table.h"

namespace ambrel {
namespace {

using admission::FoundIn;
using admission::TextRefusal;
using admission::TextRefusalKind;

// Chooses the path a case takes through Admits. StoreLoad has two steps, so a case can be refused
// by the parse or by the read back of the print, while DeltaParse has only the parse.
enum class Check { StoreLoad, DeltaParse };

// The store file's judgement as a load makes it (parse, then the read back
// of its print), or a delta's parse.
bool Admits(Check check, xml::Document& document, const std::string& text, TextRefusal* refusal) {
  // A copy of the case's text goes to the parse, so both runs of a case start from the same bytes,
  // whatever the parse does to its argument.
  std::string bytes = text;
  if (check == Check::DeltaParse) return admission::ParseDeltaText(document, bytes, refusal);
  // The read back runs only after the parse has accepted the text, so a refusal made by the parse
  // stays as the parse filled it in. The control character case passes the first step and is
  // refused by the second.
  return admission::ParseStoreText(document, bytes, refusal) &&
         admission::StorePrintLoadsBack(document, bytes, nullptr, refusal);
}

// Runs each case twice, with and without a place for the refusal, and expects one error id from
// both runs. A caller that passes nullptr must not get a vaguer error.
TEST(StoreTextTest, TheDocumentsErrorIsMadeFromTheRefusal) {
  using K = TextRefusalKind;
  struct Case {
    const char* what;
    Check check;
    std::string text;
    TextRefusalKind kind;
    // Tells the two steps of a store load apart: IndentedPrint means the text itself parsed and
    // the trouble showed only in what was printed from it.
    FoundIn foundIn;
    int errorId;
  };
  // Together with end this makes an empty root. What a case puts between the two lies inside the
  // root; what it puts before or after them lies outside.
  const std::string s = "<?xml ?><Kalmo>";
  const std::string end = "</Kalmo>";
  // The NUL case gives its length, 5, for the four characters of the element and the NUL after
  // them; without it the string would end before the NUL and hold a plain element.
  const std::vector<Case> cases = {
      {"a NUL byte", Check::StoreLoad, std::string("<a/>\0", 5), K::EmbeddedNul, FoundIn::Text,
       xml::ErrorEmbeddedNull},
      {"text after the root", Check::StoreLoad, s + end + "tail", K::TextOutsideElement,
       FoundIn::Text, xml::GenericError},
      {"a comment never closed", Check::StoreLoad, s + end + "<!-- open", K::CommentUnclosed,
       FoundIn::Text, xml::ErrorParsingComment},
      {"other markup never closed", Check::StoreLoad, s + end + "<!DOCTYPE x", K::MarkupUnclosed,
       FoundIn::Text, xml::ErrorParsingUnknown},
      {"a declaration the text ends in", Check::StoreLoad, s + end + "<?xml version='1.0'",
       K::DeclarationUnclosed, FoundIn::Text, xml::ErrorParsingDeclaration},
      {"a declaration setting holding '\"'", Check::StoreLoad, "<?xml version='1\"'?><a/>",
       K::DeclarationSetting, FoundIn::Text, xml::ErrorParsingDeclaration},
      {"read as UTF-8 and not UTF-8", Check::StoreLoad, s + "<a>\xE9 text</a>" + end, K::NotUtf8,
       FoundIn::Text, xml::GenericError},
      {"a reference to a forbidden character", Check::StoreLoad, s + "<a>&#1;</a>" + end,
       K::ForbiddenReference, FoundIn::Text, xml::GenericError},
      {"a comment holding <!-- above the entries", Check::StoreLoad, s + "<!-- a <!-- b -->" + end,
       K::CommentHoldsComment, FoundIn::Text, xml::ErrorParsingComment},
      {"CDATA outside the root", Check::StoreLoad, "<![CDATA[x]]>" + s + end, K::CdataOutsideRoot,
       FoundIn::Text, xml::ErrorParsingCdata},
      {"text among a container's elements", Check::StoreLoad,
       s + "<Alerts>text<Alert ID=\"1\" /></Alerts>" + end, K::TextAmongElements, FoundIn::Text,
       xml::ErrorReadingElementValue},
      {"a control character the print writes as a forbidden reference", Check::StoreLoad,
       s + "<a>\x01</a>" + end, K::ControlCharacter, FoundIn::IndentedPrint, xml::GenericError},
      {"a delta's comment holding <!-- in an entry", Check::DeltaParse,
       s + "<Alerts><Alert><!-- a <!-- b --></Alert></Alerts>" + end, K::CommentHoldsComment,
       FoundIn::Text, xml::ErrorParsingComment},
      {"a delta's CDATA section never closed", Check::DeltaParse, s + end + "<![CDATA[x",
       K::CdataUnclosed, FoundIn::Text, xml::ErrorParsingCdata},
  };
  for (const Case& c : cases) {
    // Each run gets its own document, so the error id read afterwards can only come from that run.
    xml::Document asked;
    TextRefusal refusal;
    EXPECT_FALSE(Admits(c.check, asked, c.text, &refusal)) << c.what;
    EXPECT_EQ(c.kind, refusal.kind) << c.what;
    EXPECT_EQ(c.foundIn, refusal.foundIn) << c.what;
    EXPECT_EQ(c.errorId, asked.ErrorId()) << c.what;
    xml::Document unasked;
    EXPECT_FALSE(Admits(c.check, unasked, c.text, nullptr)) << c.what;
    EXPECT_EQ(c.errorId, unasked.ErrorId()) << c.what;
  }
}

}  // namespace
}  // namespace ambrel
