// Resource database files: the line reader and its escapes, header parsing,
// and the section rules shown by the hand-written fixtures in
// tests/fixtures/krims (each directory there holds one file that shows one
// rule of the format).
#include "krims_test.hh"

#include <cstdio>
#include <cstring>

namespace {

using krims_test::Entries;
using krims_test::Fixture;
using krims_test::KrimsTest;
using krims_test::Warning;
using krims_test::Warnings;

// A stream over the given bytes.
std::FILE* Stream(const std::string& bytes) {
  // tmpfile opens in binary update mode, so newlines and NUL bytes reach the reader exactly as
  // given. The caller closes the stream, which also deletes the file.
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Going from writing to reading on one stream needs a reposition in between, and the reader has
  // to start at the first byte.
  std::rewind(f);
  return f;
}

std::vector<std::string> DeliveredLines(const std::string& bytes) {
  std::FILE* f = Stream(bytes);
  std::vector<std::string> lines;
  // 256 bytes hold 255 characters and the terminator, which is where the cut in the test below
  // comes from: of 300 x's, 255 arrive, the other 45 are dropped, and the next line read is
  // "next".
  char buf[256];
  while (krims::myfgets(buf, sizeof buf, f)) lines.push_back(buf);
  std::fclose(f);
  return lines;
}

// Lines left empty once the comment and trailing blanks are gone are skipped, while leading blanks
// stay. An escaped percent sign keeps its backslash here, because resolving escapes is a later
// step. A last line without a newline is not delivered at all, and NUL bytes are dropped from the
// text.
TEST(KrimsLineReader, DeliversOnlyLinesWithTextAndCutsThemAt255) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\n\n \t \n% only a comment\nb\n", {"a", "b"}},
      {"text % comment\n", {"text"}},
      {"keep\\%percent % but not this\n", {"keep\\%percent"}},
      {"trailing \t \n", {"trailing"}},
      {"  leading\n", {"  leading"}},
      {std::string(300, 'x') + "\nnext\n", {std::string(255, 'x'), "next"}},
      {"first\nlast line without newline", {"first"}},
      {std::string("nul\0byte\n", 9), {"nulbyte"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DeliveredLines(c.input), c.lines) << c.input;
}

// The run of backslashes at the end of a line decides. With three, two form an escaped pair and
// stay as written, and the third is removed and joins the next line; with two, the line simply
// ends. The 255 character cut applies to each physical line and not to the joined one, so three
// pieces of 250 come back as 750 characters.
TEST(KrimsLineReader, JoinsContinuedLinesOnlyAtAnUnescapedBackslash) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;  // logical lines until end of file
  } cases[] = {
      {"a=b\\\nc\n.\n", {"a=bc", "."}},
      {"a=b\\\\\nc=d\n", {"a=b\\\\", "c=d"}},           // escaped backslash ends the line
      {"a=b\\\\\\\nc\n", {"a=b\\\\c"}},                  // odd run: continued
      {"a\\\n\n% comment\nb\n", {"ab"}},                   // blank lines between pieces pass
      {"open\\\n", {}},                                    // file ends inside the line
      {std::string(250, 'p') + "\\\n" + std::string(250, 'q') + "\\\n" + std::string(250, 'r') +
           "\n",
       {std::string(250, 'p') + std::string(250, 'q') + std::string(250, 'r')}},
  };
  for (const Case& c : cases) {
    std::FILE* f = Stream(c.input);
    std::vector<std::string> lines;
    while (char* line = krims::ReadFullLine(f)) lines.push_back(line);
    // The lines have been copied into strings by now, so the shared line buffer can go. Both the
    // pointer and the recorded length must be reset, or a later read would trust a size with no
    // memory behind it.
    krims::FreeLineBuf();
    std::fclose(f);
    EXPECT_EQ(lines, c.lines) << c.input;
    EXPECT_EQ(krims::globals.inputline, nullptr);
    EXPECT_EQ(krims::globals.linebuflen, 0);
  }
}

