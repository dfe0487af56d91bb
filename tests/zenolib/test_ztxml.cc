// The configuration file reader: every element and what its end adds, the
// conversions of text values, expressions and their nesting, tests, edits,
// matches and aliases with their attributes and defaults, includes (by full
// path, "~", along the search path, missing, and refused loops), every
// message word for word with its severity, file and line, and the load
// result.  Files are real files in a temporary directory; standard error is
// captured around each load.
#include "test_ztxml.hh"

#include "ztxml.hh"

#include <gtest/gtest.h>

#include "harness.hh"

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

using zt::test::ExprText;
using zt::test::Loaded;
using zt::test::RulesText;
using zt::test::StderrCapture;
using zt::test::XmlFiles;
using zt::test::Drain;
using zt::test::ScopedEnv;

namespace {

// Empties the list that the getter returns into a vector, so that one comparison covers both the
// directories and their order.
std::vector<std::string> FontDirs(ZtConfig* config) { return Drain(ZtConfigGetFontDirs(config)); }

// One message about D/a.conf, as the reader prints it.
std::string Msg(const char* severity, int line, const std::string& text) {
  return std::string("Zenotype ") + severity + ": \"D/a.conf\", line " + std::to_string(line) + ": " + text + "\n";
}

// The closing line of a failed load. It comes after the messages that tell the cause, so tests
// append it last; a load that only warned must not print it.
const std::string kCannotLoadA = "Zenotype error: Cannot load config file \"D/a.conf\"\n";

// The expression of the one edit that a one-line file
// <zenotype><match><edit name="v">body</edit></match></zenotype> made.
struct EditValue {
  bool ok;
  // The printed form of the expression: "null" when the edit exists but has no value, and "<no
  // edit>" when there was no rule or no edit to look at.
  std::string expr;
  std::string messages;
};

EditValue LoadEditValue(XmlFiles& files, const std::string& body) {
  Loaded r = files.LoadText("<zenotype><match><edit name=\"v\">" + body + "</edit></match></zenotype>");
  // Only the first rule and its first edit are read. The pointer belongs to the configuration in
  // r, so the expression is turned into a string before r goes out of scope.
  const ZtSubst* rule = r.config->patternSubsts;
  std::string expr = rule && rule->edit ? ExprText(rule->edit->expr) : "<no edit>";
  return {r.ok, expr, r.messages};
}

TEST(ZtXml, WholeFileLoadsSilentlyWithRulesInDocumentOrder) {
  XmlFiles files;
  const Loaded r = files.LoadText(R"(<?xml version="1.0"?>
<!DOCTYPE zenotype SYSTEM "zenotype.dtd">
<zenotype>
  <dir>/usr/share/fonts</dir>
  <dir>~/fonts</dir>
  <cache>~/.my-cache</cache>
  <blank><int>0x20</int><int>0xa0</int></blank>
  <rescan><int>60</int></rescan>
  <alias>
    <family>serif</family>
    <prefer><family>DejaVu Serif</family></prefer>
    <default><family>Times</family></default>
  </alias>
  <match target="pattern">
    <test name="family" qual="all" compare="not_eq"><string>mono</string></test>
    <test name="size" compare="more"><int>0</int></test>
    <edit name="size" mode="assign"><times><name>size</name><double>1.2</double></times></edit>
  </match>
  <match target="font">
    <test name="pixelsize" compare="less"><int>8</int></test>
    <edit name="antialias"><bool>false</bool></edit>
  </match>
  <config><charset>ignored</charset></config>
</zenotype>
)");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.messages, "");
  const std::string home = zx::test::HomeDir();
  // The directories keep document order, and "~" is replaced by the home directory that the
  // harness supplies.
  EXPECT_EQ(FontDirs(r.config.get()), (std::vector<std::string>{"/usr/share/fonts", home + "/fonts"}));
  EXPECT_EQ(Drain(ZtConfigGetConfigDirs(r.config.get())), FontDirs(r.config.get()));
  EXPECT_EQ(ZtConfigGetCache(r.config.get()), home + "/.my-cache");
  // Stops the test here if no blank set was made, since the checks that follow read through the
  // pointer.
  ASSERT_TRUE(r.config->blanks);
  EXPECT_TRUE(ZtBlanksIsMember(r.config->blanks, 0x20));
  EXPECT_TRUE(ZtBlanksIsMember(r.config->blanks, 0xa0));
  EXPECT_EQ(r.config->blanks->nblank, 2);
  EXPECT_EQ(r.config->rescanInterval, 60);
  // The alias stands before the match in the file, so its rule comes first. Within the alias rule
  // the default list's edit precedes the prefer list's, the reverse of how the two are written.
  EXPECT_EQ(RulesText(r.config->patternSubsts),
            "any family Equal \"serif\" => family AppendLast \"Times\", family Prepend \"DejaVu Serif\"\n"
            "all family NotEqual \"mono\" & any size More 0 => size Assign (@size Times 1.2)\n");
  EXPECT_EQ(RulesText(r.config->fontSubsts), "any pixelsize Less 8 => antialias Assign false\n");
  // This is the largest number of tests in any single rule, not a total. The rules here have one,
  // two and one tests, so the value is 2 rather than 4.
  EXPECT_EQ(r.config->maxTests, 2);
}

// Text is used exactly as collected, white space included, and the text of
// a nested element is its own, not its parent's.
TEST(ZtXml, DirectoryAndCacheTextIsUsedExactly) {
  XmlFiles files;
  // The comment splits the text of the second directory, yet both halves must join to "/ab". In
  // the cache, "z" belongs to the unknown element, so the text before and after it joins to "/cd".
  const Loaded r = files.LoadText(
      "<zenotype><dir> /spaced dir </dir><dir>/a<!-- c -->b</dir><dir>/x&amp;y</dir>"
      "<cache>/c<unknown>z</unknown>d</cache></zenotype>");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.messages, Msg("warning", 1, "unknown element \"unknown\""));
  EXPECT_EQ(FontDirs(r.config.get()), (std::vector<std::string>{" /spaced dir ", "/ab", "/x&y"}));
  EXPECT_STREQ(ZtConfigGetCache(r.config.get()), "/cd");
}

