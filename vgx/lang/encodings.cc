// encodings: the standard encoding vectors, StandardEncoding and
// ISOLatin1Encoding, as tables of glyph names by code (null: .notdef).
#include "lang/interp.hh"

namespace vgx {

namespace {

// Builds the 256-entry table that maps a character code to a glyph name, for either of two
// encodings. EncodingNames works in layers: it names every code .notdef, lays kAscii over the
// printable range that both encodings share, then adds the upper half from the table of the
// encoding asked for. Later layers overwrite earlier ones, so their order matters. The names are
// string literals, so the pointers it hands out stay valid for the whole run and must not be
// freed.
constexpr const char* kAscii[95] = {
  "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
  "quoteright", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen",
  "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
  "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
  "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q",
  "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
  "bracketright", "asciicircum", "underscore", "quoteleft", "a", "b", "c", "d", "e",
  "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
  "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
};

struct Code { unsigned char code; const char* name; };

// Sparse, so each name carries its code. Codes missing from the list, such as 176 and 181, keep
// .notdef. The code is an unsigned char, so it cannot index past the 256 entries.
constexpr Code kStandardHigh[] = {
  {161, "exclamdown"}, {162, "cent"}, {163, "sterling"}, {164, "fraction"}, {165, "yen"},
  {166, "florin"}, {167, "section"}, {168, "currency"}, {169, "quotesingle"},
  {170, "quotedblleft"}, {171, "guillemotleft"}, {172, "guilsinglleft"},
  {173, "guilsinglright"}, {174, "fi"}, {175, "fl"}, {177, "endash"}, {178, "dagger"},
  {179, "daggerdbl"}, {180, "periodcentered"}, {182, "paragraph"}, {183, "bullet"},
  {184, "quotesinglbase"}, {185, "quotedblbase"}, {186, "quotedblright"},
  {187, "guillemotright"}, {188, "ellipsis"}, {189, "perthousand"}, {191, "questiondown"},
  {193, "grave"}, {194, "acute"}, {195, "circumflex"}, {196, "tilde"}, {197, "macron"},
  {198, "breve"}, {199, "dotaccent"}, {200, "dieresis"}, {202, "ring"}, {203, "cedilla"},
  {205, "hungarumlaut"}, {206, "ogonek"}, {207, "caron"}, {208, "emdash"}, {225, "AE"},
  {227, "ordfeminine"}, {232, "Lslash"}, {233, "Oslash"}, {234, "OE"},
  {235, "ordmasculine"}, {241, "ae"}, {245, "dotlessi"}, {248, "lslash"}, {249, "oslash"},
  {250, "oe"}, {251, "germandbls"},
};

// Dense, and indexed by code minus 144: index 16 is code 160, "space". The two null entries hold
// the places of codes 153 and 156; dropping them would shift the names that follow. Names can
// repeat across codes ("space" is at 32 and 160, "hyphen" at 45 and 173), so a name does not lead
// back to a single code.
constexpr const char* kLatin1High[112] = {
  // 144
  "dotlessi", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent",
  "dieresis", nullptr, "ring", "cedilla", nullptr, "hungarumlaut", "ogonek", "caron",
  // 160
  "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
  "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen",
  "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute",
  "mu", "paragraph", "periodcentered", "cedilla", "onesuperior", "ordmasculine",
  "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
  // 192
  "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
  "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex",
  "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
  "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn",
  "germandbls",
  // 224
  "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
  "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
  "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis",
  "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn",
  "ydieresis",
};

}  // namespace

// Fills 256 glyph names of an encoding (latin1: ISOLatin1Encoding).
void EncodingNames(bool latin1, const char* out[256]) {
  for (int i = 0; i < 256; ++i) out[i] = ".notdef";
  // Covers codes 32 to 126, so index 33, "A", lands on code 65.
  for (int i = 0; i < 95; ++i) out[32 + i] = kAscii[i];
  if (latin1) {
    out[39] = "quoteright";
    out[96] = "quoteleft";
    // Nulls are skipped, which leaves the .notdef written earlier. Codes 127 to 143 are not
    // reached and keep it too.
    for (int i = 0; i < 112; ++i)
      if (kLatin1High[i]) out[144 + i] = kLatin1High[i];
  } else {
    for (const Code& c : kStandardHigh) out[c.code] = c.name;
  }
}

}  // namespace vgx
