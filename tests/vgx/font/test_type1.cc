// The Type 1 encryptions and the charstring interpreter, on hand-assembled
// charstrings whose outlines are worked out here.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "font_test.hh"
#include "harness.hh"
#include "font/type1.hh"

using namespace vgx::font;
using vgx_font_test::Assemble;
using vgx_font_test::Encrypt;
using vgx_font_test::HexLines;
using vgx_font_test::Str;
using vgx_font_test::TextSink;
using vgx_font_test::View;

namespace {

// Takes plain pairs of hexadecimal digits without spaces and drops an odd last digit. Testing i +
// 1 against the size, and not i against size - 1, keeps an empty string from wrapping around.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A font of encrypted charstrings and subroutines, with the four standard
// subroutines of flex and hint replacement.
class FakeFont : public Type1Glyphs {
 public:
  // The position in the list is the subroutine number. 0 ends a flex and sets the point it returns
  // to, 1 starts a flex, 2 records one flex point, and 3 only returns. Tests append their own
  // after these, so the first one added is number 4.
  FakeFont() {
    subrs = {
        Encrypt(Assemble({3, 0, "callothersubr", "pop", "pop", "setcurrentpoint", "return"})),
        Encrypt(Assemble({0, 1, "callothersubr", "return"})),
        Encrypt(Assemble({0, 2, "callothersubr", "return"})),
        Encrypt(Assemble({"return"})),
    };
  }
  // A missing glyph is reported by returning false, which the interpreter turns into kUndefined,
  // as the seac test shows. The view refers to the string held in the map, so the entry must not
  // change while it is being read.
  bool Charstring(const char* name, ByteView* out) override {
    auto it = glyphs.find(name);
    if (it == glyphs.end()) return false;
    *out = View(it->second);
    return true;
  }
  bool Subr(int n, ByteView* out) override {
    // Numbers come straight from the charstring, so both ends are checked; a negative one would
    // otherwise index before the vector.
    if (n < 0 || n >= static_cast<int>(subrs.size())) return false;
    *out = View(subrs[n]);
    return true;
  }
  std::map<std::string, std::string> glyphs;
  std::vector<std::string> subrs;
};

struct Outcome {
  Type1Status status;
  std::string path;
  Type1Metrics metrics;
};

// Encrypts the plain program first, because the interpreter expects charstrings as a font stores
// them. The encrypted string is a local so that it outlives the view passed to RunCharstring.
// Leaving the matrix out gives untransformed coordinates.
Outcome Interpret(FakeFont& font, const std::string& plain, const Matrix& m = {}) {
  std::string cs = Encrypt(plain);
  TextSink sink;
  Outcome r;
  r.status = RunCharstring(font, View(cs), m, &sink, &r.metrics);
  r.path = sink.text;
  return r;
}

}  // namespace

TEST(Type1Crypt, KnownVectorsDecrypt) {
  // Cipher texts worked out independently of this code.
  Bytes eexec;
  ASSERT_TRUE(Type1Decrypt(View(FromHex("b8588da542783933d373a9f9cf50951c78e64e")), kEexecKey, &eexec));
  // Type1Decrypt keeps the four lead bytes "abcd". EexecDecrypt in the next test drops them from
  // the same cipher text.
  EXPECT_EQ(Str(eexec), "abcd/Private 8 dict");
  Bytes cs;
  // The 4 is the number of lead bytes to discard, so eight bytes go in and four come out.
  ASSERT_TRUE(CharstringDecrypt(View(FromHex("10bf317079bb21e4")), 4, &cs));
  EXPECT_EQ(Str(cs), "\x8b\x8b\x0d\x0e");
}

TEST(Type1Crypt, EexecReadsBinaryAndSpacedHexAlike) {
  std::string cipher = FromHex("b8588da542783933d373a9f9cf50951c78e64e");
  // Whitespace stands before the digits and between them, and the line break after 4278393 splits
  // the two digits of one byte. The decoder must therefore hold a half byte across whitespace.
  std::string hex = "\r\n b8588da5 4278393\n3d373a9f9\tcf50951c78e64e\n0000";
  Bytes from_binary, from_hex;
  ASSERT_TRUE(EexecDecrypt(View(cipher), &from_binary));
  ASSERT_TRUE(EexecDecrypt(View(hex), &from_hex));
  EXPECT_EQ(Str(from_binary), "/Private 8 dict");
  // The hex run goes on to the end (the trailing zeros are cipher too).
  EXPECT_EQ(Str(from_hex).substr(0, 15), "/Private 8 dict");
  Bytes short_one;
  // Three bytes are fewer than the four lead bytes, so there is nothing to decrypt and the call
  // fails.
  EXPECT_FALSE(EexecDecrypt(View(std::string("\xb8\x58\x8d")), &short_one));
}

