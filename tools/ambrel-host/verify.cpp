#include "verify.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "command_line.h"
#include "explain.h"
#include "refusal_words.h"
#include "store/file_system.h"
#include "store/safe_file.h"
#include "store/store_document.h"
#include "xml/document.h"
#include "xml/tree_walk.h"

namespace ambrel::host {
namespace {

constexpr const char* kUsage =
    "usage: ambrel-host verify FILE\n"
    "Judges FILE as Open judges ambrel.xml (or its backup), with the module's own load and\n"
    "skeleton repair, and moves, writes and removes nothing: a kept-aside copy\n"
    "(ambrel.xml.unreadable.3) can be judged under its own name. Tells whether it loads\n"
    "and why not (what was found, and where), its size, and the groups, views, layouts\n"
    "and each section's entries it holds.\n"
    "Exit status: 0 loadable; 1 not loadable (Open would keep it aside, or leave it\n"
    "when empty); 2 a usage error, or a file that cannot be read (Open would publish\n"
    "no store: a read failure is not damage).\n";

// Elements of this name in or below top.
struct NamedCounter {
  bool Enter(const TiXmlNode& node, int) {
    if (node.ToElement() != nullptr && node.ValueStr() == name) ++count;
    return true;
  }
  void Leave(const TiXmlNode&, int) {}
  const char* name;
  size_t count = 0;
};

size_t ChildrenNamed(const TiXmlElement* container, const char* name) {
  size_t count = 0;
  if (container == nullptr) return count;
  for (const TiXmlElement* child = container->FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    ++count;
  }
  return count;
}

void PrintContents(const TiXmlElement& root) {
  std::cout << "  Groups/Group: " << ChildrenNamed(root.FirstChildElement("Groups"), "Group")
            << "\n";
  NamedCounter views{"View"};
  if (const TiXmlElement* container = root.FirstChildElement("Views")) {
    xml::WalkTree(*container, views);
  }
  std::cout << "  Views: " << views.count << " View (in every user's and user group's tree)\n";
  std::cout << "  Layouts/Layout: " << ChildrenNamed(root.FirstChildElement("Layouts"), "Layout")
            << "\n";
  for (const SectionRow& row : SectionRows()) {
    std::cout << "  " << row.container << "/" << row.entry << ": "
              << ChildrenNamed(root.FirstChildElement(row.container), row.entry) << "\n";
  }
}

}  // namespace

int RunVerify(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  const HelpOf help("ambrel-host verify");
  optind = 1;
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
    if (option != 'h') return UsageError(OptionMistake(argc, argv, option), help);
    std::cout << kUsage;
    return 0;
  }
  if (optind == argc) return UsageError("verify needs the store FILE to judge", help);
  if (argc - optind > 1) {
    return UsageError(std::string("unexpected argument '") + argv[optind + 1] + "'", help);
  }
  const std::string path = argv[optind];
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size > MaxReadableFileBytes) {
    return Trouble(path + ": larger than 1 GiB: Open would not read it (a read failure, not "
                          "damage)");
  }
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    return Trouble(path + ": " +
                   (errno == ENODEV ? std::string("not a regular file") : std::strerror(errno)) +
                   ": Open would not read it (a read failure, not damage)");
  }
  const std::string size = std::to_string(bytes.size()) + " bytes";
  if (bytes.empty()) {
    std::cout << path << ": not loadable, 0 bytes: the file is empty (Open leaves an empty "
                         "store file where it is, or removes it when the backup loads)\n";
    return ExitRefused;
  }
  try {
    xml::Document document;
    admission::TextRefusal refusal;
    std::string text = bytes;
    if (!StoreBytesLoad(document, text, &SectionRows(), nullptr, &refusal)) {
      const bool nul = refusal.kind == admission::TextRefusalKind::EmbeddedNul;
      std::cout << path << ": not loadable, " << size << ": "
                << RefusalWords(refusal, nul ? bytes : text)
                << "\n  Open would keep it aside byte for byte as ambrel.xml.unreadable (or the "
                   "next free .unreadable.N)\n";
      return ExitRefused;
    }
    std::cout << path << ": loadable, " << size << "\n";
    if (const TiXmlElement* root = document.RootElement()) PrintContents(*root);
  } catch (const std::bad_alloc&) {
    return Trouble(path + ": out of memory while loading it");
  }
  std::cout.flush();
  return std::cout ? 0 : Trouble(std::string("standard output: ") + std::strerror(errno));
}

}  // namespace ambrel::host
