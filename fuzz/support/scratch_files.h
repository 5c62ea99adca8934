// The working directory of a fuzz target and whole-file helpers for it. The
// module works on files in its working directory; each fuzz process gets a
// fresh one of its own, on a memory file system when there is one (a save's
// flushes cost nothing there), removed when the process exits.
#pragma once

#include <map>
#include <string>

namespace ambrel::fuzz {

// Called from LLVMFuzzerInitialize with its arguments. libFuzzer reads and
// writes the paths it is given (corpus directories, inputs, dictionary,
// artifact prefix) later, from the working directory of the first input, so
// the relative ones are made absolute here, and crash artifacts go to the
// directory the target was started in unless an artifact prefix is given.
// The working directory itself stays: in fork mode this process only starts
// workers, by the relative path it was started with.
void PrepareScratchDirectory(const char* purpose, int* argc, char*** argv);

// Called first by every input: the first call creates the directory under
// $TMPDIR, else /dev/shm, else P_tmpdir, and makes it the working directory.
// Aborts when it cannot.
void UseScratchDirectory();

// Removes every file of the working directory.
void RemoveAllFiles();

// The files of the working directory: name to bytes. A directory entry that
// is not a plain file maps to a marker text naming its kind.
std::map<std::string, std::string> FilesInWorkingDirectory();

bool ReadWholeFile(const std::string& name, std::string& bytes);
void WriteWholeFile(const std::string& name, const std::string& bytes);

// Shows which names differ between two directory snapshots.
std::string DescribeChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after);

}  // namespace ambrel::fuzz