// The decoder fed a piece at a time, as the eexec operator reads its file,
// gives what the whole input gives, in both forms; a hexadecimal part ends
// at the first other character.
TEST(Type1Crypt, EexecDecoderTakesInputInPieces) {
  // These four characters take the place of the random lead bytes, which the decoder removes;
  // hence the substr(4) in the comparison.
  std::string plain = "abcd";
  for (int i = 0; i < 300; i++) plain += "dup " + std::to_string(i) + " 10 RD 0123456789 NP\n";
  Bytes cipher;
  ASSERT_TRUE(Type1Encrypt(View(plain), kEexecKey, &cipher));
  std::string binary = "\r\n" + Str(cipher);
  // The first letter of cleartomark is itself a hexadecimal digit, and only the l after it ends
  // the run. The lone digit must not turn into an extra byte of output.
  std::string hex = "\n" + HexLines(Str(cipher)) + "cleartomark";
  for (const std::string& input : {binary, hex}) {
    // Odd sizes split hexadecimal pairs between two calls, and sizes below four spread the lead
    // bytes over several. The largest exceeds both inputs, so it feeds everything in one call.
    for (std::size_t piece : {1, 2, 3, 5, 7, 64, 100000}) {
      // The decoder carries its state from one Feed to the next, so each run needs a fresh one.
      // The output, in turn, is appended to across the calls.
      EexecDecoder d;
      Bytes out;
      for (std::size_t at = 0; at < input.size(); at += piece)
        ASSERT_TRUE(d.Feed(View(input.substr(at, piece)), &out));
      EXPECT_TRUE(d.started());
      EXPECT_EQ(Str(out), plain.substr(4)) << piece;
      EXPECT_EQ(d.ended(), input.back() == 'k') << piece;  // only the hex form ends
    }
  }
}

TEST(Type1Crypt, RoundTripsEveryByte) {
  std::string plain;
  // 7 is odd, so each run of 256 steps goes through every byte value once. The shift moves each of
  // the four runs on by one: i = 0 gives 0, while i = 256 gives 1793, which is 1 as a byte.
  for (int i = 0; i < 1024; i++) plain += static_cast<char>(i * 7 + (i >> 8));
  for (std::uint16_t key : {kEexecKey, kCharstringKey}) {
    Bytes cipher, back;
    ASSERT_TRUE(Type1Encrypt(View(plain), key, &cipher));
    ASSERT_TRUE(Type1Decrypt(cipher, key, &back));
    EXPECT_EQ(Str(back), plain);
    EXPECT_NE(Str(cipher), plain);
  }
  Bytes same;
  ASSERT_TRUE(CharstringDecrypt(View(plain), -1, &same));  // lenIV -1: not encrypted
  EXPECT_EQ(Str(same), plain);
}

