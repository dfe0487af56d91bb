// Real Type 1 fonts through the file reader and the charstring
// interpreter, against FreeType's reading of the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "font_test.hh"
#include "font/ftface.hh"
#include "harness.hh"
#include "font/type1_file.hh"

using namespace vgx::font;
using vgx_font_test::CountSink;

namespace {

// Runs real Type 1 fonts through Type1Unwrap, EexecDecrypt, Type1File and RunCharstring, with
// FreeType's Face as the reference for outlines and widths. Glyphs are matched by name, since the
// two sides may number them differently, and outlines go into sinks that count segments, gather a
// bounding box or write text. Other tests feed the reader shortened, altered or memory-starved
// input and expect a null font or a status.
std::string TexGyre(const char* file) { return std::string(zx::test::kTexGyreType1Dir) + "/" + file; }

}  // namespace

TEST(Type1File, EexecPartOfARealFontDecrypts) {
  std::string pfb = zx::test::ReadFile(TexGyre("qtmr.pfb"));
  ASSERT_FALSE(pfb.empty());
  Bytes text, plain;
  ASSERT_TRUE(Type1Unwrap(vgx_font_test::View(pfb), &text));
  std::string s = vgx_font_test::Str(text);
  std::size_t e = s.find("eexec");
  ASSERT_NE(e, std::string::npos);
  EXPECT_EQ(s.compare(0, 2, "%!"), 0);  // the segments' headers are gone
  // The offset of 5 skips the word eexec itself, so the separator after it is still at the front
  // of what EexecDecrypt receives.
  ASSERT_TRUE(EexecDecrypt(vgx_font_test::View(s.substr(e + 5)), &plain));
  std::string p = vgx_font_test::Str(plain);
  EXPECT_NE(p.find("/Private"), std::string::npos);
  EXPECT_NE(p.find("/Subrs"), std::string::npos);
  EXPECT_NE(p.find("/CharStrings"), std::string::npos);
}

// Every glyph of each font, interpreted here and loaded by FreeType, has
// the same contours, curves and bounding box.
TEST(Type1File, EveryGlyphMatchesFreeType) {
  for (const char* file : {"qtmr.pfb", "qhvb.pfb", "qcrri.pfb", "qzcmi.pfb"}) {
    SCOPED_TRACE(file);
    Type1File* t1 = Type1File::Read(TexGyre(file).c_str());
    Face* face = Face::OpenFile(TexGyre(file).c_str());
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(face, nullptr);
    // Without a floor on the count, a reader that found no glyphs would pass the loop below with
    // nothing compared.
    ASSERT_GT(t1->glyph_count(), 300u);
    for (std::size_t i = 0; i < t1->glyph_count(); i++) {
      const char* name = t1->glyph_name(i);
      SCOPED_TRACE(name);
      ByteView cs;
      ASSERT_TRUE(t1->Charstring(name, &cs));
      CountSink ours;
      BBoxSink our_box;
      Type1Metrics metrics;
      // The charstring is run twice because a call feeds a single sink: first the counts and the
      // metrics, then the box, where null declines the metrics.
      ASSERT_EQ(RunCharstring(*t1, cs, {}, &ours, &metrics), Type1Status::kOk);
      ASSERT_EQ(RunCharstring(*t1, cs, {}, &our_box, nullptr), Type1Status::kOk);

      unsigned gid;
      ASSERT_TRUE(face->GlyphByName(name, &gid));
      CountSink theirs;
      BBoxSink their_box;
      ASSERT_TRUE(face->Outline(gid, {}, theirs));
      ASSERT_TRUE(face->Outline(gid, {}, their_box));
      EXPECT_EQ(ours.moves, theirs.moves);
      EXPECT_EQ(ours.curves, theirs.curves);
      EXPECT_EQ(our_box.empty, their_box.empty);
      if (!our_box.empty) {
        // FreeType keeps whole font units; div can make fractions.
        EXPECT_NEAR(our_box.x_min, their_box.x_min, 1);
        EXPECT_NEAR(our_box.y_min, their_box.y_min, 1);
        EXPECT_NEAR(our_box.x_max, their_box.x_max, 1);
        EXPECT_NEAR(our_box.y_max, their_box.y_max, 1);
      }
      Point advance;
      ASSERT_TRUE(face->Advance(gid, &advance));
      EXPECT_NEAR(metrics.width.x, advance.x, 1);
    }
    Delete(face);
    Delete(t1);
  }
}