// The quote argument names a character whose escape is left alone: with ',' the text a\,b stays as
// it is, and with 0 it becomes a,b. A backslash with nothing after it is removed and reported as
// 1, while an escaped one at the end gives a plain backslash and 0.
TEST(KrimsEscapes, DequoteResolvesEscapesAndReportsALoneTrailingBackslash) {
  struct Case {
    const char* in;
    char quote;
    const char* out;
    int cont;
  } cases[] = {
      {"plain", 0, "plain", 0},
      {"a\\=b\\\\c", 0, "a=b\\c", 0},
      {"a\\,b", 0, "a,b", 0},
      {"a\\,b", ',', "a\\,b", 0},
      {"name\\", 0, "name", 1},
      {"name\\\\", 0, "name\\", 0},
      {"\\", 0, "", 1},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // Dequote shortens the text in place and the string object keeps its old size, so the result
    // is compared as a C string, up to the new terminator.
    EXPECT_EQ(krims::Dequote(s.data(), c.quote), c.cont) << c.in;
    EXPECT_STREQ(s.c_str(), c.out) << c.in;
  }
}

// A second separator directly after the first is swallowed and reported through doubled; a third
// belongs to the value, so a===b gives "a" and "=b". An escaped one does not count as the second:
// a=\=b also gives "=b", but with doubled 0. The quote character affects the value only: with ','
// the name Fam\,ily loses its backslash and the value x\,y keeps it.
TEST(KrimsEscapes, DequoteAndBreakSplitsAtTheFirstUnescapedSeparator) {
  struct Case {
    const char* in;
    char quote;
    bool broken;
    const char* name;
    const char* value;
    int doubled;
  } cases[] = {
      {"Times=times.pfa", 0, true, "Times", "times.pfa", 0},
      {"Times==times.pfa", 0, true, "Times", "times.pfa", 1},
      {"a===b", 0, true, "a", "=b", 1},
      {"a\\=b=c=d", 0, true, "a=b", "c=d", 0},
      {"a=\\=b", 0, true, "a", "=b", 0},
      {"Fam\\,ily=x\\,y\\=z", ',', true, "Fam,ily", "x\\,y=z", 0},
      {"no separator", 0, false, "", "", 0},
      {"=value", 0, true, "", "value", 0},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    char* value = nullptr;
    // Starts at a value no row expects, so a split that leaves doubled unset fails the comparison.
    int doubled = -1;
    krims::DequoteAndBreak(s.data(), &value, '=', c.quote, &doubled);
    ASSERT_EQ(value != nullptr, c.broken) << c.in;
    // Without a separator there is no value to look at, and the name, value and doubled columns of
    // that row are not checked.
    if (!value) continue;
    EXPECT_STREQ(s.c_str(), c.name) << c.in;
    EXPECT_STREQ(value, c.value) << c.in;
    EXPECT_EQ(doubled, c.doubled) << c.in;
  }
}

// ---- Headers ----

class KrimsHeader : public KrimsTest {
 protected:
  // Parses a header; null when it is not valid.  The record is released
  // unless kept.
  krims::ResourceDirectory* Parse(const std::string& bytes) {
    // Only the stream supplies content. The directory and file name passed along are plain text
    // for the record, so neither has to exist.
    std::FILE* f = Stream(bytes);
    krims::ResourceDirectory* dir = krims::ParseHeader(f, "/search/dir", "/search/dir/Krims.upr");
    if (dir) after_ = std::ftell(f);
    std::fclose(f);
    // The null of a refused header is stored too, so TearDown relies on FreeResourceDirectory
    // accepting null.
    parsed_.push_back(dir);
    return dir;
  }
  // This override replaces the base version, so the base must be called explicitly; otherwise the
  // capturing warning handler would stay installed after the test.
  void TearDown() override {
    for (auto* d : parsed_) krims::FreeResourceDirectory(d);
    KrimsTest::TearDown();
  }
  long after_ = 0;

 private:
  std::vector<krims::ResourceDirectory*> parsed_;
};

// The number is read from the front of what follows the last dash, so text after it does no harm.
// It must be at least 1.0, which also turns away nan and a missing number. The comparison of the
// fixed part is case sensitive.
TEST_F(KrimsHeader, AcceptsBothVersionFormsFromOnePointZero) {
  struct Case {
    const char* version;
    bool valid;
    int exclusive;
  } cases[] = {
      {"PS-Resources-1.0", true, 0},
      {"PS-Resources-Exclusive-1.0", true, 1},
      {"PS-Resources-2.5 and some text", true, 0},
      {"PS-Resources-0.9", false, 0},
      {"PS-Resources-Exclusive-0.99", false, 0},
      {"PS-Resources-", false, 0},
      {"PS-Resources-nan", false, 0},
      {"PS-Resources-Exclusive", false, 0},
      {"ps-resources-1.0", false, 0},
  };
  for (const Case& c : cases) {
    krims::ResourceDirectory* dir = Parse(std::string(c.version) + "\nFontOutline\n.\n");
    ASSERT_EQ(dir != nullptr, c.valid) << c.version;
    if (dir) {
      EXPECT_EQ(dir->exclusive, c.exclusive) << c.version;
    }
  }
}

