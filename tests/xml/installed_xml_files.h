// XML that nobody here wrote, for the differential tests: the fixed corpus
// that scripts/install-deps.sh fetches (the W3C XML conformance suite, the
// same on every machine, so thresholds hold on it), and the files the
// system's packages installed under /usr/share, which differ from machine to
// machine and are only checked, never counted against a threshold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace ambrel::test {

inline constexpr std::uintmax_t kLargestInstalledFile = 2 * 1024 * 1024;

// Where the fixed corpus lies (its xmlconf/ directory).
inline const char* XmlCorpusDirectory() { return AMBREL_XML_CORPUS_DIR; }

// Every regular file of an XML kind under root of 1 byte up to
// kLargestInstalledFile, sorted by path.
inline std::vector<std::filesystem::path> XmlFilesUnder(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  static const std::set<std::string> extensions = {".xml", ".svg", ".xsl",   ".xslt", ".xsd",
                                                   ".rng", ".ui",  ".glade", ".xhtml"};
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                      error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code status;
    if (!it->is_regular_file(status) || status) continue;
    if (extensions.count(it->path().extension().string()) == 0) continue;
    const std::uintmax_t size = it->file_size(status);
    if (!status && size > 0 && size <= kLargestInstalledFile) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::vector<std::filesystem::path> InstalledXmlFiles() { return XmlFilesUnder("/usr/share"); }

// The fixed corpus's files first (none when it is not there: the tests then
// fail, naming XmlCorpusDirectory()), then the installed ones. A figure that
// a test holds to a threshold counts the first `fromCorpus` files only.
struct RealXmlFiles {
  std::vector<std::filesystem::path> files;
  size_t fromCorpus = 0;
};

inline RealXmlFiles RealXml() {
  RealXmlFiles real;
  real.files = XmlFilesUnder(XmlCorpusDirectory());
  real.fromCorpus = real.files.size();
  for (std::filesystem::path& path : InstalledXmlFiles()) real.files.push_back(std::move(path));
  return real;
}

inline std::string MissingCorpus() {
  return std::string("no XML corpus in ") + XmlCorpusDirectory() +
         ": scripts/install-deps.sh fetches it";
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ambrel::test
