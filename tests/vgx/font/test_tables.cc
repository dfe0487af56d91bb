// The encoding vectors and the glyph-name table.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "font/tables.hh"

using namespace vgx::font;

TEST(FontTables, EncodingVectorsHoldThePublishedNames) {
  struct Case {
    const char* encoding;
    EncodingVector vector;
    // Used directly as an index into the vector, so it must lie between 0 and 255.
    int code;
    const char* name;
  };
  // The rows favour codes where the encodings part ways. For example 0x2D is hyphen in Standard
  // but minus in ISOLatin1, which has its hyphen at 0xAD.
  const Case cases[] = {
      {"Standard", StandardEncoding(), 0x20, "space"},
      {"Standard", StandardEncoding(), 0x27, "quoteright"},
      {"Standard", StandardEncoding(), 0x2D, "hyphen"},
      {"Standard", StandardEncoding(), 0x60, "quoteleft"},
      {"Standard", StandardEncoding(), 0x7E, "asciitilde"},
      {"Standard", StandardEncoding(), 0x7F, ".notdef"},
      {"Standard", StandardEncoding(), 0xA4, "fraction"},
      {"Standard", StandardEncoding(), 0xC2, "acute"},
      {"Standard", StandardEncoding(), 0xE1, "AE"},
      {"Standard", StandardEncoding(), 0xFB, "germandbls"},
      {"Standard", StandardEncoding(), 0xFF, ".notdef"},
      {"ISOLatin1", ISOLatin1Encoding(), 0x2D, "minus"},
      {"ISOLatin1", ISOLatin1Encoding(), 0x90, "dotlessi"},
      {"ISOLatin1", ISOLatin1Encoding(), 0x99, ".notdef"},
      {"ISOLatin1", ISOLatin1Encoding(), 0xA0, "space"},
      {"ISOLatin1", ISOLatin1Encoding(), 0xAD, "hyphen"},
      {"ISOLatin1", ISOLatin1Encoding(), 0xD7, "multiply"},
      {"ISOLatin1", ISOLatin1Encoding(), 0xE9, "eacute"},
      {"ISOLatin1", ISOLatin1Encoding(), 0xFF, "ydieresis"},
      {"Symbol", SymbolEncoding(), 0x22, "universal"},
      {"Symbol", SymbolEncoding(), 0x41, "Alpha"},
      {"Symbol", SymbolEncoding(), 0x44, "Delta"},
      {"Symbol", SymbolEncoding(), 0x61, "alpha"},
      {"Symbol", SymbolEncoding(), 0xA0, "Euro"},
      {"Symbol", SymbolEncoding(), 0xD2, "registerserif"},
      {"Symbol", SymbolEncoding(), 0xE2, "registersans"},
      {"Symbol", SymbolEncoding(), 0xF0, ".notdef"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.vector[c.code], c.name) << c.encoding << " " << c.code;

  // Counts the codes that name a real glyph; the comparison adds 1 or 0. The totals below catch a
  // stray or a missing entry at a code that the sampled rows don't touch.
  auto used = [](EncodingVector v) {
    int n = 0;
    for (int i = 0; i < 256; i++) n += std::strcmp(v[i], ".notdef") != 0;
    return n;
  };
  EXPECT_EQ(used(StandardEncoding()), 149);
  EXPECT_EQ(used(ISOLatin1Encoding()), 205);
  EXPECT_EQ(used(SymbolEncoding()), 189);
}

// The Symbol encoding is defined by its table of code points: every code
// must name a glyph that stands for one of the code points the table gives
// that code.
TEST(FontTables, SymbolEncodingFollowsItsCodePointTable) {
  std::ifstream in(ZX_DATA_DIR "/symbol-encoding.tsv");
  ASSERT_TRUE(in);
  std::map<int, std::set<char32_t>> table;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first two columns are read. The first is the code point and the second the
    // character code, both in hexadecimal, and the rest of the line is ignored.
    std::istringstream cols(line);
    std::string code, chr;
    cols >> code >> chr;
    // A character code may appear on several lines with different code points, so they gather in a
    // set and a later line doesn't overwrite an earlier one.
    table[std::stoi(chr, nullptr, 16)].insert(static_cast<char32_t>(std::stoul(code, nullptr, 16)));
  }
  // The same number as the used codes counted for Symbol in the test above. It also stops the test
  // when the file was read only in part.
  ASSERT_EQ(table.size(), 189u);
  for (int c = 0; c < 256; c++) {
    const char* name = SymbolEncoding()[c];
    // Asks with count because table[c] would insert an empty set for a code that isn't there.
    if (!table.count(c)) {
      EXPECT_STREQ(name, ".notdef") << c;
      continue;
    }
    EXPECT_EQ(table[c].count(GlyphNameToUnicode(name)), 1u) << c << " " << name;
  }
}