// A prefix line is marked by one leading slash that is not part of the prefix. So //usr/lib/ps is
// the absolute /usr/lib/ps/, and /rel\%dir is the relative rel%dir/ once its escape is resolved. A
// closing slash is added, which makes a lone / the root. With no such line the prefix is the
// directory handed to ParseHeader.
TEST_F(KrimsHeader, ReadsTypesAndPrefixAndWhereTheSectionsStart) {
  struct Case {
    std::string bytes;
    std::vector<std::string> types;
    const char* prefix;
    bool sections;  // endOfHeader set
  } cases[] = {
      {"PS-Resources-1.0\nFontOutline\n\nEnc\\\noding\n.\nFontOutline\n", {"FontOutline", "Encoding"},
       "/search/dir/", true},
      {"PS-Resources-1.0\nA\n.\n//usr/lib/ps\nA\n", {"A"}, "/usr/lib/ps/", true},
      {"PS-Resources-1.0\nA\n.\n/rel\\%dir\nA\n", {"A"}, "rel%dir/", true},
      {"PS-Resources-1.0\nA\n.\n/\nA\n", {"A"}, "/", true},
      {"PS-Resources-1.0\nA\n.\n/long\\\n/er\nA\n", {"A"}, "long/er/", true},
      // A file that ends after its type list has no sections, but still a prefix.
      {"PS-Resources-1.0\nA\nB\n.\n", {"A", "B"}, "/search/dir/", false},
      {"PS-Resources-1.0\n.\n", {}, "/search/dir/", false},
      // A type named "." must be escaped to be declared.
      {"PS-Resources-1.0\n\\.\n.\n", {"."}, "/search/dir/", false},
  };
  for (const Case& c : cases) {
    krims::ResourceDirectory* dir = Parse(c.bytes);
    ASSERT_NE(dir, nullptr) << c.bytes;
    std::vector<std::string> types;
    for (int i = 0; i < dir->typeCount; ++i) {
      types.push_back(dir->types[i].name);
      // Parsing the header does not locate any section, so each offset is still 0 at this point.
      EXPECT_EQ(dir->types[i].sectionOffset, 0);
    }
    EXPECT_EQ(types, c.types) << c.bytes;
    EXPECT_STREQ(dir->filePrefix, c.prefix) << c.bytes;
    EXPECT_STREQ(dir->fileName, "/search/dir/Krims.upr");
    // An endOfHeader of 0 doubles as the mark for a file without sections. No real header can end
    // there, since the version line comes first.
    EXPECT_EQ(dir->endOfHeader != 0, c.sections) << c.bytes;
    if (c.sections) {
      // The first delivered line after the header is the first type line.
      size_t at = static_cast<size_t>(dir->endOfHeader);
      EXPECT_EQ(c.bytes.substr(at, c.types[0].size()), c.types[0]) << c.bytes;
    }
  }
}

// The type list must be closed by a complete "." line. The last input has the dot but no newline
// after it, so the line reader never delivers it and the list counts as unfinished.
TEST_F(KrimsHeader, RejectsFilesWithoutAVersionOrAnEndOfTheTypeList) {
  for (const char* bytes : {"", "FontOutline\n.\n", "PS-Resources-1.0\nFontOutline\n",
                            "PS-Resources-1.0\nFont\\\n", "PS-Resources-1.0\nA\n."})
    EXPECT_EQ(Parse(bytes), nullptr) << bytes;
}

