// The dynamic symbol table of a shared library, read from its ELF file (32-
// or 64-bit, little-endian) without loading it.
#pragma once

#include <string>
#include <vector>

namespace ambrel::host {

struct ExportedSymbol {
  std::string name;
  bool function = false;
};

struct ElfExports {
  // "i386", "x86_64" or "machine N".
  std::string machine;
  // Defined global and weak symbols of .dynsym, in table order.
  std::vector<ExportedSymbol> symbols;
};

// Reads the file's exports; false with a one-line error when it is no ELF
// file this reader knows.
bool ReadElfExports(const std::string& path, ElfExports& exports, std::string& error);

// The machine this program was built for, named as ElfExports::machine.
const char* OwnMachine();

// When the file at path is an ELF file built for another machine than this
// program: what that means and what to run instead, in one line; empty
// otherwise.
std::string OtherMachine(const std::string& path);

}  // namespace ambrel::host
