// Helpers of the configuration file reader's tests: files in a temporary
// directory, loading with standard error captured, and a compact text of
// the rules a load added, so that a test compares a whole rule list with
// one string.
#ifndef ZX_TESTS_ZENOLIB_TEST_ZTXML_HH
#define ZX_TESTS_ZENOLIB_TEST_ZTXML_HH

#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace zt::test {


// Sends standard error to a temporary file while it lives; Done() gives
// back what was written.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    file_ = std::tmpfile();
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() { Done(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Done() {
    if (!file_) return text_;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::rewind(file_);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
  std::string text_;
};

// An expression as text: integers as written, doubles with a point or an
// exponent, strings in quotes, bools true/false, matrices [xx xy yx yy],
// fields @name, constants #name, nil, operators "(left Op right)" and
// "(Not x)"; a missing expression is "null".
inline std::string ExprText(const ZtExpr* e) {
  static constexpr const char* kOps[] = {
      "Integer", "Double", "String", "Matrix", "Bool", "CharSet", "Nil", "Field",
      "Const", "Assign", "AssignReplace", "PrependFirst", "Prepend", "Append", "AppendLast",
      "Quest", "Or", "And", "Equal", "NotEqual", "Contains", "Less", "LessEqual", "More",
      "MoreEqual", "Plus", "Minus", "Times", "Divide", "Not", "Comma", "Invalid"};
  if (!e) return "null";
  char buf[128];
  switch (e->op) {
    case ZtOpInteger: return std::to_string(e->u.intValue);
    case ZtOpDouble: {
      std::snprintf(buf, sizeof buf, "%g", e->u.doubleValue);
      std::string s = buf;
      if (s.find_first_of(".eni") == std::string::npos) s += ".0";
      return s;
    }
    case ZtOpString: return std::string("\"") + e->u.string + "\"";
    case ZtOpBool: return e->u.boolValue ? "true" : "false";
    case ZtOpMatrix:
      std::snprintf(buf, sizeof buf, "[%g %g %g %g]", e->u.matrix->xx, e->u.matrix->xy,
                    e->u.matrix->yx, e->u.matrix->yy);
      return buf;
    case ZtOpCharSet: return "charset";
    case ZtOpNil: return "nil";
    case ZtOpField: return std::string("@") + e->u.field;
    case ZtOpConst: return std::string("#") + e->u.constant;
    case ZtOpNot: return "(Not " + ExprText(e->u.tree.left) + ")";
    default:
      if (e->op >= ZtOpAssign && e->op <= ZtOpComma)
        return "(" + ExprText(e->u.tree.left) + " " + kOps[e->op] + " " + ExprText(e->u.tree.right) + ")";
      return "?";
  }
}

// "any family Equal <expr>".
inline std::string TestText(const ZtTest* t) {
  static constexpr const char* kCompares[] = {"Equal", "NotEqual", "Contains", "Less",
                                             "LessEqual", "More", "MoreEqual"};
  std::string s = t->qual == ZtQualAll ? "all " : t->qual == ZtQualAny ? "any " : "? ";
  s += t->field;
  s += " ";
  s += t->op >= ZtOpEqual && t->op <= ZtOpMoreEqual ? kCompares[t->op - ZtOpEqual] : "?";
  return s + " " + ExprText(t->expr);
}

// "family Prepend <expr>".
inline std::string EditText(const ZtEdit* e) {
  static constexpr const char* kModes[] = {"Assign", "AssignReplace", "PrependFirst",
                                          "Prepend", "Append", "AppendLast"};
  std::string s = e->field;
  s += " ";
  s += e->op >= ZtOpAssign && e->op <= ZtOpAppendLast ? kModes[e->op - ZtOpAssign] : "?";
  return s + " " + ExprText(e->expr);
}

// One line per rule: "tests & ... => edits, ...".
inline std::string RulesText(const ZtSubst* rule) {
  std::string out;
  for (; rule; rule = rule->next) {
    std::string line;
    for (const ZtTest* t = rule->test; t; t = t->next) line += (t == rule->test ? "" : " & ") + TestText(t);
    line += " =>";
    for (const ZtEdit* e = rule->edit; e; e = e->next) line += (e == rule->edit ? " " : ", ") + EditText(e);
    out += line + "\n";
  }
  return out;
}

// What a load gave: its result, the messages with the test directory's
// path shown as "D", and the configuration it filled.
struct Loaded {
  bool ok = false;
  std::string messages;
  ConfigPtr config;
};

// A temporary directory of configuration files and the loads of them.
class XmlFiles {
 public:
  // Writes a file in the directory; returns its full path.
  std::string Write(const std::string& name, const std::string& xml) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(zx::test::WriteFile(path, xml)) << path;
    return path;
  }
  // Loads name as given (a full path, "~..." or a name for the search path)
  // into a fresh configuration, or into config when given (then
  // Loaded::config stays empty).
  Loaded Load(const char* name, bool complain = true, ZtConfig* into = nullptr) {
    Loaded r;
    if (!into) {
      r.config.reset(ZtConfigCreate());
      into = r.config.get();
    }
    StderrCapture capture;
    r.ok = ZtConfigParseAndLoad(into, name, complain ? ZtTrue : ZtFalse);
    r.messages = Shown(capture.Done());
    return r;
  }
  // Writes xml as "a.conf" and loads it by its full path.
  Loaded LoadText(const std::string& xml, bool complain = true) {
    return Load(Write("a.conf", xml).c_str(), complain);
  }
  // text with every occurrence of the directory's path written "D".
  std::string Shown(std::string text) const {
    for (std::size_t at; (at = text.find(dir_.path())) != std::string::npos;)
      text.replace(at, dir_.path().size(), "D");
    return text;
  }
  const std::string& path() const { return dir_.path(); }

 private:
  zx::test::TempDir dir_;
};

}  // namespace zt::test

#endif  // ZX_TESTS_ZENOLIB_TEST_ZTXML_HH
