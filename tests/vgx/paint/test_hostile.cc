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

// Operators that run procedures from inside themselves, made to run
// themselves again (a PaintProc, which paints only on a device, is in
// test_eps.cc): each level is a C frame, so the depth is bounded
// (limitcheck) long before the C stack ends.
TEST(VgxLimits, NestedProceduresAreBounded) {
  struct Case {
    const char* what;
    std::string program, errors;
  };
  const Case cases[] = {
      {"a BuildChar that shows its own glyph",
       "/T3 << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /Encoding StandardEncoding "
       "/BuildChar { pop pop 1 0 setcharwidth 0 0 moveto (a) show } >> definefont 1 scalefont setfont "
       "0 0 moveto (a) show",
       "limitcheck --show--\n"},
      {"an image data procedure that calls image",
       "/p { 1 1 8 [1 0 0 1 0 0] /p load image <00> } def 1 1 8 [1 0 0 1 0 0] /p load image",
       "limitcheck --image--\n"},
  };
  for (const Case& c : cases) {
    Bounded b = RunHostile(c.program, "", c.errors, 1024, 60);
    EXPECT_TRUE(b.ok()) << c.what << ": " << zx::test::Describe(b);
  }
}

// Paths and copies of graphics states count against local VM (256 MB by
// default): each program ends with the error of its limit, well inside the
// child's memory, and the context goes on.
TEST(VgxLimits, PathsAndGraphicsStatesCountAgainstVM) {
  struct Case {
    const char* what;
    std::string program, printed, errors;
  };
  const std::string big_path = "newpath 0 0 moveto 0 1 200000 { dup lineto } for ";
  const std::string curves = "newpath 0 0 moveto 1 1 100000 { pop 0 1000 1000 1000 1000 0 curveto } for ";
  const Case cases[] = {
      {"saves of a large path", big_path + "{ save } loop", "", "VMerror --save--\n"},
      {"gsaves of a large path", big_path + "{ gsave } loop", "", "VMerror --gsave--\n"},
      {"gstate objects of a large path", big_path + "{ gstate } loop", "", "VMerror --gstate--\n"},
      {"currentgstate into many objects", big_path + "{ gstate currentgstate } loop", "", "VMerror --gstate--\n"},
      {"gsave without end", "{ gsave } loop", "", "limitcheck --gsave--\n"},
      {"a path without end", "0 0 moveto { 1 1 lineto } loop", "", "VMerror --lineto--\n"},
      {"flattening many large curves", curves + "flattenpath (done) =", "done\n", ""},
      {"filling many large curves", curves + "fill (done) =", "done\n", ""},
      {"stroking many large curves", curves + "stroke (done) =", "done\n", ""},
  };
  for (const Case& c : cases) {
    Bounded b = RunHostile(c.program + "\nnewpath grestoreall (after) =", c.printed + "after\n", c.errors, 1536, 120);
    EXPECT_TRUE(b.ok()) << c.what << ": " << zx::test::Describe(b);
  }
}

// Programs that never end, under a time limit of 300 ms: each ends with
// timeout however it tries to go on, the input queued after it is dropped,
// and the next job gets the whole budget again.
TEST(VgxLimits, TimeLimitEndsEachJob) {
  const char* const programs[] = {
      "{} loop",
      "/f { f } def f",                                  // a tail call: no stack grows
      "{ { {} loop } stopped pop } loop",                // the error is not caught
      "/T3 << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /Encoding StandardEncoding "
      "/BuildChar { {} loop } >> definefont 1 scalefont setfont 0 0 moveto (a) show",  // inside an operator
  };
  for (const char* program : programs) {
    Bounded b = RunBounded([&] {
      Session s;
      VGXSetTimeLimit(s.ctxt(), 300);
      const std::string got = s(std::string(program) + "\n(dropped) =");
      const std::string errors = s.TakeErrors();
      // Jobs of 200 ms after the timeout and after a reset: each starts
      // with the whole budget.
      const std::string later = s("usertime 200 add { dup usertime le { exit } if } loop pop (a) =");
      VGXResetContext(s.ctxt());
      const std::string again = s("usertime 200 add { dup usertime le { exit } if } loop pop (b) =");
      std::fprintf(stderr, "printed \"%s\" \"%s\" \"%s\", raised \"%s\" \"%s\"\n", got.c_str(), later.c_str(),
                   again.c_str(), errors.c_str(), s.TakeErrors().c_str());
      return got.empty() && errors.rfind("timeout ", 0) == 0 && errors.find('\n') == errors.size() - 1 &&
                     later == "a\n" && again == "b\n"
                 ? 0
                 : 1;
    }, 256, 30);
    EXPECT_TRUE(b.ok()) << program << ": " << zx::test::Describe(b);
  }
}

