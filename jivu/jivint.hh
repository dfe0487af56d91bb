// Private declarations shared by jivu's modules: the Latin-1 case folding
// that the cursor names and the string functions both use, and the error
// report with its error-database lookup made replaceable, so that the
// report's defaults can be shown without touching the system's database.
//
// jivu keeps no process-wide state: every function works only on what its
// caller hands it, so there is no globals record here.
#ifndef JIVU_JIVINT_HH
#define JIVU_JIVINT_HH

#include <jivu/jivu.h>

#include <array>
#include <cstdio>

namespace jiv {

// Folding tables for all 256 byte values, built at compile time.  The
// upper-case letters are A-Z, 0xC0-0xD6 and 0xD8-0xDE; each has its lower
// case 0x20 above it.  0xD7, 0xDF, 0xF7 and 0xFF have no partner.
constexpr bool LowerIsUpperLetter(unsigned c) {
  return (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE);
}

constexpr std::array<unsigned char, 256> LowerMakeTable(bool to_lower) {
  std::array<unsigned char, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (unsigned c = 0; c < 256; ++c) {
    if (!LowerIsUpperLetter(c)) continue;
    if (to_lower)
      t[c] = static_cast<unsigned char>(c + 0x20);
    else
      t[c + 0x20] = static_cast<unsigned char>(c);
  }
  return t;
}

inline constexpr std::array<unsigned char, 256> kLowerTable = LowerMakeTable(true);
inline constexpr std::array<unsigned char, 256> kUpperTable = LowerMakeTable(false);

constexpr unsigned char LowerFold(char c) { return kLowerTable[static_cast<unsigned char>(c)]; }
constexpr unsigned char LowerRaise(char c) { return kUpperTable[static_cast<unsigned char>(c)]; }

// Xlib's XGetErrorDatabaseText, or a stand-in with the same contract: the
// text of name.message, or default_string when there is none, copied into
// buffer (length bytes).
using ErrorDbLookup = int (*)(Display* dpy, const char* name, const char* message,
                              const char* default_string, char* buffer, int length);

// The whole report of event on fp with texts from lookup; the result of
// JivPrintDefaultErrorMessage.
int ErrPrintReport(Display* dpy, XErrorEvent* event, FILE* fp, ErrorDbLookup lookup);

// Writes format to fp with its one integer conversion (%d, %x, %lu, %08lx
// ...) filled from value, whatever length modifier the text names.  Any
// further conversion, and any that is not an integer one, is written as it
// stands, so a text from the database can never read an argument that is
// not there.
void ErrPrintValue(FILE* fp, const char* format, unsigned long long value);

}  // namespace jiv

#endif  // JIVU_JIVINT_HH
