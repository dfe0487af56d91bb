// The configuration file reader on hostile input: malformed XML, bad
// encodings, entity tricks (exponential expansion, recursion, external
// entities and DTDs, which are never read), deep nesting, huge texts and
// long child lists.  Each ends in messages and a failed load, or loads what
// it says, without a crash, a hang or a read of a file it only names.  The
// cases the fuzz target found are kept here too.
#include "test_ztxml.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zt::test::ExprText;
using zt::test::Loaded;
using zt::test::RulesText;
using zt::test::XmlFiles;

namespace {

std::vector<std::string> FontDirs(ZtConfig* config) {
  std::vector<std::string> out;
  ZtStrList* list = ZtConfigGetFontDirs(config);
  while (const char* s = ZtStrListNext(list)) out.push_back(s);
  ZtStrListDone(list);
  return out;
}

std::string Error(int line, const std::string& text) {
  return "Zenotype error: \"D/a.conf\", line " + std::to_string(line) + ": " + text + "\n";
}

const std::string kCannotLoadA = "Zenotype error: Cannot load config file \"D/a.conf\"\n";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Documents expat refuses: the load stops at expat's message and fails,
// and what was declared before the error stays.
TEST(ZtXmlHostile, MalformedDocumentsStopWithExpatsMessage) {
  struct Case {
    const char* what;
    std::string xml;
    std::string error;  // expat's message with its line
    std::vector<std::string> dirs;
  };
  const std::string laughs =
      "<!DOCTYPE zenotype [\n<!ENTITY a \"haha\">\n" +
      [] {
        std::string s;
        for (char c = 'b'; c <= 'k'; c++) {
          s += std::string("<!ENTITY ") + c + " \"";
          for (int i = 0; i < 10; i++) s += std::string("&") + static_cast<char>(c - 1) + ";";
          s += "\">\n";
        }
        return s;
      }() +
      "]>\n<zenotype><dir>/before</dir><string>&k;</string></zenotype>\n";
  const Case cases[] = {
      {"empty file", "", Error(1, "no element found"), {}},
      {"unclosed root", "<zenotype><dir>/kept</dir>\n", Error(2, "no element found"), {"/kept"}},
      {"mismatched tag", "<zenotype><dir>/kept</dir>\n</config>", Error(2, "mismatched tag"), {"/kept"}},
      {"two roots", "<zenotype/>\n<zenotype/>", Error(2, "junk after document element"), {}},
      {"text before the root", "junk<zenotype/>", Error(1, "not well-formed (invalid token)"), {}},
      {"byte that is not UTF-8", "<zenotype><dir>/a\xff</dir></zenotype>", Error(1, "not well-formed (invalid token)"),
       {}},
      {"NUL byte", std::string("<zenotype><dir>/a\0</dir></zenotype>", 34), Error(1, "not well-formed (invalid token)"),
       {}},
      {"overlong slash", "<zenotype><dir>\xc0\xaf</dir></zenotype>", Error(1, "not well-formed (invalid token)"), {}},
      // The reader reads UTF-8 whatever the declaration claims.
      {"Latin-1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?>\n<zenotype><dir>/caf\xe9</dir></zenotype>",
       Error(2, "not well-formed (invalid token)"), {}},
      {"undefined entity", "<zenotype><dir>&nothing;</dir></zenotype>", Error(1, "undefined entity"), {}},
      {"character zero", "<zenotype><dir>&#0;</dir></zenotype>", Error(1, "reference to invalid character number"), {}},
      {"recursive entities",
       "<!DOCTYPE zenotype [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n<zenotype><dir>&a;</dir></zenotype>",
       Error(2, "recursive entity reference"), {}},
      {"exponential entities", laughs,
       Error(14, "limit on input amplification factor (from DTD and entities) breached"), {"/before"}},
  };
  XmlFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded r = files.LoadText(c.xml);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, c.error + kCannotLoadA);
    EXPECT_EQ(FontDirs(r.config.get()), c.dirs);
  }
}