TEST(FontTables, GlyphNamesMapToUnicode) {
  struct Case {
    const char* name;
    char32_t code;
    // The second code point the lookup can hand back through its optional argument, or 0 when
    // there is none. Of these rows only radicalex has one: 0xF8E5 as its own code and 0x203E
    // beside it.
    char32_t standard;
  };
  const Case cases[] = {
      {"A", 0x41, 0},          {"space", 0x20, 0},         {"minus", 0x2212, 0},
      {"quoteright", 0x2019, 0}, {"Euro", 0x20AC, 0},      {"fi", 0xFB01, 0},
      {"radicalex", 0xF8E5, 0x203E}, {"uni20AC", 0x20AC, 0}, {"u1F600", 0x1F600, 0},
      {"uni0041", 0x41, 0},
      // The ZapfDingbats font's own names stand for its characters.
      {"a1", 0x2701, 0},       {"a191", 0x27BE, 0},        {"a80", 0, 0},
      // Lower-case hex, surrogates and wrong lengths name nothing.
      {"uni20ac", 0, 0},       {"uniD800", 0, 0},          {"uni41", 0, 0},
      {"u110000", 0, 0},       {"nosuchglyph", 0, 0},      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at 1, not 0, so a row that expects 0 proves that the function wrote the value, even
    // for a name it doesn't know.
    char32_t standard = 1;
    EXPECT_EQ(GlyphNameToUnicode(c.name, &standard), c.code) << c.name;
    EXPECT_EQ(standard, c.standard) << c.name;
  }
  EXPECT_STREQ(UnicodeToGlyphName(0x2212), "minus");
  EXPECT_STREQ(UnicodeToGlyphName(0x41), "A");
  // A code point without a name gives null, not ".notdef", so callers must check before they use
  // the result as a string.
  EXPECT_EQ(UnicodeToGlyphName(0x4E00), nullptr);

  // Every name of the three encodings has a code point that leads back to
  // a name of the same code point.
  for (EncodingVector v : {StandardEncoding(), ISOLatin1Encoding(), SymbolEncoding()}) {
    for (int i = 0; i < 256; i++) {
      if (std::strcmp(v[i], ".notdef") == 0) continue;
      char32_t code = GlyphNameToUnicode(v[i]);
      // Zero is the answer for an unknown name, so it has to be ruled out before the code is
      // looked up in the other direction.
      ASSERT_NE(code, 0u) << v[i];
      const char* back = UnicodeToGlyphName(code);
      ASSERT_NE(back, nullptr) << v[i];
      // Compares code points and not names, because several names may share one code point and the
      // way back can return only one of them.
      EXPECT_EQ(GlyphNameToUnicode(back), code) << v[i];
    }
  }
}

TEST(FontTables, DingbatsCodesMapToTheDingbatsBlock) {
  struct Case {
    int code;
    char32_t unicode;
  };
  // The results follow no fixed offset: 0x21 gives 0x2701, but 0x25 gives 0x260E and 0xAC gives
  // 0x2460, both outside the Dingbats block. Codes without a character give 0.
  const Case cases[] = {
      {0x20, 0x0020}, {0x21, 0x2701}, {0x25, 0x260E}, {0x48, 0x2605}, {0x6C, 0x25CF},
      {0x7E, 0x275E}, {0x80, 0x2768}, {0xA8, 0x2663}, {0xAC, 0x2460}, {0xB6, 0x2776},
      {0xD4, 0x2794}, {0xD5, 0x2192}, {0xFE, 0x27BE}, {0xF0, 0},      {0x7F, 0},
      {0x00, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DingbatsToUnicode(static_cast<std::uint8_t>(c.code)), c.unicode) << c.code;
}
