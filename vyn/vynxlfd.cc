// XLFD core font names: -foundry-family-weight-slant-setwidth-addstyle-
// pixelsize-pointsize-resx-resy-spacing-averagewidth-registry-encoding.
// The family, foundry, weight, slant and sizes enter a pattern; scalable
// names (pixel size 0) are refused, as are names with a field missing or
// too many.
#include "vynint.hh"

#include <cstring>
#include <initializer_list>

namespace vyn {
namespace {

// The parser passes the row count of this table and of the slant table as literals, so a new row
// needs its count changed there too.
constexpr VynSymbolic kVynXlfdWeights[] = {
    {"light", 0}, {"medium", 100}, {"regular", 100}, {"demibold", 180}, {"bold", 200}, {"black", 210},
};
constexpr VynSymbolic kVynXlfdSlants[] = {{"r", 0}, {"i", 100}, {"o", 110}};

// Pixel size through vertical resolution must stay adjacent: the parser reads those four as
// kPixelSize + i.
enum { kFoundry, kFamily, kWeight, kSlant, kSetWidth, kAddStyle, kPixelSize, kPointSize, kResX, kResY,
       kSpacing, kAverageWidth, kRegistry, kEncoding, kFields };

}  // namespace

// The caller's buffer must hold the field and its NUL; the next call with that buffer overwrites
// the result.
char* VynSplitStr(const char* field, char* save) {
  char* d = save;
  while (*field && *field != '-') *d++ = *field++;
  *d = '\0';
  return save;
}

// Returns the first unread character, so the caller can check that the number filled its field; an
// empty field gives 0.
const char* VynGetInt(const char* field, int* value) {
  if (*field == '*') {
    *value = -1;
    return field + 1;
  }
  int v = 0;
  while (*field >= '0' && *field <= '9') {
    // Digits that might overflow are skipped but still consumed: 99999999999 gives 999999999.
    if (v <= (0x7fffffff - 9) / 10) v = v * 10 + (*field - '0');
    field++;
  }
  *value = v;
  return field;
}

extern "C" VYN_API ZtPattern* VynXlfdParse(const char* xlfd, Bool, Bool) {
  if (!xlfd || xlfd[0] != '-') return nullptr;
  const char* field[kFields];
  const char* p = xlfd + 1;
  for (int i = 0; i < kFields; i++) {
    field[i] = p;
    if (i == kEncoding) break;
    p = std::strchr(p, '-');
    if (!p) return nullptr;
    p++;
  }
  if (std::strchr(field[kEncoding], '-')) return nullptr;

  int numbers[4];
  for (int i = 0; i < 4; i++) {
    const char* end = VynGetInt(field[kPixelSize + i], &numbers[i]);
    if (*end != '-') return nullptr;
  }
  const int pixel = numbers[0], point = numbers[1], resy = numbers[3];
  // A wildcard is -1 and passes; an empty field reads as 0 and is refused.
  if (pixel == 0) return nullptr;

  ZtPattern* pat = ZtPatternCreate();
  if (!pat) return nullptr;
  // Enough for any field, since the leading dash is never copied and leaves room for the NUL.
  char* save = static_cast<char*>(Malloc(std::strlen(xlfd)));
  if (!save) {
    ZtPatternDestroy(pat);
    return nullptr;
  }
  bool ok = ZtPatternAddString(pat, "xlfd", xlfd);
  for (int f : {kFoundry, kFamily}) {
    const char* s = VynSplitStr(field[f], save);
    if (ok && *s && std::strcmp(s, "*") != 0) ok = ZtPatternAddString(pat, f == kFoundry ? "foundry" : "family", s);
  }
  ok = ok && ZtPatternAddInteger(pat, "weight", _VynMatchSymbolic(kVynXlfdWeights, 6, VynSplitStr(field[kWeight], save), 100));
  ok = ok && ZtPatternAddInteger(pat, "slant", _VynMatchSymbolic(kVynXlfdSlants, 3, VynSplitStr(field[kSlant], save), 0));
  double pixelsize = pixel;
  if (ok && point > 0) {
    ok = ZtPatternAddDouble(pat, "size", point / 10.0);
    // Point size is in tenths, 720 to the inch: 120 at 75 dpi gives 12.5 pixels.
    if (pixel <= 0 && resy > 0) pixelsize = point * static_cast<double>(resy) / 720.0;
  }
  // Still -1 when a wildcard pixel size could not be derived, and then left out.
  if (ok && pixelsize > 0) ok = ZtPatternAddDouble(pat, "pixelsize", pixelsize);
  Free(save);
  if (!ok) {
    ZtPatternDestroy(pat);
    return nullptr;
  }
  return pat;
}

}  // namespace vyn
