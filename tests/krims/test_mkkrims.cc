// mkkrims: the databases it writes read back through the locator exactly as
// found, on the real TeX Gyre Type 1 fonts and on made-up fonts whose names
// and file names need every escape and continued lines.
#include "krims_test.hh"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

using krims_test::Entries;
using krims_test::KrimsTest;
using zx::test::TempDir;
using zx::test::WriteFile;

// One finished run of the tool. The status starts at -1, which matches none of the exit codes 0, 1
// and 2 that the tests below expect, so a run that never sets it cannot pass.
struct ToolRun {
  int status;
  std::string output;  // standard output and standard error
};

// Runs the mkkrims program in a child process and waits for its result. The arguments are taken by
// value because execv wants pointers to writable characters: argv points straight into these
// strings, which stay alive until the program image is replaced.
ToolRun Mkkrims(std::vector<std::string> args) {
  ToolRun r{-1, {}};
  r.output = zx::test::CaptureChild(
      [&] {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(MKKRIMS_PATH));
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(MKKRIMS_PATH, argv.data());
        // Reached only when execv itself fails, since a successful execv does not return. The
        // shell uses 127 for a command it cannot run, and no test expects it, so a missing program
        // shows up as a wrong status.
        return 127;
      },
      &r.status, true);
  return r;
}

// A Type 1 font in PFA form with just enough of a header.
std::string Pfa(const std::string& fontName, const std::string& family,
                const std::string& fullName) {
  // The text stops right after eexec, where the encrypted part of a real font would start. The
  // font name appears twice, in the first line and as /FontName, while family and full name stand
  // in parentheses and may hold spaces.
  return "%!PS-AdobeFont-1.0: " + fontName + "\n/FontInfo 5 dict dup begin\n/FullName (" +
         fullName + ") readonly def\n/FamilyName (" + family +
         ") readonly def\nend readonly def\n/FontName /" + fontName +
         " def\ncurrentfile eexec\n";
}

// The weight is Bold whatever the names say. The family tests still expect "Regular" for a font
// whose full name equals its family, so an entry that took its style from the Weight line would
// fail them.
std::string Afm(const std::string& fontName, const std::string& family,
                const std::string& fullName) {
  return "StartFontMetrics 2.0\nFontName " + fontName + "\nFullName " + fullName +
         "\nFamilyName " + family + "\nWeight Bold\nStartCharMetrics 0\nEndCharMetrics\n";
}

TEST_F(KrimsTest, TexGyreRoundTrip) {
  TempDir out;
  std::string db = out / "Krims.upr";
  // The database lies in a directory of its own, away from the fonts, so the lookups below must
  // give back the full font paths and not names relative to the database.
  ToolRun r = Mkkrims({"-o", db, zx::test::kTexGyreType1Dir, zx::test::kTexGyreAfmDir});
  ASSERT_EQ(r.status, 0) << r.output;
  const char* path = out.path().c_str();

  EXPECT_EQ(krims_test::List(path, nullptr, KrimsFontOutline, "TeXGyreHeros-Regular"),
            (Entries{{"TeXGyreHeros-Regular",
                      std::string(zx::test::kTexGyreType1Dir) + "/qhvr.pfb"}}));
  EXPECT_EQ(krims_test::List(path, nullptr, KrimsFontAFM, "TeXGyreHeros-Regular"),
            (Entries{{"TeXGyreHeros-Regular",
                      std::string(zx::test::kTexGyreAfmDir) + "/qhvr.afm"}}));
  EXPECT_EQ(krims_test::Types(path, nullptr),
            (std::vector<std::string>{"FontOutline", "FontAFM", "FontFamily"}));
  // A family value is a flat list that alternates style and font name. The comparison is exact, so
  // the order counts too: the styles come sorted, from Bold to Regular.
  EXPECT_EQ(krims_test::List(path, nullptr, KrimsFontFamily, "TeXGyreHeros"),
            (Entries{{"TeXGyreHeros",
                      "Bold,TeXGyreHeros-Bold,BoldItalic,TeXGyreHeros-BoldItalic,"
                      "Italic,TeXGyreHeros-Italic,Regular,TeXGyreHeros-Regular"}}));
  // Every outline of the package is there, one per .pfb file.
  size_t pfb = 0;
  if (DIR* d = opendir(zx::test::kTexGyreType1Dir)) {
    while (struct dirent* e = readdir(d))
      pfb += std::string(e->d_name).ends_with(".pfb");
    closedir(d);
  }
  // If the directory cannot be opened the count stays 0. Without this check an empty database
  // would then agree with an empty count and the test would pass having compared nothing.
  EXPECT_GT(pfb, 0u);
  EXPECT_EQ(krims_test::List(path, nullptr, KrimsFontOutline).size(), pfb);
  EXPECT_TRUE(krims_test::Warnings().empty());
}