TEST(ZtXml, TextValuesConvertOrReportExactly) {
  struct Case {
    const char* body;
    // What ExprText prints for the edit's value. Doubles print with a decimal point, so "7" and
    // "7.0" tell an integer from a double of equal value; a refused value prints as "null".
    const char* expr;
    std::string error;  // the one error message, "" when none
  };
  // The integer rows show the base being taken from the prefix: 0x10 is 16 and 010 is 8. White
  // space is accepted before a number but not after it. A bool that is not recognised, such as one
  // with a leading space, becomes false without a message. A matrix needs exactly four elements,
  // and a non-number among them is reported and counts as 1, which turns 2, x, 0, 3 into [2 1 0
  // 3].
  const Case cases[] = {
      {"<int>0x10</int>", "16", ""},
      {"<int>010</int>", "8", ""},
      {"<int></int>", "0", ""},
      {"<int> -12</int>", "-12", ""},
      {"<int>12 </int>", "null", "\"12 \": not a valid integer"},
      {"<int>1.5</int>", "null", "\"1.5\": not a valid integer"},
      // Beyond 32 bits: strtol would clamp it and int would cut it.
      {"<int>4294967296</int>", "null", "\"4294967296\": not a valid integer"},
      {"<int>-2147483648</int>", "-2147483648", ""},
      {"<double>2.5</double>", "2.5", ""},
      {"<double>-1e3</double>", "-1000.0", ""},
      {"<double>7</double>", "7.0", ""},
      {"<double></double>", "0.0", ""},
      {"<double>1,5</double>", "null", "\"1,5\": not a valid double"},
      {"<bool>yes</bool>", "true", ""},
      {"<bool>no</bool>", "false", ""},
      {"<bool>True</bool>", "true", ""},
      {"<bool>1</bool>", "true", ""},
      {"<bool> true</bool>", "false", ""},
      {"<bool/>", "false", ""},
      {"<string> two  words </string>", "\" two  words \"", ""},
      {"<string>a&amp;b&#x41;&lt;</string>", "\"a&bA<\"", ""},
      {"<string></string>", "\"\"", ""},
      {"<family>Sans</family>", "\"Sans\"", ""},
      {"<name>pixelsize</name>", "@pixelsize", ""},
      {"<const>bold</const>", "#bold", ""},
      {"<matrix><double>1</double><int>0</int><double>0.5</double><int>1</int></matrix>", "[1 0 0.5 1]", ""},
      {"<matrix><int>1</int><int>2</int><int>3</int></matrix>", "null", "wrong number of matrix elements"},
      {"<matrix><int>9</int><int>1</int><int>2</int><int>3</int><int>4</int></matrix>", "null",
       "wrong number of matrix elements"},
      {"<matrix/>", "null", "wrong number of matrix elements"},
      {"<matrix><int>2</int><string>x</string><int>0</int><int>3</int></matrix>", "[2 1 0 3]",
       "non-double matrix element"},
      {"<charset>0 1 2</charset>", "null", ""},
  };
  // One temporary directory serves all the rows. Each load has its own configuration, so nothing
  // from one row can show up in the next.
  XmlFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const EditValue v = LoadEditValue(files, c.body);
    EXPECT_EQ(v.expr, c.expr);
    // All the messages in this table are errors, so the load must fail exactly in the rows that
    // expect one.
    EXPECT_EQ(v.ok, c.error.empty());
    // A failing row prints two lines, the conversion error and then the closing line. Comparing
    // the whole output also proves that nothing else was printed.
    EXPECT_EQ(v.messages, c.error.empty() ? "" : Msg("error", 1, c.error) + kCannotLoadA);
  }
}

