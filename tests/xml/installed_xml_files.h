// The XML files the system's packages installed under /usr/share, found when
// a test runs: XML that nobody here wrote, for the differential tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace ambrel::test {

inline constexpr std::uintmax_t kLargestInstalledFile = 2 * 1024 * 1024;

// Every regular file of an XML kind under /usr/share of 1 byte up to
// kLargestInstalledFile, sorted by path.
inline std::vector<std::filesystem::path> InstalledXmlFiles() {
  namespace fs = std::filesystem;
  static const std::set<std::string> extensions = {".xml", ".svg", ".xsl",   ".xslt", ".xsd",
                                                   ".rng", ".ui",  ".glade", ".xhtml"};
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it("/usr/share", fs::directory_options::skip_permission_denied,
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

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ambrel::test