TEST(Type1Charstring, PathOperatorsGiveTheWorkedOutOutline) {
  struct Case {
    const char* what;
    std::string program;
    Matrix m;
    std::string path;
  };
  // In the first row hsbw puts the point at x = 50 and rmoveto raises it to (50, 100); the matrix
  // then gives 0.01 * 50 + 10 = 10.5 and 0.01 * 100 + 20 = 21. In the second, hvcurveto with 10 20
  // 30 40 starts at (19, 32), leaves horizontally to (29, 32), goes on to (49, 62) and arrives
  // vertically at (49, 102).
  const Case cases[] = {
      {"square through a matrix",
       Assemble({50, 600, "hsbw", 0, 100, "rmoveto", 500, "hlineto", 500, "vlineto", -500, 0, "rlineto",
                 "closepath", "endchar"}),
       {0.01, 0, 0, 0.01, 10, 20},
       "M 10.5 21 L 15.5 21 L 15.5 26 L 10.5 26 Z"},
      {"curve forms",
       Assemble({0, 500, "hsbw", 10, 20, "rmoveto", 1, 2, 3, 4, 5, 6, "rrcurveto", 10, 20, 30, 40,
                 "hvcurveto", 10, 20, 30, 40, "vhcurveto", "closepath", "endchar"}),
       {},
       "M 10 20 C 11 22 14 26 19 32 C 29 32 49 62 49 102 C 49 112 69 142 109 142 Z"},
      {"two subpaths; closepath keeps the current point; vmoveto and hmoveto",
       Assemble({0, 500, "hsbw", 100, "vmoveto", 10, "hlineto", "closepath", 5, "hmoveto", 10, "vlineto",
                 "closepath", "endchar"}),
       {},
       "M 0 100 L 10 100 Z M 15 100 L 15 110 Z"},
      {"sbw sets both side bearing coordinates; a segment starts the subpath at the side bearing",
       Assemble({20, 30, 700, 40, "sbw", 10, 0, "rlineto", "endchar"}),
       {},
       "M 20 30 L 30 30 Z"},
      {"hints leave no trace; div makes fractions",
       Assemble({0, 500, "hsbw", 10, 20, "hstem", 30, 40, "vstem", 1, 2, 3, 4, 5, 6, "hstem3", "dotsection",
                 1000, 8, "div", 0, "rmoveto", 3, 4, "div", "hlineto", "endchar"}),
       {},
       "M 125 0 L 125.75 0 Z"},
  };
  for (const Case& c : cases) {
    FakeFont font;
    Outcome r = Interpret(font, c.program, c.m);
    EXPECT_EQ(r.status, Type1Status::kOk) << c.what;
    // Rows without a closepath still end in Z, because endchar closes a subpath left open.
    EXPECT_EQ(r.path, c.path) << c.what;
  }
  FakeFont font;
  // Nothing is drawn here: the metrics come from sbw alone, and a glyph with no outline still has
  // them.
  Outcome r = Interpret(font, Assemble({20, 30, 700, 40, "sbw", "endchar"}));
  EXPECT_EQ(r.metrics.side_bearing.x, 20);
  EXPECT_EQ(r.metrics.side_bearing.y, 30);
  EXPECT_EQ(r.metrics.width.x, 700);
  EXPECT_EQ(r.metrics.width.y, 40);
}

TEST(Type1Charstring, SubroutinesShareTheOperandStack) {
  FakeFont font;
  // Subr 4 takes its operands from the caller and leaves one for it.
  font.subrs.push_back(Encrypt(Assemble({"rlineto", 7, "return"})));
  // callsubr takes only the 4, so rlineto inside the subroutine finds 10 and 0 and draws to (10,
  // 0). The 7 it leaves behind feeds the caller's hlineto, which ends at 17.
  Outcome r = Interpret(font, Assemble({0, 500, "hsbw", 10, 0, 4, "callsubr", "hlineto", "endchar"}));
  EXPECT_EQ(r.status, Type1Status::kOk);
  EXPECT_EQ(r.path, "M 0 0 L 10 0 L 17 0 Z");
  // endchar inside a subroutine ends the glyph.
  font.subrs.push_back(Encrypt(Assemble({"endchar"})));
  r = Interpret(font, Assemble({0, 500, "hsbw", 10, "hlineto", 5, "callsubr", 99, "hlineto"}));
  EXPECT_EQ(r.status, Type1Status::kOk);
  // If the caller went on after the subroutine, its last hlineto would add a line to x = 109.
  EXPECT_EQ(r.path, "M 0 0 L 10 0 Z");
}