TEST(ZtXml, ExpressionsNestRightInDocumentOrder) {
  struct Case {
    const char* body;
    const char* expr;
  };
  // Three operands become nested pairs: 1, 2, 3 is read as 1 Plus (2 Plus 3). A single operand
  // stands for itself and no operand gives null. "not" uses its first child and drops the others.
  // "if" becomes a Quest whose right side is a second Quest holding the two branches.
  const Case cases[] = {
      {"<plus><int>1</int><int>2</int><int>3</int></plus>", "(1 Plus (2 Plus 3))"},
      {"<plus><int>1</int></plus>", "1"},
      {"<plus/>", "null"},
      {"<not><bool>true</bool></not>", "(Not true)"},
      {"<not><bool>true</bool><int>2</int><int>3</int></not>", "(Not true)"},
      {"<not/>", "null"},
      {"<if><bool>true</bool><int>1</int><int>2</int></if>", "(true Quest (1 Quest 2))"},
      {"<and><or><bool>true</bool><bool>false</bool></or><not_eq><name>a</name><const>b</const></not_eq></and>",
       "((true Or false) And (@a NotEqual #b))"},
      // An edit's children are its values, a comma chain.
      {"<string>a</string><minus><int>5</int><int>2</int></minus><string>c</string>",
       "(\"a\" Comma ((5 Minus 2) Comma \"c\"))"},
      // Families, prefer lists and matrices are expressions too.
      {"<prefer><family>p</family><family>q</family></prefer>", "(\"p\" Comma \"q\")"},
      {"<times><matrix><int>1</int><int>0</int><int>0</int><int>1</int></matrix><name>matrix</name></times>",
       "([1 0 0 1] Times @matrix)"},
  };
  XmlFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const EditValue v = LoadEditValue(files, c.body);
    EXPECT_TRUE(v.ok);
    EXPECT_EQ(v.messages, "");
    EXPECT_EQ(v.expr, c.expr);
  }
  // Every operator element makes its operator.
  const char* const ops[][2] = {
      {"or", "Or"},     {"and", "And"},         {"eq", "Equal"},  {"not_eq", "NotEqual"},
      {"less", "Less"}, {"less_eq", "LessEqual"}, {"more", "More"}, {"more_eq", "MoreEqual"},
      {"plus", "Plus"}, {"minus", "Minus"},     {"times", "Times"}, {"divide", "Divide"},
  };
  // Two operands are the fewest that make an operator node, as a lone operand would be returned
  // without one. The first column is the element name and the second the operator as ExprText
  // prints it.
  for (const auto& op : ops) {
    const std::string name = op[0];
    EXPECT_EQ(LoadEditValue(files, "<" + name + "><int>1</int><int>2</int></" + name + ">").expr,
              std::string("(1 ") + op[1] + " 2)")
        << name;
  }
}

// The trees the reader builds are the ones the evaluator expects: a
// conditional holds its branches in a second node, not the first child.
TEST(ZtXml, ExpressionsEvaluateAsWritten) {
  struct Case {
    const char* body;
    // Each value is printed after a space with a letter for its type: i for an integer, d for a
    // double and s for a string. A bool has no letter.
    const char* value;  // the values the edit adds, "" for none
  };
  // The minus row depends on the nesting: 10 - (4 - 3) is 9, where grouping from the left would
  // give 3. The divide row shows that two integers give a double, 7 / 2 being 3.5 and not 3.
  const Case cases[] = {
      {"<not><bool>true</bool></not>", " false"},
      {"<plus><int>1</int><int>2</int><int>3</int></plus>", " i6"},
      {"<minus><int>10</int><int>4</int><int>3</int></minus>", " i9"},  // 10 - (4 - 3)
      {"<if><bool>false</bool><string>then</string><string>else</string></if>", " s\"else\""},
      {"<if><bool>true</bool><string>then</string></if>", ""},  // two children: void
      {"<divide><int>7</int><int>2</int></divide>", " d3.5"},
  };
  XmlFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The match has no tests, so its edit applies to any pattern, even the empty one used below.
    // The edit adds its values under the name "r", where they can be read back.
    Loaded r = files.LoadText(std::string("<zenotype><match><edit name=\"r\" mode=\"append_last\">") + c.body +
                              "</edit></match></zenotype>");
    // A failed load leaves nothing worth evaluating, so the row stops here and shows the reader's
    // messages.
    ASSERT_TRUE(r.ok) << r.messages;
    zt::test::PatternPtr p(ZtPatternCreate());
    ASSERT_TRUE(ZtConfigSubstitute(r.config.get(), p.get(), ZtMatchPattern));
    std::string values;
    // When the expression gives no value, the element may be absent altogether. The text then
    // stays empty, which is what the row for an "if" with two children expects.
    if (const ZtPatternElt* e = ZtPatternFindElt(p.get(), "r"))
      for (const ZtValueList* l = e->values; l; l = l->next) values += " " + zt::test::DumpValue(l->value);
    EXPECT_EQ(values, c.value);
  }
}