TEST_F(KrimsHeader, LongTypeListsGrowTheNameBlock) {
  std::string bytes = "PS-Resources-1.0\n";
  std::vector<std::string> types;
  // Forty names of 25 or 26 characters make 1030 characters before terminators.
  for (int i = 0; i < 40; ++i) {
    types.push_back("Type" + std::to_string(i) + std::string(20, 'x'));
    bytes += types.back() + "\n";
  }
  // One name continued far beyond a line and beyond one growth step.
  std::string longName;
  // Four pieces of 200 letters, each below the 255 character cut, join into one name of 800; the
  // first three end in a backslash.
  for (int i = 0; i < 4; ++i) {
    longName += std::string(200, static_cast<char>('a' + i));
    bytes += std::string(200, static_cast<char>('a' + i)) + (i < 3 ? "\\\n" : "\n");
  }
  types.push_back(longName);
  bytes += ".\n";
  krims::ResourceDirectory* dir = Parse(bytes);
  ASSERT_NE(dir, nullptr);
  // Stops the test on a wrong count, which keeps the index into types in range below.
  ASSERT_EQ(dir->typeCount, static_cast<int>(types.size()));
  // All the names are checked after the last growth, so a name pointer left behind in a block that
  // had since moved would show up here.
  for (int i = 0; i < dir->typeCount; ++i) EXPECT_EQ(dir->types[i].name, types[i]);
}

// ---- The fixtures, through the public calls ----

struct FixtureCase {
  const char* fixture;
  const char* type;
  // Null asks for all entries of the type.
  const char* name;
  Entries entries;                  // "{dir}" stands for the fixture's directory
  std::vector<std::string> warnings;  // messages, for the fixture's Krims.upr
};

// The directory is known only at run time, so the table carries a placeholder, five characters
// long. Only the first one is replaced, and no row has more than one in a value.
std::string Expand(const std::string& s, const std::string& dir) {
  std::string out = s;
  size_t at = out.find("{dir}");
  if (at != std::string::npos) out.replace(at, 5, dir);
  return out;
}

// Entries are expected in order with repeated names kept, as for Times-Roman under "prefix". The
// "nonewline" rows expect the Encoding warning even when FontOutline is asked for, so a listing
// reads on past the section it wants. A section that fails contributes no entries to a listing.
const FixtureCase kFixtureCases[] = {
    {"comments", "FontOutline", nullptr,
     {{"Percent%Font", "{dir}/percent%.pfa"}, {"Times-Roman", "{dir}/Times-Roman.pfa"}}, {}},
    {"comments", "Encoding", nullptr, {{"  Indented", "{dir}/lead.enc"}}, {}},
    {"prefix", "FontOutline", nullptr,
     {{"Times-Roman", "/usr/lib/ps/Times-Roman.pfa"},
      {"Times-Bold", "Times-Bold.pfa"},
      {"Courier", "/opt/fonts/Courier.pfa"},
      {"Equals=Name", "/usr/lib/ps/a=b.pfa"},
      {"Times-Roman", "/usr/lib/ps/Times-Roman-2.pfa"}},
     {}},
    {"prefix", "FontOutline", "Times-Roman",
     {{"Times-Roman", "/usr/lib/ps/Times-Roman.pfa"},
      {"Times-Roman", "/usr/lib/ps/Times-Roman-2.pfa"}},
     {}},
    {"prefix", "FontAFM", nullptr, {{"Times-Roman", "/usr/lib/ps/afm/Times-Roman.afm"}}, {}},
    {"prefix", "FontFamily", nullptr,
     {{"Times", "Roman,Times-Roman,Bold\\, Heavy,Times-Bold,Back\\slash,X"},
      {"Comma,Family", "a,b"}},
     {}},
    {"continuation", "FontOutline", nullptr,
     {{"Split", "/opt/ps/first-second.pfa"},
      {"JoinedName", "/opt/ps/x.pfa"},
      {"EscapedBackslash", "/opt/ps/dir\\"},
      {"Next", "/opt/ps/y.pfa"}},
     {}},
    {"longline", "FontOutline", nullptr,
     {{"Long", "{dir}/" + std::string(250, 'a')}, {"Short", "{dir}/s.pfa"}}, {}},
    {"nonewline", "FontOutline", nullptr, {{"A", "{dir}/a.pfa"}},
     {"Trouble parsing resource type Encoding"}},
    {"nonewline", "Encoding", nullptr, {}, {"Trouble parsing resource type Encoding"}},
    {"order", "FontOutline", nullptr, {}, {}},
    {"order", "FontAFM", nullptr, {{"A", "{dir}/a.afm"}}, {}},
    {"order", "Encoding", nullptr, {}, {}},
    {"nonfile", "FontFamily", nullptr, {{"Fam,ily", "a\\,b,c=d"}}, {}},
    {"nonfile", "FontBDFSizes", nullptr, {{"Sizes", "10\\,12,14"}}, {}},
    {"nonfile", "FontAxes", nullptr, {{"Axes", "Weight\\,Width"}}, {}},
    {"nonfile", "FontBlendMap", nullptr, {{"Map", "x\\,y"}}, {}},
    {"nonfile", "FontBlendPositions", nullptr, {{"Pos", "0\\,1"}}, {}},
    {"nonfile", "mkkrimsPrivate", nullptr, {{"Note", "kept\\,as written"}}, {}},
    {"nonfile", "FontBDF", nullptr, {{"Bdf,Name", "{dir}/b,dir/f.bdf"}}, {}},
    {"badversion", "FontOutline", nullptr, {}, {"Malformed header"}},
    {"headeronly", "FontOutline", nullptr, {}, {}},
};