TEST(Type1Charstring, FlexDrawsItsTwoCurves) {
  FakeFont font;
  // The seven moves between subroutines 1 and 0 are collected and start no new subpath. The first
  // goes from (200, 0) to the reference point (300, 10), which is not drawn but is where the next
  // move counts from: -80 -5 gives (220, 5), the first control point. The other five add up to
  // (400, 0), the same end point that is handed to subroutine 0 after the flex height of 50.
  Outcome r = Interpret(font, Assemble({0, 1000, "hsbw", 100, 0, "rmoveto", 100, "hlineto",
                                    1, "callsubr",
                                    100, 10, "rmoveto", 2, "callsubr",   // the reference point
                                    -80, -5, "rmoveto", 2, "callsubr",
                                    40, 5, "rmoveto", 2, "callsubr",
                                    40, 0, "rmoveto", 2, "callsubr",
                                    40, 0, "rmoveto", 2, "callsubr",
                                    40, -5, "rmoveto", 2, "callsubr",
                                    20, -5, "rmoveto", 2, "callsubr",
                                    50, 400, 0, 0, "callsubr",
                                    -300, "hlineto", "closepath", "endchar"}));
  EXPECT_EQ(r.status, Type1Status::kOk);
  EXPECT_EQ(r.path, "M 100 0 L 200 0 C 220 5 260 10 300 10 C 340 10 380 5 400 0 L 100 0 Z");
}

TEST(Type1Charstring, HintReplacementCallsSubroutineThree) {
  FakeFont font;
  font.subrs.push_back(Encrypt(Assemble({10, 20, "hstem", "return"})));  // new hints, subr 4
  // The 4 is the operand, 1 the operand count and 3 the othersubr. pop brings back a subroutine
  // number for callsubr to run. The outline is the same whether that is 4 or 3, since one only
  // declares a hint and the other just returns.
  Outcome r = Interpret(font, Assemble({0, 500, "hsbw", 10, "hlineto", 4, 1, 3, "callothersubr", "pop", "callsubr",
                                    10, "vlineto", "endchar"}));
  EXPECT_EQ(r.status, Type1Status::kOk);
  EXPECT_EQ(r.path, "M 0 0 L 10 0 L 10 10 Z");
  // An othersubr the interpreter does not know gives its operands back.
  r = Interpret(font, Assemble({0, 500, "hsbw", 5, 9, 2, 12, "callothersubr", "pop", "pop", "rlineto",
                                "endchar"}));
  EXPECT_EQ(r.status, Type1Status::kOk);
  // The two pops give the operands back in their first order; reversed, the line would end at 9 5.
  EXPECT_EQ(r.path, "M 0 0 L 5 9 Z");
}

TEST(Type1Charstring, SeacPlacesTheAccentOverTheBase) {
  FakeFont font;
  // The base is drawn at its own side bearing of 15, not at the composite's 20, so its outline
  // starts at 15 0.
  font.glyphs["A"] = Encrypt(Assemble({15, 600, "hsbw", 0, 0, "rmoveto", 300, 600, "rlineto", 300, -600,
                                       "rlineto", "closepath", "endchar"}));
  font.glyphs["acute"] = Encrypt(Assemble({10, 300, "hsbw", 0, 0, "rmoveto", 50, 80, "rlineto", "closepath",
                                           "endchar"}));
  // asb 10, adx 200, ady 150, base 'A' (65), accent acute (194).
  Outcome r = Interpret(font, Assemble({20, 640, "hsbw", 10, 200, 150, 65, 194, "seac"}));
  // Across, the accent's origin is 20 + 200 - 10 = 210, and its own side bearing of 10 brings the
  // start to 220. Upwards it is moved by ady alone, to 150.
  EXPECT_EQ(r.status, Type1Status::kOk);
  // The accent's side bearing point lands at composite sb + adx = 220.
  EXPECT_EQ(r.path, "M 15 0 L 315 600 L 615 0 Z M 220 150 L 270 230 Z");
  // The metrics are those of the composite's own hsbw. Running the base and the accent must not
  // overwrite them with 15 and 600 or 10 and 300.
  EXPECT_EQ(r.metrics.side_bearing.x, 20);
  EXPECT_EQ(r.metrics.width.x, 640);

  // The font holds only A and acute, so the glyph for code 200 isn't found.
  Outcome missing = Interpret(font, Assemble({20, 640, "hsbw", 10, 200, 150, 65, 200, "seac"}));
  EXPECT_EQ(missing.status, Type1Status::kUndefined);
  // The accent is now a composite itself. Only one level is allowed, so this is an invalid program
  // and not a missing glyph, although A exists.
  font.glyphs["acute"] = Encrypt(Assemble({0, 300, "hsbw", 0, 0, 0, 65, 65, "seac"}));
  Outcome nested = Interpret(font, Assemble({20, 640, "hsbw", 10, 200, 150, 65, 194, "seac"}));
  EXPECT_EQ(nested.status, Type1Status::kInvalid);
}

