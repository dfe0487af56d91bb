// Helpers shared by zenolib's tests: owning handles, exact dumps of charsets
// and patterns (to check that a failed call left its target as it was), and
// the allocation-failure sweep.
#ifndef ZX_TESTS_ZENOLIB_ZT_TEST_UTIL_HH
#define ZX_TESTS_ZENOLIB_ZT_TEST_UTIL_HH

#include "harness.hh"
#include "ztint.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>

namespace zt::test {

struct CharSetDeleter {
  void operator()(ZtCharSet* cs) const { ZtCharSetDestroy(cs); }
};
struct PatternDeleter {
  void operator()(ZtPattern* p) const { ZtPatternDestroy(p); }
};
struct StrSetDeleter {
  void operator()(ZtStrSet* s) const { ZtStrSetDestroy(s); }
};
struct StrDeleter {
  void operator()(char* s) const { ZtStrFree(s); }
};
using CharSetPtr = std::unique_ptr<ZtCharSet, CharSetDeleter>;
using PatternPtr = std::unique_ptr<ZtPattern, PatternDeleter>;
using StrSetPtr = std::unique_ptr<ZtStrSet, StrSetDeleter>;
using StrPtr = std::unique_ptr<char, StrDeleter>;
// Values of each type, as the pattern and rule calls take them.
inline ZtValue IntValue(int i) { return ZtValue{ZtTypeInteger, {.intValue = i}}; }
inline ZtValue DoubleValue(double d) { return ZtValue{ZtTypeDouble, {.doubleValue = d}}; }
inline ZtValue StringValue(const char* s) { return ZtValue{ZtTypeString, {.string = s}}; }
inline ZtValue BoolValue(ZtBool b) { return ZtValue{ZtTypeBool, {.boolValue = b}}; }
inline ZtValue MatrixValue(const ZtMatrix* m) { return ZtValue{ZtTypeMatrix, {.matrix = m}}; }
inline ZtValue CharSetValue(ZtCharSet* cs) { return ZtValue{ZtTypeCharSet, {.charset = cs}}; }

// Owning handles for the other zenolib objects the tests make.
template <auto Destroy>
struct Destroyer {
  template <typename T>
  void operator()(T* p) const { Destroy(p); }
};
using BlanksPtr = std::unique_ptr<ZtBlanks, Destroyer<ZtBlanksDestroy>>;
using ConfigPtr = std::unique_ptr<ZtConfig, Destroyer<ZtConfigDestroy>>;
using ExprPtr = std::unique_ptr<ZtExpr, Destroyer<ZtExprDestroy>>;
using FontSetPtr = std::unique_ptr<ZtFontSet, Destroyer<ZtFontSetDestroy>>;
using ObjectSetPtr = std::unique_ptr<ZtObjectSet, Destroyer<ZtObjectSetDestroy>>;

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Put(value);
  }
  ~ScopedEnv() { Put(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Put(const std::optional<std::string>& v) {
    if (v)
      setenv(name_, v->c_str(), 1);
    else
      unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Every string of a string list, which is then released.
inline std::vector<std::string> Drain(ZtStrList* list) {
  std::vector<std::string> out;
  if (!list) return out;
  while (const char* s = ZtStrListNext(list)) out.push_back(s);
  ZtStrListDone(list);
  return out;
}

inline CharSetPtr CharSetOf(std::initializer_list<uint32_t> chars) {
  CharSetPtr cs(ZtCharSetCreate());
  for (uint32_t c : chars) EXPECT_TRUE(ZtCharSetAddChar(cs.get(), c)) << std::hex << c;
  return cs;
}

// Every page number and word of a set, with its reference count.
inline std::string DumpCharSet(const ZtCharSet* cs) {
  std::string out = "ref " + std::to_string(cs->ref) + " num " + std::to_string(cs->num);
  char word[16];
  for (int i = 0; i < cs->num; i++) {
    std::snprintf(word, sizeof word, " [%04x", cs->numbers[i]);
    out += word;
    for (uint32_t w : cs->leaves[i]->map) {
      std::snprintf(word, sizeof word, " %x", w);
      out += word;
    }
    out += "]";
  }
  return out;
}

inline std::string DumpValue(const ZtValue& v) {
  char buf[128];
  switch (v.type) {
    case ZtTypeVoid: return "void";
    case ZtTypeInteger: return "i" + std::to_string(v.u.intValue);
    case ZtTypeDouble: std::snprintf(buf, sizeof buf, "d%.17g", v.u.doubleValue); return buf;
    case ZtTypeString: return std::string("s\"") + v.u.string + "\"";
    case ZtTypeBool: return v.u.boolValue ? "true" : "false";
    case ZtTypeMatrix:
      std::snprintf(buf, sizeof buf, "m(%g %g %g %g)", v.u.matrix->xx, v.u.matrix->xy,
                    v.u.matrix->yx, v.u.matrix->yy);
      return buf;
    case ZtTypeCharSet: return v.u.charset ? "cs{" + DumpCharSet(v.u.charset) + "}" : "cs(null)";
    case ZtTypeFTFace: std::snprintf(buf, sizeof buf, "face%p", static_cast<void*>(v.u.face)); return buf;
  }
  return "?";
}

// Count, capacity, every element name (with its pointer) and every value in
// list order.
inline std::string DumpPattern(const ZtPattern* p) {
  std::string out = "count " + std::to_string(p->count) + " capacity " + std::to_string(p->capacity);
  char ptr[32];
  for (int i = 0; i < p->count; i++) {
    std::snprintf(ptr, sizeof ptr, "@%p", static_cast<const void*>(p->elements[i].object));
    out += std::string(" ") + p->elements[i].object + ptr + ":";
    for (const ZtValueList* l = p->elements[i].values; l; l = l->next) out += " " + DumpValue(l->value);
  }
  return out;
}

// The names in a directory but "." and "..", sorted: what a failed or
// killed writer left behind shows up here.
inline std::vector<std::string> DirNames(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string name = e->d_name; name != "." && name != "..") out.push_back(name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Forgets what this process read from ZT_DEBUG and counted, as in a fresh
// process: children forked by CaptureChild call it before setting ZT_DEBUG,
// since the parent has usually read the switches already.
inline void FreshLibraryState() { zt::globals = zt::Globals{}; }

// Runs body in a child with memory accounting on; the child's status is 0
// when body returns true and every category it charged was released again
// (1 when body failed, 2 when something stayed charged).
inline int RunBalanced(bool (*body)()) {
  int status = -1;
  zx::test::CaptureChild(
      [body] {
        FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        if (!body()) return 1;
        for (const zt::MemRow& r : zt::globals.in_use)
          if (r.alloc_count != r.free_count || r.alloc_mem != r.free_mem) return 2;
        return 0;
      },
      &status);
  return status;
}

// Runs op with the n-th allocation failing, for n = 1, 2, 3, ... until op
// succeeds; after each failure check() must confirm that nothing changed.
// Returns the number of failing runs (the allocations op needs).
template <typename Op, typename Check>
int SweepAllocationFailures(Op op, Check check) {
  for (long n = 1; n < 10000; n++) {
    zt::TestFailAllocation(n);
    bool ok = op();
    zt::TestFailAllocation(0);
    if (ok) return static_cast<int>(n - 1);
    check();
    if (::testing::Test::HasFatalFailure()) return -1;
  }
  ADD_FAILURE() << "never succeeded";
  return -1;
}

}  // namespace zt::test

#endif  // ZX_TESTS_ZENOLIB_ZT_TEST_UTIL_HH