TEST(ZtXml, TestEditAndMatchAttributesTakeTheirDefaults) {
  struct Case {
    const char* match;  // the one match element of the file
    // One line for each rule, with tests before "=>" and edits after it. A rule with neither still
    // prints " =>", so it can be told from no rule at all, which is "".
    const char* pattern_rules;
    const char* font_rules;
    // Only the message texts, in the order they are printed. Every row is a single line of XML, so
    // the file and line are the same for all of them and are added below.
    std::vector<std::string> warnings;
  };
  // The defaults are family for a missing name, any for qual, Equal for compare, Assign for mode
  // and pattern for target. An attribute value that is not known gives a warning and then the
  // default, so "most" is read as any. A test without an expression is dropped, but an edit
  // without one is kept with a null value. Tests and edits may be mixed in the document; each kind
  // is gathered separately and keeps its order.
  const Case cases[] = {
      {"<match><test><string>a</string></test></match>", "any family Equal \"a\" =>\n", "",
       {"missing test name"}},
      {"<match><test name='x' qual='all'><int>1</int><int>2</int></test></match>",
       "all x Equal (1 Comma 2) =>\n", "", {}},
      {"<match><test name='x' qual='most'><int>1</int></test></match>", "any x Equal 1 =>\n", "",
       {"invalid test qual \"most\""}},
      {"<match><test name='x' compare='more_eq'><int>1</int></test></match>", "any x MoreEqual 1 =>\n", "", {}},
      {"<match><test name='x' compare='contains'><int>1</int></test></match>", "any x Equal 1 =>\n", "",
       {"invalid test compare \"contains\""}},
      {"<match><test name='x'/></match>", " =>\n", "", {"missing test expression"}},
      {"<match><edit><int>1</int></edit></match>", " => family Assign 1\n", "", {"missing edit name"}},
      {"<match><edit name='x' mode='prepend_first'><int>1</int></edit></match>", " => x PrependFirst 1\n", "", {}},
      {"<match><edit name='x' mode='assign_replace'/></match>", " => x AssignReplace null\n", "", {}},
      {"<match><edit name='x' mode='replace'><int>1</int></edit></match>", " => x Assign 1\n", "",
       {"invalid edit mode \"replace\""}},
      {"<match target='font'><edit name='x'><int>1</int></edit></match>", "", " => x Assign 1\n", {}},
      {"<match target='pattern'><edit name='x'><int>1</int></edit></match>", " => x Assign 1\n", "", {}},
      {"<match target='fonts'><edit name='x'><int>1</int></edit></match>", " => x Assign 1\n", "",
       {"invalid match target \"fonts\""}},
      {"<match><int>1</int><test name='a'><int>1</int></test><string>s</string></match>", "any a Equal 1 =>\n", "",
       {"invalid match element", "invalid match element"}},
      {"<match><test name='a'><int>1</int></test><edit name='b'><int>2</int></edit>"
       "<test name='c'><int>3</int></test><edit name='d'><int>4</int></edit></match>",
       "any a Equal 1 & any c Equal 3 => b Assign 2, d Assign 4\n", "", {}},
      {"<match/>", " =>\n", "", {}},
  };
  XmlFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.match);
    const Loaded r = files.LoadText(std::string("<zenotype>") + c.match + "</zenotype>");
    std::string expected;
    for (const std::string& w : c.warnings) expected += Msg("warning", 1, w);
    // None of these mistakes is more than a warning, so each file must load.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, expected);
    // Both lists are compared in every row, so a rule that went to the wrong target is caught on
    // two sides.
    EXPECT_EQ(RulesText(r.config->patternSubsts), c.pattern_rules);
    EXPECT_EQ(RulesText(r.config->fontSubsts), c.font_rules);
  }
}

TEST(ZtXml, AliasesBecomeFamilyRules) {
  struct Case {
    const char* alias;
    const char* rules;
    std::string messages;
  };
  // The edits come in a fixed order, default, accept, prefer, however the lists are written. An
  // alias with a family but no list makes no rule and prints nothing. One with a list but no
  // family is an error. Other stray children are only warned about and skipped, and the rest of
  // the alias still counts.
  const Case cases[] = {
      {"<alias><family>A</family><family>B</family><prefer><family>P</family></prefer>"
       "<accept><family>Q</family></accept><default><family>R</family><family>S</family></default></alias>",
       "any family Equal (\"A\" Comma \"B\") => family AppendLast (\"R\" Comma \"S\"), family Append \"Q\", "
       "family Prepend \"P\"\n",
       ""},
      // Of two lists of one kind, the first in the document counts.
      {"<alias><family>A</family><prefer><family>P1</family></prefer><prefer><family>P2</family></prefer></alias>",
       "any family Equal \"A\" => family Prepend \"P1\"\n", ""},
      {"<alias><default><family>R</family></default><family>A</family></alias>",
       "any family Equal \"A\" => family AppendLast \"R\"\n", ""},
      {"<alias><family>A</family></alias>", "", ""},
      {"<alias><prefer><family>P</family></prefer></alias>", "",
       Msg("error", 1, "missing family in alias") + kCannotLoadA},
      {"<alias><family>A</family><int>1</int><accept><family>Q</family></accept></alias>",
       "any family Equal \"A\" => family Append \"Q\"\n", Msg("warning", 1, "bad alias")},
      {"<alias><family>A</family><prefer><string>x</string><family>P</family></prefer></alias>",
       "any family Equal \"A\" => family Prepend \"P\"\n", Msg("warning", 1, "non-family")},
      // A list without families is no list.
      {"<alias><family>A</family><prefer><string>x</string></prefer></alias>", "", Msg("warning", 1, "non-family")},
  };
  XmlFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    const Loaded r = files.LoadText(std::string("<zenotype>") + c.alias + "</zenotype>");
    // The expected result is derived from the expected text: the word "error" occurs only in rows
    // whose load must fail, and none of the warnings contains it.
    EXPECT_EQ(r.ok, c.messages.find("error") == std::string::npos);
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_EQ(RulesText(r.config->patternSubsts), c.rules);
    // Aliases add to the pattern rules alone, so the font rules must stay empty in every row.
    EXPECT_EQ(r.config->fontSubsts, nullptr);
  }
}

TEST(ZtXml, BlanksAndRescanTakeIntegersInOrder) {
  XmlFiles files;
  const Loaded r = files.LoadText(
      "<zenotype>\n"
      "<blank><int>32</int><string>x</string><int>0x3000</int></blank>\n"
      "<rescan><int>5</int><double>6</double><int>7</int></rescan>\n"
      "</zenotype>\n");
  // The failure comes from the string in the blank list, which is an error. The double in rescan
  // is only a warning and would not fail the load by itself.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.messages, Msg("error", 2, "non-integer blank") + Msg("warning", 3, "non-integer rescan") + kCannotLoadA);
  ASSERT_TRUE(r.config->blanks);
  // The wrong element is skipped by itself: the integers on both sides of it are still added, 32
  // and 0x3000 making two.
  EXPECT_EQ(r.config->blanks->nblank, 2);
  EXPECT_TRUE(ZtBlanksIsMember(r.config->blanks, 32));
  EXPECT_TRUE(ZtBlanksIsMember(r.config->blanks, 0x3000));
  // Each integer replaces the one before it, so of 5 and 7 the last one stays, although a wrong
  // element stood between them.
  EXPECT_EQ(r.config->rescanInterval, 7);
}

