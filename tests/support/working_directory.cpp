/*
 * Moves the process into a new temporary directory and back, so that files a test names by
 * relative path stay apart. The working directory belongs to the whole process, so these objects
 * must end in the reverse order of their making.
 */
#include "support/working_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ambrel::test {

ScopedWorkingDirectory::ScopedWorkingDirectory() {
  char current[PATH_MAX];
  if (getcwd(current, sizeof current) == nullptr) throw std::runtime_error("getcwd failed");
  previous_ = current;
  std::string pattern = (std::filesystem::temp_directory_path() / "ambrel-test-XXXXXX").string();
  // mkdtemp writes the real name over the X characters in place.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  if (chdir(previous_.c_str()) != 0) return;
  // With an error_code, a failed removal is not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool FileExists(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &status) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace ambrel::test
