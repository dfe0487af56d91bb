// Hostile programs: each runs in a child process bounded in memory and
// time, so a regression fails here instead of hanging the suite or taking
// the machine's memory, and each must end with the error the limit gives.
#include <gtest/gtest.h>

#include <string>

#include "harness.hh"
#include "paint_testing.hh"

namespace {

using vgx::test::Session;
using zx::test::Bounded;
using zx::test::RunBounded;

// Runs the program in a fresh context of a bounded child; the child's
// status is 0 when it printed `printed` and raised exactly `errors`.
Bounded RunHostile(const std::string& program, const std::string& printed, const std::string& errors,
                   long megabytes, unsigned seconds, std::string* warnings = nullptr) {
  return RunBounded([&] {
    Session s;
    const std::string got = s(program);
    const std::string raised = s.TakeErrors();
    const std::string warned = s.TakeWarnings();
    if (got != printed || raised != errors) {
      std::fprintf(stderr, "printed \"%s\", raised \"%s\"\n", got.c_str(), raised.c_str());
      return 1;
    }
    if (warnings && warned.find(*warnings) == std::string::npos) {
      std::fprintf(stderr, "warned \"%s\"\n", warned.c_str());
      return 2;
    }
    return 0;
  }, megabytes, seconds);
}

// The name table is shared by the process and never freed: a name longer
// than the limit, or more names than it holds, is a limitcheck.
TEST(VgxLimits, NamesAreBounded) {
  struct Case {
    const char* what;
    std::string program, printed, errors;
  };
  const Case cases[] = {
      {"a long name", "70000 string cvn", "", "limitcheck --cvn--\n"},
      {"a name at the length limit", "65535 string cvn length =", "65535\n", ""},
      {"twenty million names",
       "0 1 20000000 { 12 string cvs cvn pop } for", "", "limitcheck --cvn--\n"},
      {"names of 60000 bytes",
       "0 1 2000 { 12 string cvs 60000 string dup 0 4 -1 roll putinterval cvn pop } for", "",
       "limitcheck --cvn--\n"},
  };
  for (const Case& c : cases) {
    Bounded b = RunHostile(c.program, c.printed, c.errors, 1024, 60);
    EXPECT_TRUE(b.ok()) << c.what << ": " << zx::test::Describe(b);
  }
}

// Results nobody awaits are dropped past the queue's byte limit, with a
// warning, instead of keeping a copy of each.
TEST(VgxLimits, QueuedResultsAreBoundedInBytes) {
  std::string warning = "results nobody awaited were dropped";
  Bounded b = RunHostile("20000000 string 0 1 100 { 1 index 0 printobject pop } for pop", "", "", 700, 60,
                         &warning);
  EXPECT_TRUE(b.ok()) << zx::test::Describe(b);
}

// Type 42 fonts from the same TrueType data in the same VM places, one
// after the other: each measures as its own file.
TEST(VgxLimits, Type42FontsDoNotShareFacesThroughVMPlaces) {
  auto sfnts = [](const char* path) {
    const std::string ttf = zx::test::ReadFile(path);
    static const char kHex[] = "0123456789abcdef";
    std::string s = "<";
    for (size_t k = 0; k < ttf.size(); ++k) {
      if (k % 60 == 0) s += '\n';
      s += kHex[static_cast<uint8_t>(ttf[k]) >> 4];
      s += kHex[static_cast<uint8_t>(ttf[k]) & 15];
    }
    return s + ">";
  };
  // CharStrings maps W to glyph 58, W's glyph in both
  // DejaVu fonts.
  auto font = [&](const char* path) {
    return "save /T42 10 dict dup begin /sfnts 1 array def /FontType 42 def /FontMatrix [1 0 0 1 0 0] def "
           "/FontName /T42 def /FontBBox [0 0 1 1] def /Encoding StandardEncoding def "
           "/CharStrings << /.notdef 0 /W 58 >> def sfnts 0 " + sfnts(path) +
           " put end definefont 10 scalefont setfont (W) stringwidth pop 100 mul round cvi = restore\n";
  };
  Bounded b = RunBounded([&] {
    Session s;
    // A restore frees the places last made first, so every second program
    // gets the places of the one two before it.
    const std::string mono = s(font(zx::test::kDejaVuSansMono));
    const std::string sans = s(font(zx::test::kDejaVuSans));
    const std::string sans_again = s(font(zx::test::kDejaVuSans));
    std::fprintf(stderr, "%s%s%s%s", mono.c_str(), sans.c_str(), sans_again.c_str(), s.TakeErrors().c_str());
    return mono == "602\n" && sans == "989\n" && sans_again == sans ? 0 : 1;
  }, 1024, 60);
  EXPECT_TRUE(b.ok()) << zx::test::Describe(b);
}

// A token still open when a write ends is scanned on from where the write
// stopped: 80,000 lines of a hex string, a string literal and a procedure,
// written a line at a time as the tools write files, take their length,
// not their length times their lines (tens of seconds), in a bounded child.
TEST(VgxLimits, ATokenWrittenLineByLineIsScannedOnce) {
  struct Case {
    const char* what;
    std::string open, line, close, printed;
  };
  const Case cases[] = {
      {"a hex string", "<\n", std::string(78, 'a') + "\n", "> length =", "3120000\n"},
      {"a string literal", "(\n", std::string(30, 'x') + "\\(()\n", ") length =", "2720001\n"},
      {"a procedure", "{\n", "1 2 (3) <4> % five\n", "} length =", "320000\n"},
  };
  for (const Case& c : cases) {
    Bounded b = RunBounded([&] {
      Session s;
      auto write = [&](const std::string& t) {
        VGXWritePostScript(s.ctxt(), t.data(), static_cast<unsigned>(t.size()));
      };
      write(c.open);
      for (int i = 0; i < 80000; ++i) write(c.line);
      const std::string got = s(c.close);
      const std::string raised = s.TakeErrors();
      if (got != c.printed || !raised.empty()) {
        std::fprintf(stderr, "printed \"%s\", raised \"%s\"\n", got.c_str(), raised.c_str());
        return 1;
      }
      return 0;
    }, 1024, 20);
    EXPECT_TRUE(b.ok()) << c.what << ": " << zx::test::Describe(b);
  }
}

}  // namespace