// Line numbers are those of the element's end; the file is named as the
// caller named it, and without a name only the line is shown.
TEST(ZtXml, MessagesNameTheFileAsGivenAndTheLine) {
  XmlFiles files;
  files.Write("b.conf", "<zenotype>\n<foo/>\n<int>x</int>\n\n<int>\ny</int></zenotype>\n");
  {
    // A bare name is found only along the search path, yet the messages must still show "b.conf"
    // and not the full path at which it was found.
    ScopedEnv path("ZENOTYPE_PATH", files.path());
    const Loaded r = files.Load("b.conf");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages,
              "Zenotype warning: \"b.conf\", line 2: unknown element \"foo\"\n"
              "Zenotype error: \"b.conf\", line 3: \"x\": not a valid integer\n"
              "Zenotype error: \"b.conf\", line 6: \"\ny\": not a valid integer\n"
              "Zenotype error: Cannot load config file \"b.conf\"\n");
  }
  {
    // With a null name the reader takes the file that this variable names. The caller gave no
    // name, so the messages carry only the line and the closing one speaks of the default file.
    ScopedEnv file("ZENOTYPE_FILE", files.path() + "/b.conf");
    const Loaded r = files.Load(nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages,
              "Zenotype warning: line 2: unknown element \"foo\"\n"
              "Zenotype error: line 3: \"x\": not a valid integer\n"
              "Zenotype error: line 6: \"\ny\": not a valid integer\n"
              "Zenotype error: Cannot load default config file\n");
  }
}

TEST(ZtXml, SeverityWords) {
  // The last two rows lie just outside the known severities on either side and must print
  // "unknown".
  const std::pair<int, const char*> cases[] = {
      {zt::ZtSevereInfo, "Zenotype info: m 1\n"},
      {zt::ZtSevereWarning, "Zenotype warning: m 1\n"},
      {zt::ZtSevereError, "Zenotype error: m 1\n"},
      {3, "Zenotype unknown: m 1\n"},
      {-1, "Zenotype unknown: m 1\n"},
  };
  for (const auto& [severity, text] : cases) {
    StderrCapture capture;
    // Without a parse to refer to, the message has neither file nor line. The "%d" shows that the
    // text is formatted as printf would do it.
    zt::ZtConfigMessage(nullptr, static_cast<zt::ZtConfigSeverity>(severity), "m %d", 1);
    EXPECT_EQ(capture.Done(), text);
  }
}

// Everything the file added stays, though the doctype failed the load;
// the root's own name is not checked beyond being an element.
TEST(ZtXml, DoctypeMustNameZenotype) {
  XmlFiles files;
  Loaded r = files.LoadText("<?xml version='1.0'?>\n<!DOCTYPE fontconfig>\n<zenotype><dir>/d</dir></zenotype>\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.messages, Msg("error", 2, "invalid doctype \"fontconfig\"") + kCannotLoadA);
  EXPECT_EQ(FontDirs(r.config.get()), std::vector<std::string>{"/d"});

  // The new result replaces the old one together with its configuration, so "/d" below can only
  // come from this second file.
  r = files.LoadText("<!DOCTYPE zenotype>\n<fontconfig><dir>/d</dir></fontconfig>\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.messages, Msg("warning", 2, "unknown element \"fontconfig\""));
  EXPECT_EQ(FontDirs(r.config.get()), std::vector<std::string>{"/d"});
}

// The values inside an unknown element go with it.
TEST(ZtXml, UnknownElementDiscardsItsValues) {
  XmlFiles files;
  // The prefer list lies inside the unknown element and is lost with it, which leaves the alias
  // with a family and no list. In the same way the test loses its only value.
  const Loaded r = files.LoadText(
      "<zenotype><alias><family>A</family><bogus><prefer><family>P</family></prefer></bogus></alias>"
      "<match><test name='a'><unknown><int>1</int></unknown></test></match></zenotype>");
  EXPECT_TRUE(r.ok);
  // Messages come in the order in which elements end, so the unknown child is reported before the
  // test that lacks its expression because of it.
  EXPECT_EQ(r.messages, Msg("warning", 1, "unknown element \"bogus\"") + Msg("warning", 1, "unknown element \"unknown\"") +
                            Msg("warning", 1, "missing test expression"));
  // The one rule is the match's, with its test dropped. The alias made none.
  EXPECT_EQ(RulesText(r.config->patternSubsts), " =>\n");
}

