// The cost of rewriting a request with a configuration of 200 rules, the
// size of a full desktop fonts.conf: aliases that map specific families to
// generic ones and generic ones to preferred fonts, and match rules on
// sizes and weights that compute values.  Rules are built through the
// public constructors, so the figure is the substitution alone, not the
// reading of the file.
//
// Three requests: one that no family rule names (every rule fails at its
// first test; the floor), a generic family that pulls in a chain of
// aliases, and a specific family with a weight that its own rules rewrite.
// Each iteration copies the request first; BM_CopyOnly measures that copy
// so it can be taken off.  The counter "rules" is rules examined per
// second.
#include "ztint.hh"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

namespace {

constexpr int kRules = 200;
constexpr int kSpecificFamilies = 150;

ZtExpr* Str(const char* s) { return ZtExprCreateString(s); }

ZtExpr* List(std::initializer_list<const char*> names) {
  ZtExpr* e = nullptr;
  for (auto it = std::rbegin(names); it != std::rend(names); ++it)
    e = e ? ZtExprCreateOp(Str(*it), ZtOpComma, e) : Str(*it);
  return e;
}

ZtEdit* Edit(const char* field, ZtOp op, ZtExpr* e) { return ZtEditCreate(ZtConfigSaveField(field), op, e); }

void Add(ZtConfig* c, ZtTest* t, ZtEdit* e) {
  if (!ZtConfigAddEdit(c, t, e, ZtMatchPattern)) std::abort();
}

ZtConfig* MakeConfig() {
  ZtConfig* c = ZtConfigCreate();
  if (!c) std::abort();
  char name[32];
  int rules = 0;
  // Specific families fall back on a generic one (the reader's "default"
  // alias: an append_last edit).
  for (int i = 0; i < kSpecificFamilies; i++, rules++) {
    std::snprintf(name, sizeof name, "Font%03d", i);
    Add(c, ZtTestCreate(ZtQualAny, "family", ZtOpEqual, Str(name)),
        Edit("family", ZtOpAppendLast, Str(i % 3 == 0 ? "serif" : i % 3 == 1 ? "sans-serif" : "monospace")));
  }
  // Generic families and their spellings.
  Add(c, ZtTestCreate(ZtQualAny, "family", ZtOpEqual, List({"Sans", "Helvetica", "Arial"})),
      Edit("family", ZtOpAppend, Str("sans-serif")));
  Add(c, ZtTestCreate(ZtQualAny, "family", ZtOpEqual, List({"Serif", "Times", "Times New Roman"})),
      Edit("family", ZtOpAppend, Str("serif")));
  Add(c, ZtTestCreate(ZtQualAny, "family", ZtOpEqual, List({"Mono", "Courier", "Fixed"})),
      Edit("family", ZtOpAppend, Str("monospace")));
  Add(c, ZtTestCreate(ZtQualAny, "family", ZtOpEqual, Str("sans-serif")),
      Edit("family", ZtOpPrepend, List({"DejaVu Sans", "Bitstream Vera Sans", "Luxi Sans"})));
  Add(c, ZtTestCreate(ZtQualAny, "family", ZtOpEqual, Str("serif")),
      Edit("family", ZtOpPrepend, List({"DejaVu Serif", "Bitstream Vera Serif", "Luxi Serif"})));
  Add(c, ZtTestCreate(ZtQualAny, "family", ZtOpEqual, Str("monospace")),
      Edit("family", ZtOpPrepend, List({"DejaVu Sans Mono", "Bitstream Vera Sans Mono", "Luxi Mono"})));
  rules += 6;
  // Per-family weight rules: bold requests of a family get a style.
  for (int i = 0; rules < kRules - 4; i++, rules++) {
    std::snprintf(name, sizeof name, "Font%03d", i * 3);
    ZtTest* t = ZtTestCreate(ZtQualAny, "family", ZtOpEqual, Str(name));
    t->next = ZtTestCreate(ZtQualAny, "weight", ZtOpMoreEqual, ZtExprCreateConst("bold"));
    Add(c, t, Edit("style", ZtOpAppendLast, ZtExprCreateOp(Str(name), ZtOpPlus, Str(" Bold"))));
  }
  // Rules every request meets: small sizes without antialiasing, a pixel
  // size computed from size and dpi, a conditional hinting choice and a
  // rule that holds through an all qualifier.
  Add(c, ZtTestCreate(ZtQualAny, "size", ZtOpLess, ZtExprCreateInteger(8)),
      Edit("antialias", ZtOpAssign, ZtExprCreateBool(ZtFalse)));
  Add(c, ZtTestCreate(ZtQualAny, "size", ZtOpMore, ZtExprCreateInteger(0)),
      Edit("pixelsize", ZtOpAssign,
           ZtExprCreateOp(ZtExprCreateOp(ZtExprCreateField("size"), ZtOpTimes, ZtExprCreateDouble(96)),
                          ZtOpDivide, ZtExprCreateInteger(72))));
  Add(c, nullptr,
      Edit("hinting", ZtOpAppendLast,
           ZtExprCreateOp(ZtExprCreateOp(ZtExprCreateField("size"), ZtOpLess, ZtExprCreateInteger(20)),
                          ZtOpQuest, ZtExprCreateOp(ZtExprCreateBool(ZtTrue), ZtOpQuest, ZtExprCreateBool(ZtFalse)))));
  Add(c, ZtTestCreate(ZtQualAll, "foundry", ZtOpNotEqual, Str("bitstream")),
      Edit("rgba", ZtOpAppendLast, ZtExprCreateConst("rgb")));
  rules += 4;
  if (rules != kRules) std::abort();
  return c;
}

ZtConfig* Config() {
  static ZtConfig* config = MakeConfig();
  return config;
}

void Run(benchmark::State& state, const char* request) {
  ZtConfig* config = Config();
  ZtPattern* base = ZtNameParse(request);
  if (!base) std::abort();
  int elements = 0;
  for (auto _ : state) {
    ZtPattern* p = ZtPatternDuplicate(base);
    if (!ZtConfigSubstitute(config, p, ZtMatchPattern)) std::abort();
    elements = p->count;
    benchmark::DoNotOptimize(p);
    ZtPatternDestroy(p);
  }
  ZtPatternDestroy(base);
  state.counters["rules"] =
      benchmark::Counter(static_cast<double>(kRules) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["elements"] = elements;
}

void BM_SubstituteNoFamilyRule(benchmark::State& state) { Run(state, "NoSuchFamily-12"); }
BENCHMARK(BM_SubstituteNoFamilyRule);

void BM_SubstituteGenericChain(benchmark::State& state) { Run(state, "Sans-12"); }
BENCHMARK(BM_SubstituteGenericChain);

void BM_SubstituteSpecificBold(benchmark::State& state) { Run(state, "Font042,Font043-6:weight=200"); }
BENCHMARK(BM_SubstituteSpecificBold);

void BM_CopyOnly(benchmark::State& state) {
  ZtPattern* base = ZtNameParse("Font042,Font043-6:weight=200");
  for (auto _ : state) {
    ZtPattern* p = ZtPatternDuplicate(base);
    benchmark::DoNotOptimize(p);
    ZtPatternDestroy(p);
  }
  ZtPatternDestroy(base);
}
BENCHMARK(BM_CopyOnly);

}  // namespace

BENCHMARK_MAIN();