// A byte order mark is the one thing that overrides UTF-8: a UTF-16 file
// is read as such, and its names reach the configuration in UTF-8.
TEST(ZtXmlHostile, Utf16WithByteOrderMarkIsReadAsUtf16) {
  XmlFiles files;
  std::string xml = "\xff\xfe";
  for (char c : std::string("<zenotype><dir>/caf\xe9</dir></zenotype>")) {
    xml += c;
    xml += '\0';
  }
  const Loaded r = files.LoadText(xml);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.messages, "");
  EXPECT_EQ(FontDirs(r.config.get()), std::vector<std::string>{"/caf\xc3\xa9"});
}

// Entities and DTDs outside the file are never read: their text would add
// directories here if they were.
TEST(ZtXmlHostile, ExternalEntitiesAndDtdsAreNotRead) {
  XmlFiles files;
  const std::string secret = files.Write("secret.conf", "<dir>/secret</dir>");
  const std::string dtd = files.Write("evil.dtd", "<!ENTITY e \"<dir>/evil</dir>\">");
  const std::string cases[] = {
      "<!DOCTYPE zenotype [<!ENTITY ext SYSTEM \"" + secret + "\">]>\n<zenotype>&ext;<dir>/after</dir></zenotype>",
      "<!DOCTYPE zenotype [<!ENTITY ext SYSTEM \"file://" + secret +
          "\">]>\n<zenotype>&ext;<dir>/after</dir></zenotype>",
      "<!DOCTYPE zenotype SYSTEM \"" + dtd + "\">\n<zenotype>&e;<dir>/after</dir></zenotype>",
      "<!DOCTYPE zenotype [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]>\n<zenotype>&e;<dir>/after</dir></zenotype>",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    const Loaded r = files.LoadText(xml);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(FontDirs(r.config.get()), std::vector<std::string>{"/after"});
  }
}

// Deep nesting costs heap, not stack, in the reader and in releasing what
// it built; very long texts and child lists are read in one pass.
TEST(ZtXmlHostile, DeepNestingAndHugeInputLoad) {
  constexpr int kDepth = 200000;
  XmlFiles files;
  {
    SCOPED_TRACE("nested elements");
    const Loaded r = files.LoadText("<zenotype>" + Repeat("<config>", kDepth) + "<dir>/deep</dir>" +
                                    Repeat("</config>", kDepth) + "</zenotype>");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(FontDirs(r.config.get()), std::vector<std::string>{"/deep"});
  }
  {
    SCOPED_TRACE("nested expressions, both ways");
    const Loaded r = files.LoadText("<zenotype><match><edit name='a'>" + Repeat("<not>", kDepth) +
                                    "<bool>true</bool>" + Repeat("</not>", kDepth) + "</edit><edit name='b'>" +
                                    Repeat("<plus><int>1</int>", kDepth) + "<int>2</int>" +
                                    Repeat("</plus>", kDepth) + "</edit></match></zenotype>");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, "");
    const ZtEdit* a = r.config->patternSubsts->edit;
    int depth = 0;
    for (const ZtExpr* e = a->expr; e->op == ZtOpNot; e = e->u.tree.left) depth++;
    EXPECT_EQ(depth, kDepth);
    depth = 0;
    for (const ZtExpr* e = a->next->expr; e->op == ZtOpPlus; e = e->u.tree.right) depth++;
    EXPECT_EQ(depth, kDepth);
  }
  {
    SCOPED_TRACE("huge text and long child lists");
    const std::string big(16 << 20, 'x');
    const Loaded r = files.LoadText("<zenotype>" + big + "<dir>/" + big + "</dir><unknown>" + big +
                                    "</unknown><blank>" + Repeat("<int>32</int>", kDepth) +
                                    "</blank><match><edit name='v'>" + Repeat("<int>1</int>", kDepth) +
                                    "</edit></match></zenotype>");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, "Zenotype warning: \"D/a.conf\", line 1: unknown element \"unknown\"\n");
    EXPECT_EQ(FontDirs(r.config.get()), std::vector<std::string>{"/" + big});
    EXPECT_EQ(r.config->blanks->nblank, 1);
    int values = 0;
    for (const ZtExpr* e = r.config->patternSubsts->edit->expr; e; e = e->op == ZtOpComma ? e->u.tree.right : nullptr)
      values++;
    EXPECT_EQ(values, kDepth);
  }
}

}  // namespace
