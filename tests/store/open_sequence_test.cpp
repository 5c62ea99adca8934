// The open sequence: the store file is loaded (or a fresh skeleton made), the
// skeleton repaired, and the whole document published and saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ambrel/host_abi.h"
#include "host_double.h"
#include "module/registration.h"
#include "store/store_document.h"
#include "support/loaded_module.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

// The host receives the compact form and the disk holds the indented one, so the same fresh
// document needs two expected texts.
const std::string kFreshStore = test::FreshStorePublished;
const std::string kFreshStoreFile = test::FreshStoreFile;

// The containers every repaired store ends with, after those named in front.
const std::string kSections =
    "<SuspectTracking ID=\"720896\" IsSupported=\"1\" /><Associations ID=\"720896\" "
    "IsSupported=\"1\" />"
    "<Alerts ID=\"720896\" IsSupported=\"1\" /><Metadata ID=\"720896\" IsSupported=\"1\" />"
    "<WebViews ID=\"720896\" IsSupported=\"1\" /><ApplicationLayouts ID=\"720896\" "
    "IsSupported=\"1\" />";
// Views and Layouts carry only an ID, while Groups also carries IsSupported. Put in front of
// kSections, this gives the full order in which containers are added to a root that has none of
// them.
const std::string kContainers =
    "<Groups ID=\"720896\" IsSupported=\"1\" /><Views ID=\"720896\" /><Layouts ID=\"720896\" />";

// Each test gets a new fixture, so it starts in its own working directory with its own module;
// within one test, repeated opens share both.
class OpenSequenceTest : public ::testing::Test {
 protected:
  // Runs Open and returns the published text.
  std::string OpenAndPublished() {
    // Messages pile up across opens, so they are cleared first and the count below covers this
    // Open alone.
    host_double::ReceivedMessages().clear();
    EXPECT_EQ(0, module_.Open());
    const auto& messages = host_double::ReceivedMessages();
    // One Open sends two messages, the registration text and then the whole store. This is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(2u, messages.size());
    // A wrong count does not stop the function, and back() on an empty list is undefined.
    return messages.empty() ? "" : messages.back().text;
  }

  // Declared before module_, so the directory is entered before the module is built and left only
  // after the module is destroyed.
  test::ScopedWorkingDirectory directory_;
  test::TestModule module_;
};

TEST_F(OpenSequenceTest, WithoutStoreFilePublishesFreshSkeletonAndSavesIt) {
  const std::string published = OpenAndPublished();
  EXPECT_EQ(kFreshStore, published);
  // The length is also fixed as a number, so an accidental edit to the shared expected text shows
  // up here.
  EXPECT_EQ(374u, published.size());
  EXPECT_EQ(kFreshStoreFile, test::ReadFile("ambrel.xml"));
  EXPECT_EQ(RegistrationText(), host_double::ReceivedMessages()[0].text);
}

TEST_F(OpenSequenceTest, RepairsStoredSkeleton) {
  struct Case {
    const char* what;
    std::string stored;
    std::string published;
  };
  // Repair sets attributes in place and appends what is missing. In the first case ID goes from 5
  // to 720896 and stays between A and B. In the second, Layouts and Alerts are absent, so they
  // land after ApplicationLayouts, in that order, instead of at their usual places.
  const std::vector<Case> cases = {
      {"container attributes keep their places",
       "<Kalmo><Groups A=\"x\" ID=\"5\" IsSupported=\"0\" B=\"y\" /></Kalmo>",
       "<Kalmo Delta=\"0\"><Groups A=\"x\" ID=\"720896\" IsSupported=\"1\" B=\"y\" />"
       "<Views ID=\"720896\" /><Layouts ID=\"720896\" />" +
           kSections + "</Kalmo>"},
      {"missing containers are appended in order after existing children",
       "<Kalmo Delta=\"0\"><Groups /><Views /><SuspectTracking /><Associations /><Metadata />"
       "<WebViews /><ApplicationLayouts /></Kalmo>",
       "<Kalmo Delta=\"0\"><Groups ID=\"720896\" IsSupported=\"1\" /><Views ID=\"720896\" />"
       "<SuspectTracking ID=\"720896\" IsSupported=\"1\" /><Associations ID=\"720896\" "
       "IsSupported=\"1\" />"
       "<Metadata ID=\"720896\" IsSupported=\"1\" /><WebViews ID=\"720896\" IsSupported=\"1\" />"
       "<ApplicationLayouts ID=\"720896\" IsSupported=\"1\" /><Layouts ID=\"720896\" />"
       "<Alerts ID=\"720896\" IsSupported=\"1\" /></Kalmo>"},
      {"one Associations container for its two rows", "<Kalmo />",
       "<Kalmo Delta=\"0\">" + kContainers + kSections + "</Kalmo>"},
      {"a root of another name keeps its name; Delta 1 becomes 0", "<Root Delta=\"1\" />",
       "<Root Delta=\"0\">" + kContainers + kSections + "</Root>"},
      {"only the first of two Groups is repaired",
       "<Kalmo><Groups ID=\"1\" /><Groups ID=\"2\" /></Kalmo>",
       "<Kalmo Delta=\"0\"><Groups ID=\"720896\" IsSupported=\"1\" /><Groups ID=\"2\" />"
       "<Views ID=\"720896\" /><Layouts ID=\"720896\" />" +
           kSections + "</Kalmo>"},
      {"unknown children stay where they are, unchanged",
       "<?xml version=\"1.0\" ?><!-- kept --><Kalmo><Other X=\"1\"><Deep /></Other></Kalmo>",
       "<?xml version=\"1.0\" ?><!-- kept --><Kalmo Delta=\"0\"><Other X=\"1\"><Deep /></Other>" +
           kContainers + kSections + "</Kalmo>"},
      {"a document without elements is published as it is", "<?xml version=\"1.0\" ?><!-- only -->",
       "<?xml version=\"1.0\" ?><!-- only -->"},
  };
  for (const Case& c : cases) {
    // Replaces the file the previous case's Open saved. The module is the same throughout, so a
    // leftover from an earlier document would also fail the comparison.
    test::WriteFile("ambrel.xml", c.stored);
    EXPECT_EQ(c.published, OpenAndPublished()) << c.what;
  }
}

