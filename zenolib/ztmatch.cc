// Matching and sorting: which installed font best fits a request.
//
// A font is scored against a request element by element.  Twelve objects
// take part, each with a comparison and a place in the score vector; the
// table below is in priority order, so a difference in "foundry" outweighs
// any difference in "family", which outweighs any in "pixelsize", and so
// on.  Within one element, distances are weighted by 100 and the position
// of the request value is added, so a request's earlier values dominate:
// for the families A then B, a font of family A scores 0, one of family B
// scores 1, and one of neither 100.  Lower is better; vectors compare entry
// by entry from the first.
//
// Matching is one pass over every font with a fixed score vector on the
// stack.  Entries only grow while a font is scored, so as soon as a font's
// partial vector is no better than the best so far it cannot win and is
// read no further.  The one exception is a request holding a value that
// its element's comparison refuses (a "weight" given as a double): that
// fails against every font stating the element, dropped or not, and makes
// the whole match fail, so for such a request the names of a dropped
// font's remaining elements are still looked at.  Sorting scores every
// font in full, sorts pointers to the scores, and walks them in order,
// optionally trimming the fonts that add nothing to the coverage of those
// before them.
//
// The result of a match is not the font itself but a new pattern: the
// font's own facts, the request's wishes for what the font does not state,
// and then the configuration's font rules applied to it.
#include "ztint.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zt {
namespace {

// Value types as bits, for the types a comparison accepts.
constexpr unsigned ztmatch_bit(ZtType t) { return t >= 0 && t < 32 ? 1u << t : 0; }

struct ZtMatcher {
  const char* object;
  double (*compare)(const char* object, ZtValue request, ZtValue font);
  unsigned types;  // ztmatch_bit of every type the comparison accepts
};

// The matchers, most significant first; a matcher's index is its entry in
// the score vector.
constexpr ZtMatcher kZtMatchers[] = {
    {kObjFoundry, ZtCompareString, ztmatch_bit(ZtTypeString)},
    {kObjCharSet, ZtCompareCharSet, ztmatch_bit(ZtTypeCharSet)},
    {kObjAntialias, ZtCompareBool, ztmatch_bit(ZtTypeBool)},
    {kObjLang, ZtCompareString, ztmatch_bit(ZtTypeString)},
    {kObjFamily, ZtCompareString, ztmatch_bit(ZtTypeString)},
    {kObjSpacing, ZtCompareInteger, ztmatch_bit(ZtTypeInteger)},
    {kObjPixelSize, ZtCompareSize, ztmatch_bit(ZtTypeInteger) | ztmatch_bit(ZtTypeDouble)},
    {kObjStyle, ZtCompareString, ztmatch_bit(ZtTypeString)},
    {kObjSlant, ZtCompareInteger, ztmatch_bit(ZtTypeInteger)},
    {kObjWeight, ZtCompareInteger, ztmatch_bit(ZtTypeInteger)},
    {kObjRasterizer, ZtCompareString, ztmatch_bit(ZtTypeString)},
    {kObjOutline, ZtCompareBool, ztmatch_bit(ZtTypeBool)},
};
static_assert(sizeof kZtMatchers / sizeof kZtMatchers[0] == kMatcherCount);

// The score an element starts from, above that of any real comparison.
constexpr double kZtWorst = 1e99;

char ztmatch_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The matcher for object, compared ignoring ASCII case, or -1.  The first
// letter settles most names before a full comparison.
int ztmatch_find(const char* object) {
  const char first = ztmatch_lower(object[0]);
  for (int i = 0; i < kMatcherCount; i++)
    if (kZtMatchers[i].object[0] == first && !ZtStrCmpIgnoreCase(kZtMatchers[i].object, object)) return i;
  return -1;
}

// An element's values, or null when it is absent or has none left (rules
// can leave an element empty): an empty element takes no part in scoring.
const ZtValueList* ztmatch_values(const ZtPattern* p, const char* object) {
  const ZtPatternElt* e = ZtPatternFindElt(p, object);
  return e ? e->values : nullptr;
}

double ztmatch_number(ZtValue v) { return v.type == ZtTypeInteger ? v.u.intValue : v.u.doubleValue; }

void ztmatch_type_mismatch(ZtResult* result) {
  if (result) *result = ZtResultTypeMismatch;
}

// Whether score a is strictly better than b: at the first entry where they
// differ, a's is smaller.
bool ztmatch_better(const double* a, const double* b) {
  for (int i = 0; i < kMatcherCount; i++) {
    if (a[i] < b[i]) return true;
    if (a[i] > b[i]) return false;
  }
  return false;
}

// Scores one element against its matcher.
bool ztmatch_compare_list(int m, const char* object, const ZtValueList* request, const ZtValueList* font,
                          ZtValue* bestValue, double* score, ZtResult* result, bool verbose) {
  const ZtMatcher& matcher = kZtMatchers[m];
  double best = kZtWorst;
  // The first font value stands in when no distance beats kZtWorst (a NaN
  // size), so a prepared pattern still gets the font's own value.
  ZtValue best_value = font ? font->value : ZtValue{ZtTypeVoid, {}};
  int j = 0;
  for (const ZtValueList* r = request; r; r = r->next, j++) {
    for (const ZtValueList* f = font; f; f = f->next) {
      const double d = matcher.compare(object, r->value, f->value);
      if (d < 0) {
        ztmatch_type_mismatch(result);
        return false;
      }
      if (verbose) std::printf(" v %g j %d ", d, j);
      const double s = d * 100 + j;
      if (s < best) {
        best = s;
        best_value = f->value;
      }
    }
  }
  if (verbose) {
    std::printf(" %s: %g ", object, best);
    ZtValueListPrint(request);
    std::printf(", ");
    ZtValueListPrint(font);
    std::printf("\n");
  }
  if (bestValue) *bestValue = best_value;
  if (score) score[m] += best;
  return true;
}

enum class ZtScored { kFailed, kScored, kDropped };

// Whether every value of a list has a type the matcher accepts.
bool ztmatch_types_ok(const ZtMatcher& m, const ZtValueList* values) {
  for (const ZtValueList* l = values; l; l = l->next)
    if (!(m.types & ztmatch_bit(l->value.type))) return false;
  return true;
}

// A request as scoring reads it: the matcher of each element, looked up
// once per match rather than once per font, and whether the element holds
// a value its comparison refuses, which fails against every font that has
// the element.  Elements past the first kZtPrepared are looked at as they
// come.
constexpr int kZtPrepared = 64;
struct ZtRequest {
  const ZtPattern* pattern;
  signed char matcher[kZtPrepared];
  bool refused[kZtPrepared];
  bool any_refused = false;