TEST(Type1File, BrokenFilesAreRefused) {
  std::string pfb = zx::test::ReadFile(TexGyre("qtmr.pfb"));
  Bytes text;
  ASSERT_TRUE(Type1Unwrap(vgx_font_test::View(pfb), &text));
  std::string pfa = vgx_font_test::Str(text);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The third case keeps the first segment's six-byte header, whose length promises more than the
  // three bytes that follow. The fourth is marker 0x80, type 7, little-endian length 1 and one
  // data byte; its size of 7 is spelled out because the zero bytes would otherwise end the string.
  const Case cases[] = {
      {"empty", ""},
      {"no eexec", "%!PS-AdobeFont-1.0: X\n/FontName /X def\n"},
      {"segment longer than the file", pfb.substr(0, 6) + "abc"},
      {"unknown segment type", std::string("\x80\x07\x01\x00\x00\x00x", 7)},
      {"cut inside a charstring", pfa.substr(0, pfa.size() / 2)},
  };
  for (const Case& c : cases) {
    Type1File* t = Type1File::Parse(vgx_font_test::View(c.bytes));
    EXPECT_EQ(t, nullptr) << c.what;
    Delete(t);
  }
}

TEST(Type1File, ExhaustedMemoryIsReported) {
  std::string pfb = zx::test::ReadFile(TexGyre("qcrr.pfb"));
  int failures = 0;
  // The loop has no bound of its own and ends with the first Parse that succeeds. If parsing
  // needed 5 allocations, n from 1 to 5 would each give null, n = 6 would succeed and failures
  // would be 5.
  for (long n = 1;; n++) {
    TestFailAllocation(n);
    Type1File* t = Type1File::Parse(vgx_font_test::View(pfb));
    // Reset before anything else runs, or an allocation in the checks could be the one that fails.
    TestFailAllocation(0);
    if (t) {
      ByteView cs;
      EXPECT_TRUE(t->Charstring("A", &cs));
      Delete(t);
      break;
    }
    failures++;
  }
  EXPECT_GT(failures, 3);
}

// Damaged glyph programs and font files come from outside: whatever a
// byte is changed to or wherever a file is cut, the reader and the
// interpreter answer with a status, never a crash or a read out of bounds
// (the sanitizer build checks the second).
TEST(Type1File, DamagedProgramsAndFilesAreSurvived) {
  std::string pfb = zx::test::ReadFile(TexGyre("qhvr.pfb"));
  Type1File* font = Type1File::Read(TexGyre("qhvr.pfb").c_str());
  ASSERT_NE(font, nullptr);
  // A fixed seed makes the damage the same on each run. It must not be zero, which the shifts and
  // xors below would keep at zero for ever.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  BBoxSink sink;
  int refused = 0;
  for (std::size_t i = 0; i < font->glyph_count(); i++) {
    ByteView cs;
    ASSERT_TRUE(font->Charstring(font->glyph_name(i), &cs));
    std::string damaged(reinterpret_cast<const char*>(cs.data), cs.size);
    for (int k = 0; k < 3 && !damaged.empty(); k++) damaged[next() % damaged.size()] = static_cast<char>(next());
    Type1Status st = RunCharstring(*font, vgx_font_test::View(damaged), {}, &sink, nullptr);
    // Damage can still leave a valid program, so the test asks only for at least one refusal over
    // the whole font.
    refused += st != Type1Status::kOk;
    // The + 1 allows any length from nothing to the whole string and keeps the divisor above zero
    // when damaged is empty.
    std::string cut = damaged.substr(0, next() % (damaged.size() + 1));
    RunCharstring(*font, vgx_font_test::View(cut), {}, &sink, nullptr);
  }
  EXPECT_GT(refused, 0);
  Delete(font);

  Bytes text;
  ASSERT_TRUE(Type1Unwrap(vgx_font_test::View(pfb), &text));
  std::string pfa = vgx_font_test::Str(text);
  for (int k = 0; k < 40; k++) {
    std::string damaged = pfa;
    for (int j = 0; j < 8; j++) damaged[next() % damaged.size()] = static_cast<char>(next());
    for (const std::string& input : {damaged, pfa.substr(0, next() % pfa.size())}) {
      Type1File* t = Type1File::Parse(vgx_font_test::View(input));
      // Parse may refuse the input or accept it: a null t ends the loop at once, an accepted font
      // has glyphs 0, 7, 14 and so on run.
      for (std::size_t i = 0; t && i < t->glyph_count(); i += 7) {
        ByteView cs;
        t->Charstring(t->glyph_name(i), &cs);
        RunCharstring(*t, cs, {}, &sink, nullptr);
      }
      Delete(t);
    }
  }
}

