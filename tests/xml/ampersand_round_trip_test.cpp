// Stored data keeps its characters: a value holding the characters "&#x41;"
// is written with "&amp;" in both text forms, so the store file, its load
// and the host's copy all read back "&#x41;", never "A".
#include <gtest/gtest.h>

#include <string>

#include "host_double.h"
#include "store/safe_file.h"
#include "store/store_document.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/document.h"

namespace ambrel {
namespace {

constexpr const char* kValue = "&#x41; & &#65; &lt;";

void ExpectValueKept(const xml::Document& document, const std::string& label) {
  const TiXmlElement* root = document.RootElement();
  ASSERT_NE(nullptr, root) << label;
  const TiXmlElement* groups = root->FirstChildElement("Groups");
  ASSERT_NE(nullptr, groups) << label;
  const TiXmlElement* group = groups->FirstChildElement("Group");
  ASSERT_NE(nullptr, group) << label;
  ASSERT_NE(nullptr, group->Attribute("Name")) << label;
  EXPECT_STREQ(kValue, group->Attribute("Name")) << label;
  EXPECT_STREQ(kValue, group->GetText()) << label;
}

TEST(AmpersandRoundTripTest, ValueSurvivesSaveLoadAndPublication) {
  test::ScopedWorkingDirectory directory;
  test::TestModule module;
  auto* group = new TiXmlElement("Group");
  group->SetAttribute("Name", kValue);
  group->LinkEndChild(new TiXmlText(kValue));
  auto* groups = new TiXmlElement("Groups");
  groups->SetAttribute("ID", ModuleId);
  groups->LinkEndChild(group);
  auto* root = new TiXmlElement("Kalmo");
  root->SetAttribute("Delta", 0);
  root->LinkEndChild(groups);
  xml::Document store;
  store.LinkEndChild(new TiXmlDeclaration("", "", ""));
  store.LinkEndChild(root);
  module.module.AdoptStore(store);

  // A delta that touches the store publishes it whole.
  ASSERT_EQ(0, module.Merge(R"(<Kalmo Delta="1"><Layouts ID="720896" /></Kalmo>)"));

  const char* escaped = "&amp;#x41; &amp; &amp;#65; &amp;lt;";
  ASSERT_EQ(1u, host_double::ReceivedMessages().size());
  const std::string& published = host_double::ReceivedMessages()[0].text;
  EXPECT_NE(std::string::npos, published.find(std::string("Name=\"") + escaped + "\""));
  EXPECT_NE(std::string::npos, test::ReadFile("ambrel.xml").find(escaped));

  xml::Document loaded;
  ASSERT_EQ(LoadOutcome::Loaded, LoadFileWithBackup(PlatformFileSystem(), loaded, "ambrel.xml"))
      << loaded.ErrorDesc();
  ExpectValueKept(loaded, "store file");
  xml::Document received;
  ASSERT_TRUE(xml::ParseText(received, published.c_str())) << received.ErrorDesc();
  ExpectValueKept(received, "published text");
}

}  // namespace
}  // namespace ambrel
