// The character classes of <cctype> in the calling thread's current locale,
// for loops that test every byte of a large text. Each test answers exactly
// as std::isspace, std::isalpha and std::isalnum answer for a byte; with the
// GNU C library the locale's class table is looked up once when the object
// is made instead of once per byte.
#pragma once

#include <ctype.h>

#include <cctype>

namespace ambrel::xml::rules {

// Valid while the locale of the thread that made it stays as it was: make
// one per scan, never keep one.
class LocaleClasses {
 public:
#ifdef __GLIBC__
  LocaleClasses() : table_(*__ctype_b_loc()) {}
  bool IsSpace(unsigned char byte) const { return (table_[byte] & _ISspace) != 0; }
  bool IsAlpha(unsigned char byte) const { return (table_[byte] & _ISalpha) != 0; }
  bool IsAlphaNum(unsigned char byte) const { return (table_[byte] & _ISalnum) != 0; }

 private:
  // The C library's own table behind its class functions.
  const unsigned short* table_;
#else
  bool IsSpace(unsigned char byte) const { return std::isspace(byte) != 0; }
  bool IsAlpha(unsigned char byte) const { return std::isalpha(byte) != 0; }
  bool IsAlphaNum(unsigned char byte) const { return std::isalnum(byte) != 0; }
#endif
};

}  // namespace ambrel::xml::rules