// Every rule gives the same entries whichever policy reads the file, and
// the same again through an enumeration (which, for a section that fails
// part-way, has already handed out what came before the failure).
class KrimsFixtures : public KrimsTest, public ::testing::WithParamInterface<int> {};

TEST_P(KrimsFixtures, ReadBackAsWritten) {
  for (const FixtureCase& c : kFixtureCases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.type + " " + (c.name ? c.name : "(all)"));
    std::string dir = Fixture(c.fixture);
    Entries expected;
    for (const auto& [name, file] : c.entries) expected.emplace_back(name, Expand(file, dir));
    std::vector<Warning> warnings;
    for (const std::string& w : c.warnings) warnings.push_back({dir + "/Krims.upr", w});

    // Several rows share a directory. Starting each from empty storage makes it read the file
    // itself, so its entries and warnings do not depend on the row before.
    FreeKrimsourceStorage(1);
    SetKrimsourcePolicy(GetParam(), 0, nullptr);
    Warnings().clear();
    EXPECT_EQ(krims_test::List(dir.c_str(), nullptr, c.type, c.name), expected);
    // Compared before the second listing, so nothing is asserted about whether asking again warns
    // again.
    EXPECT_EQ(Warnings(), warnings);
    // Asked again with the same paths: the same answer from memory or the file.
    EXPECT_EQ(krims_test::List(dir.c_str(), nullptr, c.type, c.name), expected);

    // Rows with warnings cannot share the expected list: for Encoding in "nonewline" a listing
    // gives nothing, but an enumeration has already handed out E.
    if (!c.warnings.empty()) continue;
    // Clears what the listings kept, so the enumeration has to go to the file.
    FreeKrimsourceStorage(1);
    EXPECT_EQ(krims_test::Enumerated(dir.c_str(), nullptr, c.type, c.name), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Policies, KrimsFixtures,
                         ::testing::Values(KrimsKeepRequested, KrimsKeepByType,
                                           KrimsKeepEverything));

TEST_F(KrimsTest, EnumerationPassesOverAFailingSectionItHadToFindWithoutWarning) {
  std::string dir = Fixture("nonewline");
  // The order of the two enumerations matters. This one starts with nothing read and comes across
  // the broken Encoding section while looking for FontOutline, which is what makes the section
  // known to the second.
  EXPECT_EQ(krims_test::Enumerated(dir.c_str(), nullptr, "FontOutline"),
            (Entries{{"A", dir + "/a.pfa"}}));
  EXPECT_TRUE(Warnings().empty());
  // Once the section is known, reaching it by its offset warns like a read;
  // the entries before the failure have been handed out.
  EXPECT_EQ(krims_test::Enumerated(dir.c_str(), nullptr, "Encoding"),
            (Entries{{"E", dir + "/e.enc"}}));
  EXPECT_EQ(Warnings(), (std::vector<Warning>{
                            {dir + "/Krims.upr", "Trouble parsing resource type Encoding"}}));
}

// Declared types come from the header alone, and a declared type with no section is an empty
// answer and not an error.
TEST_F(KrimsTest, TypesOfAHeaderOnlyFileAreListed) {
  std::string dir = Fixture("headeronly");
  EXPECT_EQ(krims_test::Types(dir.c_str(), nullptr),
            (std::vector<std::string>{"FontOutline", "Encoding"}));
  EXPECT_TRUE(krims_test::List(dir.c_str(), nullptr, "Encoding").empty());
  EXPECT_TRUE(Warnings().empty());
}

}  // namespace