  explicit ZtRequest(const ZtPattern* p) : pattern(p) {
    for (int i = 0; i < p->count; i++) {
      const int m = ztmatch_find(p->elements[i].object);
      const bool bad = m >= 0 && !ztmatch_types_ok(kZtMatchers[m], p->elements[i].values);
      any_refused = any_refused || bad;
      if (i < kZtPrepared) {
        matcher[i] = static_cast<signed char>(m);
        refused[i] = bad;
      }
    }
  }
  int MatcherOf(int i) const { return i < kZtPrepared ? matcher[i] : ztmatch_find(pattern->elements[i].object); }
  bool Refused(int i, int m) const {
    return i < kZtPrepared ? refused[i] : !ztmatch_types_ok(kZtMatchers[m], pattern->elements[i].values);
  }
};

// strcmp of two element names, which are usually the very same constant
// strings or differ in their first byte.
int ztmatch_name_order(const char* a, const char* b) {
  if (a == b) return 0;
  if (a[0] != b[0]) return static_cast<unsigned char>(a[0]) - static_cast<unsigned char>(b[0]);
  return std::strcmp(a, b);
}

// Scores font against the request, walking both sorted element arrays
// together.  With bound, gives up as soon as the partial score is no
// better than bound (kDropped; score then holds the partial vector).
ZtScored ztmatch_score(const ZtRequest& request, const ZtPattern* font, double* score, const double* bound,
                       ZtResult* result, bool verbose) {
  const ZtPattern* pattern = request.pattern;
  std::memset(score, 0, sizeof(double) * kMatcherCount);
  bool dropped = bound && !ztmatch_better(score, bound);
  if (dropped && !request.any_refused) return ZtScored::kDropped;
  int i = 0, k = 0;
  while (i < pattern->count && k < font->count) {
    const ZtPatternElt& pe = pattern->elements[i];
    const ZtPatternElt& fe = font->elements[k];
    const int c = ztmatch_name_order(pe.object, fe.object);
    if (c < 0) {
      i++;
      continue;
    }
    if (c > 0) {
      k++;
      continue;
    }
    const int m = request.MatcherOf(i);
    i++;
    k++;
    if (m < 0 || !pe.values || !fe.values) continue;
    if (dropped) {
      if (request.Refused(i - 1, m)) {
        ztmatch_type_mismatch(result);
        return ZtScored::kFailed;
      }
      continue;
    }
    if (!ztmatch_compare_list(m, pe.object, pe.values, fe.values, nullptr, score, result, verbose))
      return ZtScored::kFailed;
    if (bound && !ztmatch_better(score, bound)) {
      // Nothing more of this font is read, unless the request holds a
      // value that fails against every font stating that element.
      if (!request.any_refused) return ZtScored::kDropped;
      dropped = true;
    }
  }
  return dropped ? ZtScored::kDropped : ZtScored::kScored;
}

void ztmatch_print_score(const char* label, const double* score) {
  std::printf("%s", label);
  for (int i = 0; i < kMatcherCount; i++) std::printf(" %g", score[i]);
}

// Sets that callers pass may be null, and so may the array.
int ztmatch_count(ZtFontSet** sets, int nsets, bool* overflow) {
  long total = 0;
  for (int s = 0; sets && s < nsets; s++)
    if (sets[s]) total += sets[s]->nfont;
  *overflow = total > 0x7fffffff / static_cast<long>(sizeof(ZtSortNode) + sizeof(ZtSortNode*));
  return static_cast<int>(*overflow ? 0 : total);
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Comparisons ------------------------------------------------------

extern "C" double ZtCompareInteger(const char*, ZtValue request, ZtValue font) {
  if (request.type != ZtTypeInteger || font.type != ZtTypeInteger) return -1;
  // In double: the difference of two 32-bit integers need not fit in one.
  return std::fabs(static_cast<double>(request.u.intValue) - font.u.intValue);
}

extern "C" double ZtCompareString(const char*, ZtValue request, ZtValue font) {
  if (request.type != ZtTypeString || font.type != ZtTypeString) return -1;
  return ZtStrCmpIgnoreCase(request.u.string, font.u.string) == 0 ? 0 : 1;
}

extern "C" double ZtCompareBool(const char*, ZtValue request, ZtValue font) {
  if (request.type != ZtTypeBool || font.type != ZtTypeBool) return -1;
  return request.u.boolValue == font.u.boolValue ? 0 : 1;
}

extern "C" double ZtCompareCharSet(const char*, ZtValue request, ZtValue font) {
  if (request.type != ZtTypeCharSet || font.type != ZtTypeCharSet) return -1;
  return ZtCharSetSubtractCount(request.u.charset, font.u.charset);
}

// A font of size 0 is scalable and fits every size.
extern "C" double ZtCompareSize(const char*, ZtValue request, ZtValue font) {
  const unsigned sizes = ztmatch_bit(ZtTypeInteger) | ztmatch_bit(ZtTypeDouble);
  if (!(sizes & ztmatch_bit(request.type)) || !(sizes & ztmatch_bit(font.type))) return -1;
  const double f = ztmatch_number(font);
  if (f == 0) return 0;
  return std::fabs(ztmatch_number(request) - f);
}

// ---- Scoring ----------------------------------------------------------

extern "C" ZtBool ZtCompareValueList(const char* object, const ZtValueList* request, const ZtValueList* font,
                                     ZtValue* bestValue, double* score, ZtResult* result) {
  const int m = ztmatch_find(object);
  if (m < 0) {
    if (bestValue) *bestValue = font ? font->value : ZtValue{ZtTypeVoid, {}};
    return ZtTrue;
  }
  return ztmatch_compare_list(m, object, request, font, bestValue, score, result,
                              (ZtDebug() & ZT_DBG_MATCHV) != 0);
}

extern "C" ZtBool ZtCompare(const ZtPattern* pattern, const ZtPattern* font, double* score, ZtResult* result) {
  return ztmatch_score(ZtRequest(pattern), font, score, nullptr, result, (ZtDebug() & ZT_DBG_MATCHV) != 0) !=
         ZtScored::kFailed;
}

// ---- Matching ---------------------------------------------------------

extern "C" ZtPattern* ZtFontSetMatch(ZtConfig* config, ZtFontSet** sets, int nsets, const ZtPattern* p,
                                     ZtResult* result) {
  if (!config) config = ZtConfigGetCurrent();
  if (!config || !p) return nullptr;
  const int debug = ZtDebug();
  const bool verbose = (debug & ZT_DBG_MATCHV) != 0;
  if (debug & ZT_DBG_MATCH) {
    std::printf("Match ");
    ZtPatternPrint(p);
  }
  const ZtRequest request(p);
  double score[kMatcherCount];
  double best_score[kMatcherCount] = {};
  const ZtPattern* best = nullptr;
  for (int s = 0; sets && s < nsets; s++) {
    const ZtFontSet* set = sets[s];
    if (!set) continue;
    for (int f = 0; f < set->nfont; f++) {
      const ZtPattern* font = set->fonts[f];
      if (verbose) {
        std::printf("Font %d ", f);
        ZtPatternPrint(font);
      }
      // The verbose output shows every font's whole score, so nothing is
      // dropped early then.
      const ZtScored scored =
          ztmatch_score(request, font, score, best && !verbose ? best_score : nullptr, result, verbose);
      if (scored == ZtScored::kFailed) return nullptr;
      if (verbose) {
        ztmatch_print_score("Score", score);
        std::printf("\n");
      }
      if (scored == ZtScored::kDropped) continue;
      // Ties keep the font seen first.
      if (!best || ztmatch_better(score, best_score)) {
        std::memcpy(best_score, score, sizeof score);
        best = font;
      }
    }
  }
  if (debug & ZT_DBG_MATCH) {
    ztmatch_print_score("Best score", best_score);
    ZtPatternPrint(best);
  }
  if (!best) {
    if (result) *result = ZtResultNoMatch;
    return nullptr;
  }
  return ZtFontRenderPrepare(config, p, best);
}

extern "C" ZtPattern* ZtFontMatch(ZtConfig* config, const ZtPattern* p, ZtResult* result) {
  if (!config) config = ZtConfigGetCurrent();
  if (!config) return nullptr;
  return ZtFontSetMatch(config, config->fonts, ZtSetApplication + 1, p, result);
}

// Every add is checked: a prepared pattern that silently lacked the font's
// file or index would open another font, or none.
extern "C" ZtPattern* ZtFontRenderPrepare(ZtConfig* config, const ZtPattern* pattern, const ZtPattern* font) {
  if (!pattern || !font) return nullptr;
  ZtPattern* out = ZtPatternCreate();
  if (!out) return nullptr;
  const bool verbose = (ZtDebug() & ZT_DBG_MATCHV) != 0;
  bool ok = true;
  for (int k = 0; ok && k < font->count; k++) {
    const ZtPatternElt& fe = font->elements[k];
    if (!fe.values) continue;
    ZtValue v = fe.values->value;
    if (const ZtValueList* request = ztmatch_values(pattern, fe.object)) {
      const int m = ztmatch_find(fe.object);
      if (m >= 0 && !ztmatch_compare_list(m, fe.object, request, fe.values, &v, nullptr, nullptr, verbose))
        ok = false;
    }
    ok = ok && ZtPatternAdd(out, fe.object, v, ZtTrue);
  }
  for (int i = 0; ok && i < pattern->count; i++) {
    const ZtPatternElt& pe = pattern->elements[i];
    if (pe.values && !ztmatch_values(font, pe.object)) ok = ZtPatternAdd(out, pe.object, pe.values->value, ZtTrue);
  }
  if (ok) {
    if (!config) config = ZtConfigGetCurrent();
    if (config) ok = ZtConfigSubstitute(config, out, ZtMatchFont);
  }
  if (!ok) {
    ZtPatternDestroy(out);
    return nullptr;
  }
  return out;
}

// ---- Sorting ----------------------------------------------------------

extern "C" int ZtSortCompare(const ZtSortNode* a, const ZtSortNode* b) {
  for (int i = 0; i < kMatcherCount; i++) {
    if (a->score[i] < b->score[i]) return -1;
    if (a->score[i] > b->score[i]) return 1;
  }
  return 0;
}

extern "C" ZtBool ZtSortWalk(ZtSortNode* const* nodes, int n, ZtFontSet* fs, ZtCharSet** coverage, ZtBool trim) {
  for (int i = 0; i < n; i++) {
    ZtCharSet* ncs;
    if (ZtPatternGetCharSet(nodes[i]->pattern, kObjCharSet, 0, &ncs) != ZtResultMatch) continue;
    if (!*coverage) {
      *coverage = ZtCharSetCopy(ncs);
    } else if (ZtCharSetIsSubset(ncs, *coverage)) {
      // Adds no code point: the union stays as it is.
      if (trim) continue;
    } else {
      ZtCharSet* grown = ZtCharSetUnion(*coverage, ncs);
      if (!grown) goto fail;
      ZtCharSetDestroy(*coverage);
      *coverage = grown;
    }
    if (!ZtFontSetAdd(fs, nodes[i]->pattern)) goto fail;
    ZtPatternReference(nodes[i]->pattern);
    FontSetOf(fs)->refs = fs->nfont;
  }
  return ZtTrue;
fail:
  ZtCharSetDestroy(*coverage);
  *coverage = nullptr;
  return ZtFalse;
}

extern "C" void ZtFontSetSortDestroy(ZtFontSet* fs) { ZtFontSetDestroy(fs); }

extern "C" ZtFontSet* ZtFontSetSort(ZtConfig*, ZtFontSet** sets, int nsets, const ZtPattern* p, ZtBool trim,
                                    ZtCharSet** coverage, ZtResult* result) {
  bool overflow;
  const int n = ztmatch_count(sets, nsets, &overflow);
  if (n == 0 || !p) return nullptr;
  // One block: the nodes, then the pointers that are sorted.
  void* block = Malloc(static_cast<std::size_t>(n) * (sizeof(ZtSortNode) + sizeof(ZtSortNode*)));
  if (!block) return nullptr;
  auto* nodes = static_cast<ZtSortNode*>(block);
  auto** order = reinterpret_cast<ZtSortNode**>(nodes + n);
  const bool verbose = (ZtDebug() & ZT_DBG_MATCHV) != 0;
  const ZtRequest request(p);
  int used = 0;
  for (int s = 0; s < nsets; s++) {
    ZtFontSet* set = sets[s];
    if (!set) continue;
    for (int f = 0; f < set->nfont; f++, used++) {
      ZtSortNode* node = &nodes[used];
      node->pattern = set->fonts[f];
      if (verbose) {
        std::printf("Font %d ", f);
        ZtPatternPrint(node->pattern);
      }
      if (ztmatch_score(request, node->pattern, node->score, nullptr, result, verbose) == ZtScored::kFailed) {
        Free(block);
        return nullptr;
      }
      if (verbose) {
        ztmatch_print_score("Score", node->score);
        std::printf("\n");
      }
      order[used] = node;
    }
  }
  // Equal scores keep the order of the sets, as matching does: the nodes
  // lie in that order in the block.
  std::sort(order, order + n, [](const ZtSortNode* a, const ZtSortNode* b) {
    const int c = ZtSortCompare(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  ZtFontSet* fs = ZtFontSetCreate();
  ZtCharSet* cs = nullptr;
  if (!fs || !ZtSortWalk(order, n, fs, &cs, trim)) {
    ZtFontSetSortDestroy(fs);
    Free(block);
    return nullptr;
  }
  Free(block);
  if (coverage)
    *coverage = cs;
  else
    ZtCharSetDestroy(cs);
  return fs;
}

extern "C" ZtFontSet* ZtFontSort(ZtConfig* config, const ZtPattern* pattern, ZtBool trim, ZtCharSet** coverage,
                                 ZtResult* result) {
  if (!config) config = ZtConfigGetCurrent();
  if (!config) return nullptr;
  return ZtFontSetSort(config, config->fonts, ZtSetApplication + 1, pattern, trim, coverage, result);
}