// The user parameter MaxJobTime: a document may shorten its own budget,
// never lengthen (or lift) the one its owner set; the next job has the
// owner's again.
TEST(VgxLimits, MaxJobTimeShortensTheOwnersBudgetOnly) {
  Bounded b = RunBounded([&] {
    Session s;
    VGXSetTimeLimit(s.ctxt(), 400);
    const std::string shown = s("currentuserparams /MaxJobTime get =");
    // Lowered to 50 ms, a 200 ms wait is over budget.
    s("<< /MaxJobTime 50 >> setuserparams usertime 200 add { dup usertime le { exit } if } loop pop (late) =");
    const std::string lowered = s.TakeErrors();
    // Raised past the owner's, or lifted with 0: the owner's 400 ms stay.
    const std::string raised = s("<< /MaxJobTime 100000 >> setuserparams currentuserparams /MaxJobTime get =");
    const std::string lifted = s("<< /MaxJobTime 0 >> setuserparams currentuserparams /MaxJobTime get =");
    std::fprintf(stderr, "shown \"%s\", lowered \"%s\", raised \"%s\", lifted \"%s\"\n", shown.c_str(),
                 lowered.c_str(), raised.c_str(), lifted.c_str());
    return shown == "400\n" && lowered.rfind("timeout ", 0) == 0 && raised == "400\n" && lifted == "400\n" ? 0 : 1;
  }, 256, 30);
  EXPECT_TRUE(b.ok()) << zx::test::Describe(b);
}

// The end of the input inside a token or a binary object sequence is a
// syntaxerror once the caller says no more input follows; the context
// then takes a new job.  Before that, VGXInsideToken tells whether the
// input so far leaves a token open (a name at the very end is one: more
// characters could continue it).
TEST(VgxLimits, EndOfInputInsideATokenIsAnError) {
  struct Case {
    const char* what;
    std::string input, printed, errors;
    int inside;
  };
  const Case cases[] = {
      {"a string", "(1) = (open", "1\n", "syntaxerror", 1},
      {"a hex string", "<41", "", "syntaxerror", 1},
      {"a procedure", "{ 1 2", "", "syntaxerror", 1},
      {"a binary object sequence", std::string("\x81\x01\x10\x00\x01", 5), "", "syntaxerror", 1},
      {"a name: whole at the end", "(x) /y", "", "", 1},
      {"nothing open", "(done) =", "done\n", "", 1},
      {"nothing open, with a newline", "(done) =\n", "done\n", "", 0},
      {"a comment left open", "(done) = % to the end", "done\n", "", 0},
  };
  for (const Case& c : cases) {
    Bounded b = RunBounded([&] {
      Session s;
      VGXWritePostScript(s.ctxt(), c.input.data(), static_cast<unsigned>(c.input.size()));
      if (VGXInsideToken(s.ctxt()) != c.inside) {
        std::fprintf(stderr, "VGXInsideToken gave %d\n", VGXInsideToken(s.ctxt()));
        return 2;
      }
      VGXEndInput(s.ctxt());
      if (VGXInsideToken(s.ctxt()) != 0) return 3;
      const std::string first = s.TakeText();
      const std::string errors = s.TakeErrors();
      const std::string next = s("(next) =");
      std::fprintf(stderr, "printed \"%s\" then \"%s\", raised \"%s\"\n", first.c_str(), next.c_str(), errors.c_str());
      const bool raised = c.errors.empty() ? errors.empty() : errors.rfind(c.errors, 0) == 0;
      return first == c.printed && raised && next == "next\n" ? 0 : 1;
    }, 256, 30);
    EXPECT_TRUE(b.ok()) << c.what << ": " << zx::test::Describe(b);
  }
}

// Callbacks of a write that destroy the context they run for, its parent
// or a sibling: the write finishes without touching freed memory (the
// sanitized suite checks it), and the destroyed contexts are gone after.
TEST(VgxLimits, CallbacksMayDestroyChainedContexts) {
  struct Chain {
    VGXContext parent = nullptr, first = nullptr, second = nullptr;
    VGXContext destroy = nullptr;  // destroyed by the first child's text
  };
  static Chain chain;
  auto text = [](VGXContext c, const char*, unsigned long) {
    if (c == chain.first && chain.destroy) {
      VGXContext d = chain.destroy;
      chain.destroy = nullptr;
      VGXDestroyContext(d);
    }
  };
  enum Who { kParent, kSelf, kSibling };
  for (Who who : {kParent, kSelf, kSibling}) {
    Bounded b = RunBounded([&] {
      chain.parent = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr);
      chain.first = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, text, nullptr, nullptr);
      chain.second = VGXCreateTextContext(text, nullptr);
      VGXChainContext(chain.parent, chain.first);
      VGXChainContext(chain.parent, chain.second);
      chain.destroy = who == kParent ? chain.parent : who == kSelf ? chain.first : chain.second;
      const char program[] = "(x) print flush (y) print flush\n";
      VGXWritePostScript(chain.parent, program, sizeof program - 1);
      for (VGXContext c : {chain.parent, chain.first, chain.second})
        if (c != (who == kParent ? chain.parent : who == kSelf ? chain.first : chain.second)) VGXDestroyContext(c);
      return 0;
    }, 256, 30);
    EXPECT_TRUE(b.ok()) << who << ": " << zx::test::Describe(b);
  }
}

}  // namespace