TEST(ZtXml, IncludesAreFoundByFullPathHomeOrSearchPath) {
  XmlFiles files;
  ASSERT_EQ(mkdir((files.path() + "/sub").c_str(), 0755), 0);
  files.Write("abs.conf", "<zenotype><dir>/abs</dir></zenotype>");
  // A bare name is looked up along the search path, not beside the
  // including file.
  files.Write("rel.conf", "<zenotype><dir>/beside</dir></zenotype>");
  // Same name as the file beside the including one but a different directory inside, so the result
  // shows which of the two was read.
  files.Write("sub/rel.conf", "<zenotype><dir>/on-path</dir></zenotype>");
  ASSERT_TRUE(zx::test::WriteFile(zx::test::HomeDir() + "/home.conf", "<zenotype><dir>/home</dir></zenotype>"));
  // Only the subdirectory is on the path. The file in the parent directory could be read only by a
  // lookup next to the including file.
  ScopedEnv path("ZENOTYPE_PATH", files.path() + "/sub");
  const Loaded r = files.LoadText("<zenotype><dir>/a</dir><include>" + files.path() +
                                  "/abs.conf</include><include>~/home.conf</include>"
                                  "<include>rel.conf</include><dir>/z</dir></zenotype>");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.messages, "");
  // An include takes effect where it stands: what it adds falls between "/a" and "/z", in the
  // order of the includes.
  EXPECT_EQ(FontDirs(r.config.get()), (std::vector<std::string>{"/a", "/abs", "/home", "/on-path", "/z"}));
}

TEST(ZtXml, MissingAndFailingIncludes) {
  struct Case {
    const char* include;
    bool ok;
    std::string messages;
  };
  const std::string cannot_b = "Zenotype error: Cannot load config file \"D/bad.conf\"\n";
  const std::string bad_b = "Zenotype error: \"D/bad.conf\", line 1: \"x\": not a valid integer\n";
  // An attribute value is read as a bool, so both "yes" and "1" turn ignore_missing on; without
  // the attribute a missing file is an error. With it on, the included file's own errors are still
  // printed, but the failure goes no further, and neither file prints a closing line.
  const Case cases[] = {
      {"<include ignore_missing='yes'>D/missing.conf</include>", true, ""},
      {"<include ignore_missing='no'>D/missing.conf</include>", false,
       "Zenotype error: Cannot load config file \"D/missing.conf\"\n" + kCannotLoadA},
      {"<include>D/missing.conf</include>", false,
       "Zenotype error: Cannot load config file \"D/missing.conf\"\n" + kCannotLoadA},
      // An error in an included file fails the including one too ...
      {"<include>D/bad.conf</include>", false, bad_b + cannot_b + kCannotLoadA},
      // ... unless it was included with ignore_missing, which stops that.
      {"<include ignore_missing='1'>D/bad.conf</include>", true, bad_b},
  };
  XmlFiles files;
  files.Write("bad.conf", "<zenotype><int>x</int><dir>/bad</dir></zenotype>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    std::string include = c.include;
    // Puts the real directory in place of the D in the row's path. The search includes the ">" so
    // that it finds the start of the path, and adding 1 steps over it. Every row must contain
    // ">D/": if the search found nothing, the sum would wrap to 0 and the opening "<" would be
    // overwritten.
    include.replace(include.find(">D/") + 1, 1, files.path());
    const Loaded r = files.LoadText("<zenotype>" + include + "<dir>/after</dir></zenotype>");
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.messages, c.messages);
    // Whatever became of the include, reading goes on after it, so the directory that follows must
    // be the last one.
    EXPECT_EQ(FontDirs(r.config.get()).back(), "/after");
  }
}

// A file that includes itself, directly or through others, is refused at
// the include that would read it again, whatever name that include uses;
// a file included twice along different branches is no loop.
TEST(ZtXml, IncludeLoopsAreRefusedAndDiamondsLoad) {
  XmlFiles files;
  const std::string d = files.path();
  {
    SCOPED_TRACE("self");
    // The "/./" makes the included path differ from the one given to the load although both lead
    // to the same file. Comparing names as text would miss this loop.
    files.Write("a.conf", "<zenotype>\n<dir>/a</dir>\n<include>" + d + "/./a.conf</include>\n</zenotype>\n");
    const Loaded r = files.Load((d + "/a.conf").c_str());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, Msg("error", 3, "include loop: \"D/./a.conf\" is already being read") + kCannotLoadA);
    // The directory is there once, from the first reading, and what was added before the refusal
    // is kept.
    EXPECT_EQ(FontDirs(r.config.get()), std::vector<std::string>{"/a"});
  }
  {
    SCOPED_TRACE("two files, ignore_missing does not hide a loop");
    files.Write("a.conf", "<zenotype>\n<include>" + d + "/b.conf</include>\n<dir>/a</dir>\n</zenotype>\n");
    files.Write("b.conf", "<zenotype>\n<dir>/b</dir>\n\n<include ignore_missing='yes'>" + d +
                              "/a.conf</include>\n</zenotype>\n");
    const Loaded r = files.Load((d + "/a.conf").c_str());
    EXPECT_FALSE(r.ok);
    // The loop is reported where it closes, in b.conf, and the failure then passes outwards, first
    // for b.conf and then for a.conf. The ignore_missing on the inner include stops neither the
    // message nor the failure.
    EXPECT_EQ(r.messages,
              "Zenotype error: \"D/b.conf\", line 4: include loop: \"D/a.conf\" is already being read\n"
              "Zenotype error: Cannot load config file \"D/b.conf\"\n" +
                  kCannotLoadA);
    // b.conf is included before a.conf adds its own directory, so "/b" comes first. Reading also
    // continues in a.conf after the failed include.
    EXPECT_EQ(FontDirs(r.config.get()), (std::vector<std::string>{"/b", "/a"}));
  }
  {
    SCOPED_TRACE("diamond");
    files.Write("a.conf", "<zenotype><include>" + d + "/b.conf</include><include>" + d +
                              "/c.conf</include></zenotype>");
    files.Write("b.conf", "<zenotype><dir>/b</dir><include>" + d + "/d.conf</include></zenotype>");
    files.Write("c.conf", "<zenotype><dir>/c</dir><include>" + d + "/d.conf</include></zenotype>");
    files.Write("d.conf", "<zenotype><dir>/d</dir><match><edit name='x'><int>1</int></edit></match></zenotype>");
    const Loaded r = files.Load((d + "/a.conf").c_str());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, "");
    // d.conf is read twice but its directory is listed once, at its first place.
    EXPECT_EQ(FontDirs(r.config.get()), (std::vector<std::string>{"/b", "/d", "/c"}));
    // Rules are not merged as directories are: each reading of d.conf adds its rule again.
    EXPECT_EQ(RulesText(r.config->patternSubsts), " => x Assign 1\n => x Assign 1\n");
  }
}