// The same font as a PFA (eexec part in hexadecimal lines) reads like the
// PFB, both through FreeType and through the file reader.
TEST(Type1File, PfaReadsLikePfb) {
  std::string pfb = zx::test::ReadFile(TexGyre("qplr.pfb"));
  std::string pfa;
  for (std::size_t at = 0; at + 6 <= pfb.size() && static_cast<unsigned char>(pfb[at]) == 0x80;) {
    int kind = pfb[at + 1];
    // Type 3 marks the end of a PFB and carries no length, so it is caught before the length is
    // read.
    if (kind == 3) break;
    // The length is little-endian: bytes 34 12 00 00 in hexadecimal give 0x1234, or 4660, and at
    // then moves on by 4666. The casts stop a signed char from spreading its sign bit into the
    // higher bytes.
    std::size_t len = static_cast<unsigned char>(pfb[at + 2]) | static_cast<unsigned char>(pfb[at + 3]) << 8 |
                      static_cast<unsigned char>(pfb[at + 4]) << 16 | static_cast<std::size_t>(static_cast<unsigned char>(pfb[at + 5])) << 24;
    std::string data = pfb.substr(at + 6, len);
    if (kind == 1) {
      pfa += data;
    } else {
      pfa += vgx_font_test::HexLines(data);
    }
    at += 6 + len;
  }
  zx::test::TempDir dir;
  ASSERT_TRUE(zx::test::WriteFile(dir / "qplr.pfa", pfa));

  Type1File* from_pfa = Type1File::Read((dir / "qplr.pfa").c_str());
  Type1File* from_pfb = Type1File::Read(TexGyre("qplr.pfb").c_str());
  Face* face_pfa = Face::OpenFile((dir / "qplr.pfa").c_str());
  Face* face_pfb = Face::OpenFile(TexGyre("qplr.pfb").c_str());
  ASSERT_TRUE(from_pfa && from_pfb && face_pfa && face_pfb);
  EXPECT_EQ(from_pfa->glyph_count(), from_pfb->glyph_count());
  for (const char* name : {"A", "ampersand", "g", "Eacute"}) {
    vgx_font_test::TextSink a, b, c, d;
    ByteView cs_a, cs_b;
    ASSERT_TRUE(from_pfa->Charstring(name, &cs_a) && from_pfb->Charstring(name, &cs_b));
    ASSERT_EQ(RunCharstring(*from_pfa, cs_a, {}, &a, nullptr), Type1Status::kOk);
    ASSERT_EQ(RunCharstring(*from_pfb, cs_b, {}, &b, nullptr), Type1Status::kOk);
    unsigned g1, g2;
    ASSERT_TRUE(face_pfa->GlyphByName(name, &g1) && face_pfb->GlyphByName(name, &g2));
    ASSERT_TRUE(face_pfa->Outline(g1, {}, c) && face_pfb->Outline(g2, {}, d));
    // Each reader is compared only with itself across the two formats; agreement with FreeType is
    // not tested here.
    EXPECT_EQ(a.text, b.text) << name;
    EXPECT_EQ(c.text, d.text) << name;
  }
  Delete(from_pfa);
  Delete(from_pfb);
  Delete(face_pfa);
  Delete(face_pfb);
}