TEST_F(KrimsTest, MkkrimsEscapesWhatTheReaderUnescapesAndContinuesLongLines) {
  TempDir fonts;
  // Names and file names with every character the format treats specially
  // (AFM files carry any name; PostScript names stop at "%").
  const std::string odd = "Odd=Name%With\\Back,Comma";
  const std::string oddFile = "odd %=,\\: file.pfa";
  // This name has 5 + 300 = 305 characters and the file name 240 + 4 = 244, so the entry with its
  // "=" needs 550. That cannot fit on a line of under 255, which forces continued lines.
  const std::string longName = "Long-" + std::string(300, 'L');
  const std::string longFile = std::string(240, 'f') + ".pfa";
  WriteFile(fonts / oddFile, Pfa("Odd-Regular", "Odd", "Odd Regular"));
  WriteFile(fonts / "odd.afm", Afm(odd, "Fam,ily", "Fam,ily Heavy"));
  WriteFile(fonts / longFile, Pfa(longName, "Long", "Long"));
  WriteFile(fonts / "plain.afm", Afm("Plain-Bold", "Plain", "Plain Bold"));
  WriteFile(fonts / "notes.txt", "not a font");
  // It has the opening of a Type 1 font but no font name. The tool is expected to name the file in
  // its output, leave it out and still exit with 0.
  WriteFile(fonts / "broken.pfa", "%!PS-AdobeFont-1.0 without a name\n");

  // No -o is given, so the database is expected as Krims.upr inside the scanned directory.
  ToolRun r = Mkkrims({fonts.path()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("broken.pfa"), std::string::npos) << r.output;
  std::string text = zx::test::ReadFile(fonts / "Krims.upr");
  // Names are relative to the directory, and no line reaches the reader's cut.
  EXPECT_NE(text.find("=plain.afm\n"), std::string::npos) << text;
  // Measures each line without its newline. The longest may have 254 characters.
  size_t start = 0, longest = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    longest = std::max(longest, nl - start);
  EXPECT_LT(longest, 255u);

  const char* path = fonts.path().c_str();
  Entries outlines = krims_test::List(path, nullptr, KrimsFontOutline);
  // Sorted here so that the check does not depend on the order in which the outlines were listed.
  std::sort(outlines.begin(), outlines.end());
  EXPECT_EQ(outlines, (Entries{{longName, fonts / longFile}, {"Odd-Regular", fonts / oddFile}}));
  EXPECT_EQ(krims_test::List(path, nullptr, KrimsFontAFM),
            (Entries{{odd, fonts / "odd.afm"}, {"Plain-Bold", fonts / "plain.afm"}}));
  // A backslash in a family value could not be told from an escaped comma:
  // that family entry is left out, with a warning.
  EXPECT_EQ(krims_test::List(path, nullptr, KrimsFontFamily, "Fam,ily"), Entries{});
  EXPECT_NE(r.output.find("family entry of " + odd), std::string::npos) << r.output;
  EXPECT_EQ(krims_test::List(path, nullptr, KrimsFontFamily, "Plain"),
            (Entries{{"Plain", "Bold,Plain-Bold"}}));
  // The full name equals the family name, which leaves no style over, and the style becomes
  // "Regular". The 305-character font name also puts a long line into the value part of an entry.
  EXPECT_EQ(krims_test::List(path, nullptr, KrimsFontFamily, "Long"),
            (Entries{{"Long", "Regular," + longName}}));
  EXPECT_TRUE(krims_test::Warnings().empty());
}

// The style is what remains of the full name after the family: "Fam,ily Semi,Bold" gives
// "Semi,Bold". Commas separate the items of the value, so the reader hands it back with the inner
// commas still escaped; unescaping them would make four items look like seven. Regular comes first
// although its file is b.afm.
TEST_F(KrimsTest, MkkrimsFamilyValuesKeepCommasInNamesEscaped) {
  TempDir fonts;
  WriteFile(fonts / "a.afm", Afm("Fam,ily-Bold", "Fam,ily", "Fam,ily Semi,Bold"));
  WriteFile(fonts / "b.afm", Afm("Fam,ily-Roman", "Fam,ily", "Fam,ily"));
  ASSERT_EQ(Mkkrims({fonts.path()}).status, 0);
  EXPECT_EQ(krims_test::List(fonts.path().c_str(), nullptr, KrimsFontFamily),
            (Entries{{"Fam,ily", "Regular,Fam\\,ily-Roman,Semi\\,Bold,Fam\\,ily-Bold"}}));
}

TEST_F(KrimsTest, MkkrimsPrefixAndExclusiveLines) {
  TempDir fonts, out;
  mkdir((fonts / "sub").c_str(), 0755);
  WriteFile(fonts / "sub/a.pfa", Pfa("A-Regular", "A", "A Regular"));
  // A well-formed second database with an outline of its own. If the reader took it in, "Other"
  // would appear in the listing at the end.
  WriteFile(out / "other.upr",
            "PS-Resources-1.0\nFontOutline\n.\nFontOutline\nOther=o.pfa\n.\n");
  std::string db = out / "Krims.upr";
  ASSERT_EQ(Mkkrims({"-x", "-p", fonts.path(), "-o", db, fonts / "sub"}).status, 0);
  std::string text = zx::test::ReadFile(db);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // file begins with the exclusive header.
  EXPECT_EQ(text.rfind("PS-Resources-Exclusive-1.0\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n/" + fonts.path() + "\n"), std::string::npos) << text;
  // The scanned directory is sub, but the file is recorded relative to the -p directory, hence
  // sub/a.pfa and not a.pfa.
  EXPECT_NE(text.find("=sub/a.pfa\n"), std::string::npos) << text;
  // Exclusive: other.upr beside it is not read.
  EXPECT_EQ(krims_test::List(out.path().c_str(), nullptr, KrimsFontOutline),
            (Entries{{"A-Regular", fonts / "sub/a.pfa"}}));
}

// Exit status 2 stands for a wrong command line and 1 for a directory or database that cannot be
// used. Asking for help counts as success.
TEST(Mkkrims, ReportsUsageAndFailures) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "usage: mkkrims"},
      {{}, 2, "no directory given"},
      {{"-q", dir.path()}, 2, "unknown option -q"},
      {{"-o"}, 2, "-o needs an argument"},
      {{dir / "missing"}, 1, "cannot read directory"},
      {{"-o", "/nonexistent-dir/Krims.upr", dir.path()}, 1, "cannot write /nonexistent-dir/Krims.upr"},
  };
  for (const Case& c : cases) {
    ToolRun r = Mkkrims(c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // An empty directory gives a valid, empty database.
  ASSERT_EQ(Mkkrims({dir.path()}).status, 0);
  // The header line, then the lone "." that closes an empty list of resource types.
  EXPECT_EQ(zx::test::ReadFile(dir / "Krims.upr"), "PS-Resources-1.0\n.\n");
}

}  // namespace
