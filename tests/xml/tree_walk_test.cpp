// The one walk of a whole tree and what is built on it: the order and depth
// of its visits, the early stop of EveryNode, and the comparison of two trees
// node by node, on trees of any depth.
#include "xml/tree_walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xml/same_content.h"

namespace ambrel::xml {
namespace {

std::unique_ptr<TiXmlDocument> Parsed(const char* text) {
  auto document = std::make_unique<TiXmlDocument>();
  document->Parse(text);
  EXPECT_FALSE(document->Error()) << text << ": " << document->ErrorDesc();
  return document;
}

// "+value@depth" on Enter, "-value@depth" on Leave; the children of elements
// named "skip" are not walked.
struct Trace {
  bool Enter(const TiXmlNode& node, int depth) {
    text += "+" + node.ValueStr() + "@" + std::to_string(depth) + " ";
    return node.ValueStr() != "skip";
  }
  void Leave(const TiXmlNode& node, int depth) {
    text += "-" + node.ValueStr() + "@" + std::to_string(depth) + " ";
  }
  std::string text;
};

TEST(TreeWalkTest, EntersAndLeavesEveryNodeInDocumentOrder) {
  const auto document = Parsed("<?xml ?><a>t<b><c/><!--n--></b><skip><d/></skip><e/></a>");
  document->SetValue("doc");
  Trace whole;
  WalkTree(*document, whole);
  EXPECT_EQ(
      "+doc@0 +@0 -@0 +a@0 +t@1 -t@1 +b@1 +c@2 -c@2 +n@2 -n@2 -b@1 +skip@1 +e@1 -e@1 -a@0 "
      "-doc@0 ",
      whole.text);

  // From a node inside the tree: its own level is 0, and the walk ends with
  // it, not with its siblings or parent.
  Trace below;
  WalkTree(*document->RootElement()->FirstChildElement("b"), below);
  EXPECT_EQ("+b@0 +c@1 -c@1 +n@1 -n@1 -b@0 ", below.text);
}

TEST(TreeWalkTest, EveryNodeStopsAtTheFirstRefusal) {
  const auto document = Parsed("<a><b><c/><stop/><d/></b><e/></a>");
  std::string visited;
  const bool all = EveryNode(*document, [&visited](const TiXmlNode& node) {
    visited += node.ValueStr() + " ";
    return node.ValueStr() != "stop";
  });
  EXPECT_FALSE(all);
  EXPECT_EQ(" a b c stop ", visited);

  size_t count = 0;
  EXPECT_TRUE(EveryNode(*document, [&count](const TiXmlNode&) { return ++count > 0; }));
  EXPECT_EQ(7u, count);
}

// Where two trees first part, given as the value of the node found in the
// left one ("" when they are the same content).
TEST(TreeWalkTest, FirstDifferenceFindsWhereTwoTreesPart) {
  struct Case {
    const char* left;
    const char* right;
    const char* found;
  };
  const Case cases[] = {
      {"<?xml ?><a x='1'><b>t</b><!--c--></a>", "<?xml ?><a x='1'><b>t</b><!--c--></a>", nullptr},
      {"<a><b x='1' y='2'/></a>", "<a><b y='2' x='1'/></a>", "b"},
      {"<a><b x='1'/></a>", "<a><b x='2'/></a>", "b"},
      {"<a><b>t</b></a>", "<a><b>u</b></a>", "t"},
      {"<a><b>t</b></a>", "<a><b><![CDATA[t]]></b></a>", "t"},
      {"<a><b/></a>", "<a><b>t</b></a>", "b"},
      {"<a><b>t</b></a>", "<a><b/></a>", "b"},
      // One tree goes on beyond the other: the last node alike.
      {"<a><b/></a>", "<a><b/><c/></a>", "b"},
      {"<a><b/><c/></a>", "<a><b/></a>", "b"},
      {"<a><b><c/></b></a>", "<a><b><c/></b><d/></a>", "b"},
      {"<a><b><c/></b><d/></a>", "<a><b><c/><e/></b><d/></a>", "c"},
      {"<?xml version='1.0'?><a/>", "<?xml ?><a/>", ""},
      {"<a/>", "<!--c--><a/>", "a"},
  };
  for (const Case& c : cases) {
    const auto left = Parsed(c.left);
    const auto right = Parsed(c.right);
    const TiXmlNode* found = FirstDifference(*left, *right);
    if (c.found == nullptr) {
      EXPECT_EQ(nullptr, found) << c.left << " against " << c.right;
    } else {
      ASSERT_NE(nullptr, found) << c.left << " against " << c.right;
      EXPECT_EQ(c.found, found->ValueStr()) << c.left << " against " << c.right;
    }
  }
}

// A chain far deeper than any recursion could follow. The library's own
// destructor recurses, so each chain is taken apart from below.
class DeepChain {
 public:
  explicit DeepChain(int depth) {
    for (int level = 0; level < depth; ++level) {
      bottom_ = bottom_->LinkEndChild(new TiXmlElement("e"));
    }
  }
  ~DeepChain() {
    while (bottom_ != &document_) {
      TiXmlNode* above = bottom_->Parent();
      above->RemoveChild(bottom_);
      bottom_ = above;
    }
  }
  TiXmlDocument& document() { return document_; }
  TiXmlNode& bottom() { return *bottom_; }

 private:
  TiXmlDocument document_;
  TiXmlNode* bottom_ = &document_;
};

TEST(TreeWalkTest, WalksChainsOfAnyDepth) {
  constexpr int depth = 300000;
  DeepChain left(depth);
  DeepChain right(depth);
  struct Levels {
    bool Enter(const TiXmlNode&, int depth) {
      ++entered;
      if (depth > deepest) deepest = depth;
      return true;
    }
    void Leave(const TiXmlNode&, int) { ++leaves; }
    int entered = 0;
    int leaves = 0;
    int deepest = -1;
  };
  Levels levels;
  WalkTree(left.document(), levels);
  EXPECT_EQ(depth + 1, levels.entered);
  EXPECT_EQ(depth + 1, levels.leaves);
  EXPECT_EQ(depth - 1, levels.deepest);

  EXPECT_EQ(nullptr, FirstDifference(left.document(), right.document()));
  right.bottom().ToElement()->SetAttribute("x", "1");
  EXPECT_EQ(&left.bottom(), FirstDifference(left.document(), right.document()));
}

}  // namespace
}  // namespace ambrel::xml
