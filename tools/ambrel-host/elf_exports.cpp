#include "elf_exports.h"

#include <elf.h>

#include <cstring>

#include "explain.h"

namespace ambrel::host {
namespace {

template <typename Record>
bool At(const std::string& bytes, uint64_t offset, Record& record) {
  // The subtraction comes after offset is known to lie within the file, so neither side can wrap,
  // as offset + sizeof record could for a huge offset.
  if (offset > bytes.size() || bytes.size() - offset < sizeof record) return false;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return true;
}

std::string MachineName(unsigned machine) {
  if (machine == EM_386) return "i386";
  if (machine == EM_X86_64) return "x86_64";
  return "machine " + std::to_string(machine);
}

template <typename Header, typename Section, typename Symbol,
          unsigned char (*Binding)(unsigned char), unsigned char (*Type)(unsigned char)>
bool ReadTable(const std::string& bytes, ElfExports& exports, std::string& error) {
  Header header;
  if (!At(bytes, 0, header)) {
    error = "cut short in its ELF header";
    return false;
  }
  exports.machine = MachineName(header.e_machine);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Section section;
    if (!At(bytes, header.e_shoff + uint64_t{i} * header.e_shentsize, section)) break;
    if (section.sh_type != SHT_DYNSYM) continue;
    Section strings;
    // sh_link of a symbol table is the index of the section that holds its names.
    if (!At(bytes, header.e_shoff + uint64_t{section.sh_link} * header.e_shentsize, strings)) break;
    const uint64_t count = section.sh_entsize == 0 ? 0 : section.sh_size / section.sh_entsize;
    // Entry 0 is the reserved null symbol, so 72 bytes of 24-byte entries give a count of 3 and
    // entries 1 and 2 are read.
    for (uint64_t n = 1; n < count; ++n) {
      Symbol symbol;
      if (!At(bytes, section.sh_offset + n * section.sh_entsize, symbol)) break;
      const unsigned binding = Binding(symbol.st_info);
      // An undefined symbol is an import, and a local one cannot be looked up from outside.
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      const uint64_t at = strings.sh_offset + symbol.st_name;
      if (at >= bytes.size()) continue;
      ExportedSymbol exported;
      // The length is capped at the end of the file, so a name without its terminator is not read
      // past the buffer.
      exported.name = std::string(
          bytes.c_str() + at, strnlen(bytes.c_str() + at, static_cast<size_t>(bytes.size() - at)));
      exported.function = Type(symbol.st_info) == STT_FUNC;
      exports.symbols.push_back(exported);
    }
    return true;
  }
  error = "has no dynamic symbol table";
  return false;
}

unsigned char Binding32(unsigned char info) { return ELF32_ST_BIND(info); }
unsigned char Type32(unsigned char info) { return ELF32_ST_TYPE(info); }
unsigned char Binding64(unsigned char info) { return ELF64_ST_BIND(info); }
unsigned char Type64(unsigned char info) { return ELF64_ST_TYPE(info); }

}  // namespace

bool ReadElfExports(const std::string& path, ElfExports& exports, std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
      bytes[EI_DATA] != ELFDATA2LSB) {
    error = path + ": not a little-endian ELF file";
    return false;
  }
  const bool ok =
      bytes[EI_CLASS] == ELFCLASS32
          ? ReadTable<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Binding32, Type32>(bytes, exports, error)
          : ReadTable<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Binding64, Type64>(bytes, exports, error);
  if (!ok) error = path + ": " + error;
  return ok;
}

const char* OwnMachine() {
#if defined(__i386__)
  return "i386";
#elif defined(__x86_64__)
  return "x86_64";
#else
  return "unknown";
#endif
}

std::string OtherMachine(const std::string& path) {
  ElfExports exports;
  std::string error;
  ReadElfExports(path, exports, error);
  if (exports.machine.empty() || exports.machine == OwnMachine()) return "";
  return "the module is built for " + exports.machine + ", this ambrel-host for " + OwnMachine() +
         ": run the " + exports.machine + " build's ambrel-host";
}

}  // namespace ambrel::host