// Each file being read keeps a file open and stack in use, so a chain of
// distinct files stops at 64; a chain of 64 loads whole.
TEST(ZtXml, IncludeChainsStopAt64Files) {
  XmlFiles files;
  const std::string d = files.path();
  auto name = [](int i) { return "c" + std::to_string(i) + ".conf"; };
  // Writes a chain in which each file adds its own number as a directory and then includes the
  // next file. The ends of the chain are rewritten below for each of the two loads.
  for (int i = 1; i <= 65; i++)
    files.Write(name(i), "<zenotype><dir>/" + std::to_string(i) + "</dir><include>" + d + "/" + name(i + 1) +
                             "</include></zenotype>");
  {
    files.Write(name(65), "<zenotype><dir>/65</dir></zenotype>");
    // Without an include here the chain ends at 64 files, the longest that is accepted. The 65th
    // file exists but is not reached.
    files.Write(name(64), "<zenotype><dir>/64</dir></zenotype>");
    const Loaded r = files.Load((d + "/" + name(1)).c_str());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(FontDirs(r.config.get()).size(), 64u);
  }
  // Joining the 65th file to the chain again makes it one too long. The refusal must come at this
  // include, inside the 64th file.
  files.Write(name(64), "<zenotype><dir>/64</dir><include>" + d + "/" + name(65) + "</include></zenotype>");
  const Loaded r = files.Load((d + "/" + name(1)).c_str());
  EXPECT_FALSE(r.ok);
  std::string expected = "Zenotype error: \"D/c64.conf\", line 1: include too deep: \"D/c65.conf\" would nest "
                         "more than 64 files\n";
  // The failure passes from the innermost file to the outermost, so the closing lines count down
  // from c64.conf to c1.conf. The refused c65.conf was not read and has none.
  for (int i = 64; i >= 1; i--) expected += "Zenotype error: Cannot load config file \"D/" + name(i) + "\"\n";
  EXPECT_EQ(r.messages, expected);
  // Each file adds its directory before its include, so all 64 stay although the load failed, and
  // "/65" is not among them.
  EXPECT_EQ(FontDirs(r.config.get()).size(), 64u);
}

// Each file including the next one twice, 40 deep, would read 2^40 files:
// one configuration reads at most 1000, then fails saying so.
TEST(ZtXml, IncludesReadAtMost1000FilesInAll) {
  XmlFiles files;
  const std::string d = files.path();
  auto name = [](int i) { return "t" + std::to_string(i) + ".conf"; };
  // The files are 40 deep, below the limit on nesting, so only the limit on the total number of
  // files can end this load early.
  for (int i = 1; i < 40; i++) {
    const std::string next = "<include>" + d + "/" + name(i + 1) + "</include>";
    files.Write(name(i), "<zenotype>" + next + next + "</zenotype>");
  }
  files.Write(name(40), "<zenotype><dir>/40</dir></zenotype>");
  // The load runs under limits so that a reader without a total would be stopped instead of
  // running on. The function reports through its result, 0 when the load failed with the expected
  // message and 1 otherwise. Only parts of the message are looked for, because which file is
  // refused and the many closing lines do not matter here.
  zx::test::Bounded b = zx::test::RunBounded([&] {
    const Loaded r = files.Load((d + "/" + name(1)).c_str());
    return !r.ok && r.messages.find("too many includes: ") != std::string::npos &&
                   r.messages.find("would read more than 1000 files") != std::string::npos
               ? 0
               : 1;
  }, 1024, 30);
  EXPECT_TRUE(b.ok()) << zx::test::Describe(b);
}

