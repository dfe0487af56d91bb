// tables: lookups over the generated glyph-name and encoding tables.
#include "font/tables.hh"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vgx::font {

namespace {

struct GlyphNameEntry {
  const char* name;
  char32_t code;
  char32_t standard;  // for private-use codes: the ordinary code point, else 0
};

struct CodeNameEntry {
  char32_t code;
  int index;  // into kGlyphNames
};

struct DingbatName {
  const char* name;
  unsigned char code;
};

#include "font_tables.inc"

// "uniXXXX" (exactly four upper-case hex digits) and "uXXXX" to "uXXXXXX".
char32_t tables_hex_name(const char* name) {
  const char* digits;
  std::size_t len = std::strlen(name);
  // A "uni" name of another length gets into the "u" branch at best, where its "n" is no hex
  // digit: "uni20A" yields 0, while "uni20AC" yields 0x20AC.
  if (len == 7 && std::strncmp(name, "uni", 3) == 0)
    digits = name + 3;
  else if (len >= 5 && len <= 7 && name[0] == 'u')
    digits = name + 1;
  else
    return 0;
  char32_t code = 0;
  for (const char* p = digits; *p; p++) {
    int v;
    if (*p >= '0' && *p <= '9')
      v = *p - '0';
    else if (*p >= 'A' && *p <= 'F')
      v = *p - 'A' + 10;
    else
      return 0;
    // At most six digits get here, so code stays within 0xFFFFFF and cannot overflow before the
    // range check.
    code = code * 16 + v;
  }
  // Surrogates name no character.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code;
}

}  // namespace

EncodingVector StandardEncoding() { return kStandardEncoding; }
EncodingVector ISOLatin1Encoding() { return kISOLatin1Encoding; }
EncodingVector SymbolEncoding() { return kSymbolEncoding; }

char32_t DingbatsToUnicode(std::uint8_t code) { return kDingbatsEncoding[code]; }

EncodingVector DingbatsEncoding() { return kDingbatsNames; }

char32_t GlyphNameToUnicode(const char* name, char32_t* standard) {
  // Cleared first, so the Dingbats, hexadecimal and not-found results all leave 0 here.
  if (standard) *standard = 0;
  auto end = std::end(kGlyphNames);
  // The binary search relies on kGlyphNames being sorted in strcmp's byte order; a row out of
  // place could be missed.
  auto it = std::lower_bound(std::begin(kGlyphNames), end, name,
                             [](const GlyphNameEntry& e, const char* n) { return std::strcmp(e.name, n) < 0; });
  // lower_bound stops at the first name not less than the one sought, which may be a different
  // name or the end, hence both tests.
  if (it != end && std::strcmp(it->name, name) == 0) {
    if (standard) *standard = it->standard;
    return it->code;
  }
  // The ZapfDingbats font's names stand for its characters.
  auto dend = std::end(kDingbatsByName);
  // This table needs the same strcmp order. Its rows hold character codes, so a hit takes a second
  // step through DingbatsToUnicode.
  auto d = std::lower_bound(std::begin(kDingbatsByName), dend, name,
                            [](const DingbatName& e, const char* n) { return std::strcmp(e.name, n) < 0; });
  if (d != dend && std::strcmp(d->name, name) == 0)
    return DingbatsToUnicode(d->code);
  // Tried last, so a table entry wins over the hexadecimal reading of the same name.
  return tables_hex_name(name);
}

const char* UnicodeToGlyphName(char32_t code) {
  auto end = std::end(kCodeNames);
  // Needs kCodeNames sorted by code; among rows sharing a code the first one is found, so their
  // order decides which name is returned.
  auto it = std::lower_bound(std::begin(kCodeNames), end, code,
                             [](const CodeNameEntry& e, char32_t c) { return e.code < c; });
  if (it == end || it->code != code) return nullptr;
  return kGlyphNames[it->index].name;
}

}  // namespace vgx::font