namespace {

// Hostile files, read through every public call: each must give a sound
// answer without crashing, overrunning or looping.
TEST_F(KrimsTest, HostileFilesGiveSoundAnswers) {
  // One logical line of 80007 characters: "Big=", 400 pieces of 200 and "end". It must come back
  // as a single entry.
  std::string huge = "FontOutline\nBig=";
  for (int i = 0; i < 400; ++i) huge += std::string(200, 'v') + "\\\n";
  huge += "end\n.\n";
  struct Case {
    const char* what;
    std::string bytes;
    const char* type;
    // The number of entries listed for the type, and how many of them are named A. Two sections of
    // a type declared twice add up, giving 2 and 1. In "only separators" the lines = and == are
    // two entries with empty names, and the lone backslash joins the following dot into the "."
    // that ends the section.
    size_t entries, namedA;
  } cases[] = {
      // A file that ends after its type list has no sections, even when a
      // type is named like the version line and a later call reads from the
      // top of the file.
      {"type named like the version", "PS-Resources-1.0=x\nPS-Resources-1.0=x\n.\n",
       "PS-Resources-1.0=x", 0, 0},
      {"type line continued to the end", krims_test::Upr("FontOutline\n", "Font\\\nOut\\\n"),
       "FontOutline", 0, 0},
      {"type declared twice", krims_test::Upr("FontOutline\nFontOutline\n",
                                              "FontOutline\nA=a\n.\nFontOutline\nB=b\n.\n"),
       "FontOutline", 2, 1},
      {"NUL bytes", krims_test::Upr("FontOutline\n", std::string("FontOutline\nA\0=\0a\n.\n", 20)),
       "FontOutline", 1, 1},
      {"a 80 KB logical line", krims_test::Upr("FontOutline\n", huge), "FontOutline", 1, 0},
      {"section never ends", krims_test::Upr("FontOutline\n", "FontOutline\nA=a\n"),
       "FontOutline", 0, 0},
      {"only separators", krims_test::Upr("FontFamily\n", "FontFamily\n=\n==\n\\\n.\n"),
       "FontFamily", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zx::test::TempDir dir;
    zx::test::WriteFile(dir / "Krims.upr", c.bytes);
    for (int policy : {KrimsKeepRequested, KrimsKeepByType, KrimsKeepEverything}) {
      // Records read under the previous policy are dropped first, so each policy reads the file
      // from the start.
      FreeKrimsourceStorage(1);
      SetKrimsourcePolicy(policy, 0, nullptr);
      // The result is ignored here, as with the enumeration below: these calls only have to
      // return.
      krims_test::Types(dir.path().c_str(), nullptr);
      EXPECT_EQ(krims_test::List(dir.path().c_str(), nullptr, c.type).size(), c.entries);
      EXPECT_EQ(krims_test::List(dir.path().c_str(), nullptr, c.type, "A").size(), c.namedA);
      krims_test::Enumerated(dir.path().c_str(), nullptr, c.type);
    }
  }
}

}  // namespace

namespace {

// A plain function pointer cannot carry state, so the count lives outside the function.
int g_reallocs = 0;
char* CountingRealloc(char* p, int size) {
  ++g_reallocs;
  return static_cast<char*>(std::realloc(p, static_cast<std::size_t>(size)));
}

}  // namespace

// A line continued 40000 times (10 MB) is read with the buffer doubling,
// not growing a step at a time (which copies the line once per step).
TEST(KrimsLineReader, LongContinuedLinesGrowTheBufferGeometrically) {
  std::string input;
  for (int i = 0; i < 40000; i++) input += std::string(250, 'x') + "\\\n";
  input += "end\n";
  std::FILE* f = Stream(input);
  char* (*saved)(char*, int) = KrimsRealloc;
  // Installed only around the one read and put back before the first ASSERT, because a failing
  // ASSERT leaves the test at once and would leave the counting function in place for later tests.
  KrimsRealloc = CountingRealloc;
  g_reallocs = 0;
  char* line = krims::ReadFullLine(f);
  KrimsRealloc = saved;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::strlen(line), 40000u * 250 + 3);
  // Doubling reaches 10000003 characters within 24 steps even from a single byte, since 2 to the
  // 24th is 16777216. Growing by 256 bytes at a time would take about 39000 calls, so the limit
  // separates the two without depending on the starting size.
  EXPECT_LT(g_reallocs, 40);
  krims::FreeLineBuf();
  std::fclose(f);
}
