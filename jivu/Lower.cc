// Latin-1 strings: copies with case folded, bounded copies, a
// case-insensitive comparison, and a bounded formatter.  Folding follows
// ISO 8859-1, so accented capitals fold too; every byte is read unsigned so
// that bytes above 0x7F are letters, not negative numbers.
#include "jivint.hh"

#include <cstdarg>
#include <cstdio>

namespace jiv {

template <unsigned char (*Fold)(char)>
static void lower_copy(char* dst, const char* src) {
  // Byte by byte, so dst == src works.
  for (; *src; ++src, ++dst) *dst = static_cast<char>(Fold(*src));
  *dst = '\0';
}

template <unsigned char (*Fold)(char)>
static void lower_ncopy(char* dst, const char* src, int size) {
  if (size < 1) return;
  for (; *src && size > 1; ++src, ++dst, --size) *dst = static_cast<char>(Fold(*src));
  *dst = '\0';
}

}  // namespace jiv

extern "C" void JivCopyISOLatin1Lowered(char* dst, const char* src) {
  jiv::lower_copy<jiv::LowerFold>(dst, src);
}

extern "C" void JivCopyISOLatin1Uppered(char* dst, const char* src) {
  jiv::lower_copy<jiv::LowerRaise>(dst, src);
}

extern "C" void JivNCopyISOLatin1Lowered(char* dst, const char* src, int size) {
  jiv::lower_ncopy<jiv::LowerFold>(dst, src, size);
}

extern "C" void JivNCopyISOLatin1Uppered(char* dst, const char* src, int size) {
  jiv::lower_ncopy<jiv::LowerRaise>(dst, src, size);
}

extern "C" int JivCompareISOLatin1(const char* first, const char* second) {
  unsigned char a = jiv::LowerFold(*first), b = jiv::LowerFold(*second);
  while (a && b && a == b) {
    a = jiv::LowerFold(*++first);
    b = jiv::LowerFold(*++second);
  }
  return static_cast<int>(a) - static_cast<int>(b);
}

extern "C" int JivSnprintf(char* buf, int size, const char* format, ...) {
  if (size < 1) return size;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, static_cast<std::size_t>(size), format, ap);
  va_end(ap);
  return n;
}