TEST_F(OpenSequenceTest, AStoreFileCloseToItsPrintIsSavedAsThePrint) {
  // A store the module saved, then changed outside it: the save that
  // follows each load writes the print of what was loaded, whatever of the
  // file's text is the same.
  test::WriteFile("ambrel.xml",
                  "<Kalmo><Layouts><Layout Name=\"a\" /><Layout Name=\"b\" /></Layouts></Kalmo>");
  // Run for its save: the repaired store it writes is the module's own print, from which the cases
  // below are cut.
  OpenAndPublished();
  const std::string saved = test::ReadFile("ambrel.xml");
  const size_t layout = saved.find("Name=\"b\"");
  // The substr calls below would throw if given npos as a start, so the test stops here when the
  // text is not found.
  ASSERT_NE(std::string::npos, layout);
  struct Case {
    const char* what;
    std::string stored;
    const char* changed;  // a text the print must now hold, or null
  };
  // Name="b" is 8 characters long, so layout + 8 resumes right after it. The null cases differ
  // from the print only in whitespace, which loading drops; the changed value must survive.
  const std::vector<Case> cases = {
      {"the print itself", saved, nullptr},
      {"blank lines after it", saved + "\n\n", nullptr},
      {"its last line end gone", saved.substr(0, saved.size() - 1), nullptr},
      {"a value changed inside it",
       saved.substr(0, layout) + "Name=\"c\"" + saved.substr(layout + 8), "Name=\"c\""},
      {"a line end added inside a tag", saved.substr(0, layout) + "\n" + saved.substr(layout),
       nullptr},
  };
  for (const Case& c : cases) {
    test::WriteFile("ambrel.xml", c.stored);
    const std::string published = OpenAndPublished();
    const xml::Document& store = module_.module.store();
    EXPECT_EQ(xml::CompactText(store), published) << c.what;
    EXPECT_EQ(xml::IndentedText(store), test::ReadFile("ambrel.xml")) << c.what;
    if (c.changed != nullptr) {
      EXPECT_NE(std::string::npos, published.find(c.changed)) << c.what;
    } else {
      // Nothing of the document changed, so the save must bring back the first print byte for
      // byte.
      EXPECT_EQ(saved, test::ReadFile("ambrel.xml")) << c.what;
    }
  }
}

TEST_F(OpenSequenceTest, SecondLoadYieldsTheSameDocument) {
  const std::string once = OpenAndPublished();
  // The file saved by the first open is still there, so the second open loads and repairs an
  // already repaired store, which must change nothing.
  module_.module.Load(&host_double::RecordingHostCallback);
  EXPECT_EQ(once, OpenAndPublished());
}

TEST_F(OpenSequenceTest, SecondOpenReloadsFromTheFile) {
  OpenAndPublished();
  test::WriteFile("ambrel.xml", "<Kalmo><Marker /></Kalmo>");
  // Marker exists only in the rewritten file, so finding it proves that Open read the disk again.
  // A search is enough because repair adds the containers around it.
  EXPECT_NE(std::string::npos, OpenAndPublished().find("<Marker />"));
}

}  // namespace
}  // namespace ambrel