TEST(Type1Charstring, MalformedProgramsAreRefused) {
  FakeFont font;
  font.subrs.push_back(Encrypt(Assemble({4, "callsubr", "return"})));  // subr 4 calls itself
  std::string overflow = Assemble({0, 500, "hsbw"});
  // hsbw leaves the operand stack empty, and a Type 1 stack holds 24 numbers, so the 25th is the
  // one that overflows.
  for (int i = 0; i < 25; i++) overflow += Assemble({1});
  struct Case {
    const char* what;
    std::string program;
    Type1Status status;
  };
  // kUndefined stands for something the font doesn't have, here subroutine 40; faults in the
  // program itself give kInvalid. The truncated number is built with an explicit length because
  // its zero byte would otherwise end the string early.
  const Case cases[] = {
      {"operand missing", Assemble({0, 500, "hsbw", 10, "rlineto", "endchar"}), Type1Status::kInvalid},
      {"no endchar", Assemble({0, 500, "hsbw", 10, "hlineto"}), Type1Status::kInvalid},
      {"subroutine missing", Assemble({0, 500, "hsbw", 40, "callsubr", "endchar"}), Type1Status::kUndefined},
      {"return at the top", Assemble({0, 500, "hsbw", "return"}), Type1Status::kInvalid},
      {"division by zero", Assemble({0, 500, "hsbw", 1, 0, "div", "endchar"}), Type1Status::kInvalid},
      {"stack overflow", overflow + Assemble({"endchar"}), Type1Status::kInvalid},
      {"endless recursion", Assemble({0, 500, "hsbw", 4, "callsubr", "endchar"}), Type1Status::kInvalid},
      {"pop without results", Assemble({0, 500, "hsbw", "pop", "endchar"}), Type1Status::kInvalid},
      {"flex end without flex", Assemble({0, 500, "hsbw", 50, 0, 0, 0, "callsubr", "endchar"}), Type1Status::kInvalid},
      {"truncated number", std::string("\xff\x00", 2), Type1Status::kInvalid},
      {"unknown operator", Assemble({0, 500, "hsbw"}) + "\x0f", Type1Status::kInvalid},
  };
  for (const Case& c : cases) {
    Outcome r = Interpret(font, c.program);
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

// Nesting is within the format's limit, but each of nine levels calls the
// next 200 times (200^9 operators): the glyph stops at its step budget,
// while a glyph doing less work than the budget still runs to the end.
TEST(Type1Charstring, WorkPerGlyphIsBounded) {
  // Builds a chain in which subroutines 4 to 12 each call the next one the given number of times
  // and 13 only returns. The work grows as the ninth power of calls while the nesting depth stays
  // the same, so the depth limit can't be what stops the wide font.
  auto callers = [](int calls) {
    FakeFont font;
    for (int level = 0; level < 9; level++) {
      std::string body;
      for (int i = 0; i < calls; i++) body += Assemble({5 + level, "callsubr"});
      font.subrs.push_back(Encrypt(body + Assemble({"return"})));  // subr 4 + level calls subr 5 + level
    }
    font.subrs.push_back(Encrypt(Assemble({"return"})));
    return font;
  };
  zx::test::Bounded b = zx::test::RunBounded([&] {
    FakeFont wide = callers(200);
    // Returns 0 only for kLimit, so a run that ends with another status counts as a failure too,
    // not just one that takes too long.
    return Interpret(wide, Assemble({0, 500, "hsbw", 4, "callsubr", "endchar"})).status == Type1Status::kLimit ? 0 : 1;
  }, 200, 20);
  EXPECT_TRUE(b.ok()) << zx::test::Describe(b);
  // That is 19683 calls at the innermost level. This side keeps the budget from being set so low
  // that it refuses ordinary nesting.
  FakeFont narrow = callers(3);  // 3^9 * 2 steps, under the budget
  EXPECT_EQ(Interpret(narrow, Assemble({0, 500, "hsbw", 4, "callsubr", "endchar"})).status, Type1Status::kOk);
}