TEST(ZtXml, LoadResultAndTheLastMessage) {
  XmlFiles files;
  const std::string d = files.path();
  files.Write("bad.conf", "<zenotype><int>x</int></zenotype>");
  // A directory under a configuration file's name: it is found, but reading it fails, which gives
  // a message different from that for a missing file.
  ASSERT_EQ(mkdir((d + "/dir.conf").c_str(), 0755), 0);
  struct Case {
    std::string name;
    // Whether a failure counts. Without it a missing file is silent and the load succeeds. A file
    // with errors still prints them, but the load succeeds and the closing line is left out.
    bool complain;
    bool ok;
    std::string messages;
  };
  const Case cases[] = {
      {d + "/missing.conf", true, false, "Zenotype error: Cannot load config file \"D/missing.conf\"\n"},
      {d + "/missing.conf", false, true, ""},
      {d + "/bad.conf", true, false,
       "Zenotype error: \"D/bad.conf\", line 1: \"x\": not a valid integer\n"
       "Zenotype error: Cannot load config file \"D/bad.conf\"\n"},
      {d + "/bad.conf", false, true, "Zenotype error: \"D/bad.conf\", line 1: \"x\": not a valid integer\n"},
      {d + "/dir.conf", true, false,
       "Zenotype error: \"D/dir.conf\", line 1: failed reading config file\n"
       "Zenotype error: Cannot load config file \"D/dir.conf\"\n"},
      // An empty name is the default file, but is named as given.
      {"", true, false, "Zenotype error: Cannot load config file \"\"\n"},
  };
  // The default file is made to be a missing one, so the empty name above and the null name below
  // both fail to find anything.
  ScopedEnv file("ZENOTYPE_FILE", d + "/missing.conf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded r = files.Load(c.name.c_str(), c.complain);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.messages, c.messages);
  }
  const Loaded r = files.Load(nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.messages, "Zenotype error: Cannot load default config file\n");

  // There is nothing to load into without a configuration.
  StderrCapture capture;
  // The file contains an error of its own, yet only the closing line is expected: with no
  // configuration the file is not parsed at all.
  EXPECT_FALSE(ZtConfigParseAndLoad(nullptr, (d + "/bad.conf").c_str(), ZtTrue));
  EXPECT_EQ(files.Shown(capture.Done()), "Zenotype error: Cannot load config file \"D/bad.conf\"\n");
}

// Every allocation of a load failing in turn: each failure is reported as
// an error, so the load succeeds only once no allocation fails; nothing
// leaks (the sanitizer build checks) and the configuration stays whole.
TEST(ZtXml, EveryAllocationFailureIsReported) {
  XmlFiles files;
  const std::string d = files.path();
  files.Write("inc.conf", "<zenotype><dir>/inc</dir></zenotype>");
  const std::string main = files.Write("a.conf", R"(<zenotype>
  <dir>/fonts</dir><cache>/cache</cache><include>)" + d + R"(/inc.conf</include>
  <dir>/a directory name that outgrows the element entry's own storage of sixty-four bytes</dir>
  <blank><int>32</int></blank><rescan><int>9</int></rescan>
  <alias><family>A</family><family>B</family><prefer><family>P</family></prefer>
    <accept><family>Q</family></accept><default><family>R</family></default></alias>
  <match target="font"><test name="family" qual="all" compare="not_eq"><string>S</string><string>T</string></test>
    <edit name="matrix" mode="append"><times><name>matrix</name>
      <matrix><double>1</double><int>0</int><int>0</int><double>2</double></matrix></times></edit>
    <edit name="x"><if><not><bool>true</bool></not><const>bold</const><plus><int>1</int><double>2</double></plus></if></edit>
  </match>
  <unknown with="attributes" and="more">text</unknown>
</zenotype>
)");
  // The number of the allocation that fails, counted from 1. It rises by one each round until the
  // load finishes without reaching it.
  int n = 1;
  for (;; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    // Each round starts from a new configuration, made before the countdown is set, so that its
    // own allocations neither fail nor count.
    zt::test::ConfigPtr config(ZtConfigCreate());
    ASSERT_TRUE(config);
    StderrCapture capture;
    zt::TestFailAllocation(n);
    const bool ok = ZtConfigParseAndLoad(config.get(), main.c_str(), ZtTrue);
    // A countdown at 0 means that the chosen allocation was reached and failed; above 0, the load
    // needed fewer than n. It must be read before the next line resets it.
    const bool failed_one = zt::globals.fail_countdown == 0;
    // Turns the failing off before the test allocates strings of its own for the messages.
    zt::TestFailAllocation(0);
    const std::string messages = files.Shown(capture.Done());
    // The first round in which nothing failed must give the complete result, and it is the loop's
    // normal way out.
    if (!failed_one) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(messages, "Zenotype warning: \"D/a.conf\", line 12: unknown element \"unknown\"\n");
      EXPECT_EQ(RulesText(config->fontSubsts),
                "all family NotEqual (\"S\" Comma \"T\") => matrix Append (@matrix Times [1 0 0 2]), "
                "x Assign ((Not true) Quest (#bold Quest (1 Plus 2.0)))\n");
      // The three are "/fonts", "/inc" from the included file and the long name.
      EXPECT_EQ(FontDirs(config.get()).size(), 3u);
      break;
    }
    // A failed allocation must not pass unnoticed, even if what was lost could have been done
    // without.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(messages.ends_with(kCannotLoadA)) << messages;
    // A shortage while a name is resolved reads as a missing file; any
    // other is told as such.
    if (messages.find(": out of memory\n") == std::string::npos) {
      const std::string cannot = "Zenotype error: Cannot load config file ";
      const std::string unknown = "Zenotype warning: \"D/a.conf\", line 12: unknown element";
      // Steps from one line start to the next. Each message ends with a newline, so the last step
      // lands on the length of the text and ends the loop. Each line must begin either as a
      // closing line, for this file or the included one, or as the warning about the unknown
      // element.
      for (std::size_t at = 0; at < messages.size(); at = messages.find('\n', at) + 1)
        EXPECT_TRUE(messages.compare(at, cannot.size(), cannot) == 0 ||
                    messages.compare(at, unknown.size(), unknown) == 0)
            << messages;
    }
  }
  // Guards the loop itself: if the countdown had no effect, the first round would already count as
  // complete and nothing would have been tested.
  EXPECT_GT(n, 40);
}

}  // namespace
