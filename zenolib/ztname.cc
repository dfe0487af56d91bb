// Object types, constants and font names.
//
// Patterns name their elements with plain strings.  This module keeps the
// two registries that give those names meaning: which objects the library
// knows and the value type each normally holds, and which symbolic words
// ("bold", "italic", "mono", "rgb" ...) stand for integer values of which
// object.  Both are lists of caller-owned tables, newest first, ending in
// the base tables below; a later table shadows earlier entries.
//
// On top of them it reads and writes font names, the one-line text form of
// a pattern that applications type and cache files store:
//
//     families - sizes :object=value,value :constant ...
//
// with "\" making the next byte literal.  Reading never fails on syntax:
// unknown objects and words are skipped, bad numbers read as 0 or are
// dropped.  Numbers are read and written in the "C" locale whatever the
// program chose, because names cross processes in cache files, and doubles
// are written with as many digits as it takes to read the same double back.
// "file" is never written: cache records keep the file name in a field of
// their own and put it back as the "file" element when they read a name.
#include "ztint.hh"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace zt {
namespace {

constexpr ZtObjectType kNameBaseTypes[] = {
    {kObjFamily, ZtTypeString},     {kObjStyle, ZtTypeString},
    {kObjSlant, ZtTypeInteger},     {kObjWeight, ZtTypeInteger},
    {kObjSize, ZtTypeDouble},       {kObjAspect, ZtTypeDouble},
    {kObjPixelSize, ZtTypeDouble},  {kObjSpacing, ZtTypeInteger},
    {kObjFoundry, ZtTypeString},    {kObjAntialias, ZtTypeBool},
    {kObjFile, ZtTypeString},       {kObjIndex, ZtTypeInteger},
    {kObjRasterizer, ZtTypeString}, {kObjOutline, ZtTypeBool},
    {kObjScalable, ZtTypeBool},     {kObjRgba, ZtTypeInteger},
    {kObjScale, ZtTypeDouble},      {kObjMinSpace, ZtTypeBool},
    {kObjCharWidth, ZtTypeInteger}, {kObjCharHeight, ZtTypeInteger},
    {kObjMatrix, ZtTypeMatrix},     {kObjCharSet, ZtTypeCharSet},
    {kObjLang, ZtTypeString},
};

constexpr ZtConstant kNameBaseConsts[] = {
    {"light", kObjWeight, 0},         {"medium", kObjWeight, 100},
    {"demibold", kObjWeight, 180},    {"bold", kObjWeight, 200},
    {"black", kObjWeight, 210},       {"roman", kObjSlant, 0},
    {"italic", kObjSlant, 100},       {"oblique", kObjSlant, 110},
    {"proportional", kObjSpacing, 0}, {"mono", kObjSpacing, 100},
    {"charcell", kObjSpacing, 110},   {"rgb", kObjRgba, 1},
    {"bgr", kObjRgba, 2},             {"vrgb", kObjRgba, 3},
    {"vbgr", kObjRgba, 4},
};

constexpr int kNameBufSize = 8192;   // local storage of ZtNameUnparse
constexpr int kNameNumberSize = 1024;  // scratch for one formatted value

// Escape sets: the families and sizes of a name end at "-", ":" and ",";
// property names and values at "=", "_", ":" and ",".  The backslash comes
// first, since it is the byte written before each escaped one.
constexpr char kNameEscapeFamily[] = "\\-:,";
constexpr char kNameEscapeProperty[] = "\\=_:,";

// Makes the "C" locale the thread's locale while it lives, so that strtod,
// sscanf and printf read and write "." as the decimal point whatever the
// program set with setlocale: a name written under one locale must read
// back the same under another.  If no locale object can be had, the
// program's locale stays in force.
class ztname_c_locale {
 public:
  ztname_c_locale() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
    if (c_) old_ = uselocale(c_);
  }
  ~ztname_c_locale() {
    if (!c_) return;
    uselocale(old_);
    freelocale(c_);
  }
  ztname_c_locale(const ztname_c_locale&) = delete;
  ztname_c_locale& operator=(const ztname_c_locale&) = delete;

 private:
  locale_t c_;
  locale_t old_ = nullptr;
};

// atoi without its undefined behaviour on overflow: the same value for
// every number that fits, the nearest limit for those that do not.
int ztname_atoi(const char* text) {
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Formats d as "%g" does when that reads back as the same double, and with
// more significant digits (up to the 17 that always suffice) when it does
// not, so that names keep values such as 13.3333333 or cos 30 exactly.
constexpr int kNamePrecisions[] = {6, 15, 16, 17};

void ztname_format_double(char* out, std::size_t size, double d) {
  for (int precision : kNamePrecisions) {
    std::snprintf(out, size, "%.*g", precision, d);
    if (d != d || std::strtod(out, nullptr) == d) return;
  }
}

// The registry search shared by object types and constants: tables from
// the newest, entries in table order, the first that same() accepts.
template <typename Entry, typename Same>
const Entry* ztname_find(const NameTable<Entry>* table, Same same) {
  for (; table; table = table->next) {
    if (!table->entries) continue;
    for (int i = 0; i < table->count; i++)
      if (same(table->entries[i])) return &table->entries[i];
  }
  return nullptr;
}

template <typename Entry>
bool ztname_register(NameTable<Entry>** head, const Entry* entries, int count) {
  auto* t = static_cast<NameTable<Entry>*>(Malloc(sizeof(NameTable<Entry>)));
  if (!t) return false;
  *t = NameTable<Entry>{*head, entries, count};
  *head = t;
  return true;
}

// Unlinks the newest record of this array and count; the base records are
// static and only unlinked.
template <typename Entry>
bool ztname_unregister(NameTable<Entry>** head, const NameTable<Entry>* base,
                       const Entry* entries, int count) {
  for (NameTable<Entry>** at = head; *at; at = &(*at)->next) {
    NameTable<Entry>* t = *at;
    if (t->entries != entries || t->count != count) continue;
    *at = t->next;
    if (t != base) Free(t);
    return true;
  }
  return false;
}

// Owns the pattern and token buffer of one parse until it succeeds.
struct ztname_parse_state {
  ZtPattern* pattern = nullptr;
  char* save = nullptr;
  ~ztname_parse_state() {
    if (pattern) ZtPatternDestroy(pattern);
    Free(save);
  }
  ZtPattern* release() {
    ZtPattern* p = pattern;
    pattern = nullptr;
    return p;
  }
};

// Whether text is well-formed charset text: whole page records of nine
// values, each page small enough to be stored.  The charset reader answers
// null both for malformed text and when memory runs out; only the first
// may become a null charset, or a font read from a cache while memory is
// short would silently cover nothing.
bool ztname_charset_text_ok(const char* text) {
  while (*text) {
    uint32_t first, word, any = 0;
    text = ZtCharSetParseValue(text, &first);
    for (int i = 0; text && i < 8; i++) {
      text = ZtCharSetParseValue(text, &word);
      any |= word;
    }
    if (!text || (any && (first >> 8) > 0xFFFF)) return false;
  }
  return true;
}

// Adds the converted text of one value of a registered object.  Types that
// have no text (void, faces) add nothing; a charset made by the conversion
// is dropped after the add, which takes its own reference.
bool ztname_add_converted(PatternAppender* p, const ZtObjectType* t, const char* text) {
  ZtMatrix scratch;
  ZtValue v = ZtNameConvert(t->type, text, &scratch);
  if (v.type == ZtTypeVoid) return true;
  if (v.type == ZtTypeCharSet && !v.u.charset && ztname_charset_text_ok(text)) return false;
  bool ok = p->Add(t->object, v);
  if (v.type == ZtTypeCharSet) ZtCharSetDestroy(v.u.charset);
  return ok;
}

// Whether an entry before position i of table, in the order the registry
// is searched, has the name object: then that one shadows it.
bool ztname_shadowed(const NameTypeTable* table, int i, const char* object) {
  for (const NameTypeTable* t = globals.name_types; t; t = t->next) {
    int n = t == table ? i : t->count;
    for (int j = 0; t->entries && j < n; j++)
      if (t->entries[j].object && !std::strcmp(t->entries[j].object, object)) return true;
    if (t == table) return false;
  }
  return false;
}

// Writes ":name=values" for every registered object the pattern holds,
// except the families, sizes and file written elsewhere or not at all.  An
// entry shadowed by a newer one of the same name (or by the same table
// registered again) is passed over, so each element is written once.
bool ztname_unparse_properties(ZtStrBuf* buf, const ZtPattern* p) {
  for (const NameTypeTable* table = globals.name_types; table; table = table->next) {
    if (!table->entries) continue;
    for (int i = 0; i < table->count; i++) {
      const ZtObjectType* t = &table->entries[i];
      if (!t->object || !std::strcmp(t->object, kObjFamily) || !std::strcmp(t->object, kObjSize) ||
          !std::strcmp(t->object, kObjFile))
        continue;
      if (ztname_shadowed(table, i, t->object)) continue;
      const ZtPatternElt* e = ZtPatternFindElt(p, t->object);
      if (!e) continue;
      if (!ZtStrBufChar(buf, ':') || !ZtNameUnparseString(buf, t->object, kNameEscapeProperty) ||
          !ZtStrBufChar(buf, '=') || !ZtNameUnparseValueList(buf, e->values, kNameEscapeProperty))
        return false;
    }
  }
  return true;
}

}  // namespace

NameTypeTable name_base_types = {nullptr, kNameBaseTypes,
                                 static_cast<int>(sizeof kNameBaseTypes / sizeof kNameBaseTypes[0])};
NameConstTable name_base_consts = {nullptr, kNameBaseConsts,
                                   static_cast<int>(sizeof kNameBaseConsts / sizeof kNameBaseConsts[0])};

}  // namespace zt

using namespace zt;

// ---- Registries -------------------------------------------------------

extern "C" ZtBool ZtNameRegisterObjectTypes(const ZtObjectType* types, int ntypes) {
  return ztname_register(&globals.name_types, types, ntypes);
}

extern "C" ZtBool ZtNameUnregisterObjectTypes(const ZtObjectType* types, int ntypes) {
  return ztname_unregister(&globals.name_types, &name_base_types, types, ntypes);
}

extern "C" const ZtObjectType* ZtNameGetObjectType(const char* object) {
  if (!object) return nullptr;
  return ztname_find(globals.name_types, [object](const ZtObjectType& t) {
    return t.object && !std::strcmp(t.object, object);
  });
}

extern "C" ZtBool ZtNameRegisterConstants(const ZtConstant* consts, int nconsts) {
  return ztname_register(&globals.name_consts, consts, nconsts);
}

extern "C" ZtBool ZtNameUnregisterConstants(const ZtConstant* consts, int nconsts) {
  return ztname_unregister(&globals.name_consts, &name_base_consts, consts, nconsts);
}

extern "C" const ZtConstant* ZtNameGetConstant(const char* name) {
  if (!name) return nullptr;
  return ztname_find(globals.name_consts, [name](const ZtConstant& c) {
    return c.name && c.object && !ZtStrCmpIgnoreCase(c.name, name);
  });
}

extern "C" ZtBool ZtNameConstant(const char* name, int* result) {
  const ZtConstant* c = ZtNameGetConstant(name);
  if (!c) return ZtFalse;
  *result = c->value;
  return ZtTrue;
}

extern "C" ZtBool ZtNameBool(const char* text, ZtBool* result) {
  if (!text) return ZtFalse;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  switch (lower(text[0])) {
    case 't': case 'y': case '1': *result = ZtTrue; return ZtTrue;
    case 'f': case 'n': case '0': *result = ZtFalse; return ZtTrue;
    case 'o':
      switch (lower(text[1])) {
        case 'n': *result = ZtTrue; return ZtTrue;
        case 'f': *result = ZtFalse; return ZtTrue;
        default: return ZtFalse;
      }
    default: return ZtFalse;
  }
}

// ---- Reading names ----------------------------------------------------

extern "C" ZtValue ZtNameConvert(ZtType type, const char* text, ZtMatrix* scratch) {
  ztname_c_locale c_locale;
  ZtValue v{type, {}};
  switch (type) {
    case ZtTypeInteger:
      if (!ZtNameConstant(text, &v.u.intValue)) v.u.intValue = ztname_atoi(text);
      break;
    case ZtTypeDouble: v.u.doubleValue = std::strtod(text, nullptr); break;
    case ZtTypeString: v.u.string = text; break;
    case ZtTypeBool:
      if (!ZtNameBool(text, &v.u.boolValue)) v.u.boolValue = ZtFalse;
      break;
    case ZtTypeMatrix:
      if (!scratch) {
        v.type = ZtTypeVoid;
        break;
      }
      // A matrix of fewer than four numbers keeps the identity's others
      // rather than whatever the scratch held.
      *scratch = ZtMatrix{1, 0, 0, 1};
      std::sscanf(text, "%lg %lg %lg %lg", &scratch->xx, &scratch->xy, &scratch->yx, &scratch->yy);
      v.u.matrix = scratch;
      break;
    case ZtTypeCharSet: v.u.charset = ZtNameParseCharSet(text); break;
    default: v.type = ZtTypeVoid; break;
  }
  return v;
}

extern "C" const char* ZtNameFindNext(const char* cur, const char* delimiters, char* save, char* last) {
  for (;;) {
    char c = *cur;
    if (c == '\0') {
      *last = '\0';
      break;
    }
    cur++;
    if (c == '\\') {
      if (*cur == '\0') {  // a backslash at the very end is dropped
        *last = '\0';
        break;
      }
      *save++ = *cur++;
      continue;
    }
    if (std::strchr(delimiters, c)) {
      *last = c;
      break;
    }
    *save++ = c;
  }
  *save = '\0';
  return cur;
}

extern "C" ZtPattern* ZtNameParse(const char* name) {
  if (!name) return nullptr;
  ztname_parse_state st;
  st.save = static_cast<char*>(Malloc(std::strlen(name) + 1));
  if (!st.save) return nullptr;
  st.pattern = ZtPatternCreate();
  if (!st.pattern) return nullptr;
  // Every value goes to the end of its list, through the appender's
  // tails: a name of many values must not cost the square of their count.
  PatternAppender p(st.pattern);
  char* save = st.save;
  char delim;

  do {  // families
    name = ZtNameFindNext(name, "-,:", save, &delim);
    if (save[0] && !p.Add(kObjFamily, ZtValue{ZtTypeString, {.string = save}})) return nullptr;
  } while (delim == ',');

  if (delim == '-') {
    ztname_c_locale c_locale;
    do {  // sizes; text that is not a number is skipped
      name = ZtNameFindNext(name, "-,:", save, &delim);
      char* end;
      double d = std::strtod(save, &end);
      if (end != save && !p.Add(kObjSize, ZtValue{ZtTypeDouble, {.doubleValue = d}})) return nullptr;
    } while (delim == ',');
  }

  while (delim == ':') {  // properties
    name = ZtNameFindNext(name, "=_:", save, &delim);
    if (!save[0]) continue;
    if (delim == '=' || delim == '_') {
      const ZtObjectType* t = ZtNameGetObjectType(save);
      // Values of unknown objects are read and dropped.  Empty values are
      // skipped too, except for charsets, where the empty text is the
      // empty set (a font that covers nothing keeps its charset).
      do {
        name = ZtNameFindNext(name, ":,", save, &delim);
        if (t && (save[0] || t->type == ZtTypeCharSet) && !ztname_add_converted(&p, t, save))
          return nullptr;
      } while (delim == ',');
    } else if (const ZtConstant* c = ZtNameGetConstant(save)) {
      if (!p.Add(c->object, ZtValue{ZtTypeInteger, {.intValue = c->value}})) return nullptr;
    }
  }
  return st.release();
}

// ---- Writing names ----------------------------------------------------

extern "C" ZtBool ZtNameUnparseString(ZtStrBuf* buf, const char* text, const char* escape) {
  for (; *text; text++) {
    if (escape && std::strchr(escape, *text) && !ZtStrBufChar(buf, escape[0])) return ZtFalse;
    if (!ZtStrBufChar(buf, *text)) return ZtFalse;
  }
  return ZtTrue;
}

extern "C" ZtBool ZtNameUnparseValue(ZtStrBuf* buf, ZtValue value, const char* escape) {
  char number[kNameNumberSize];
  switch (value.type) {
    case ZtTypeVoid:
    case ZtTypeFTFace: return ZtTrue;
    case ZtTypeInteger: std::snprintf(number, sizeof number, "%d", value.u.intValue); break;
    case ZtTypeDouble: {
      ztname_c_locale c_locale;
      ztname_format_double(number, sizeof number, value.u.doubleValue);
      break;
    }
    case ZtTypeString: return ZtNameUnparseString(buf, value.u.string, escape);
    case ZtTypeBool: std::snprintf(number, sizeof number, "%s", value.u.boolValue ? "True" : "False"); break;
    case ZtTypeMatrix: {
      ztname_c_locale c_locale;
      const ZtMatrix* m = value.u.matrix;
      std::size_t at = 0;
      const double coefficients[] = {m->xx, m->xy, m->yx, m->yy};
      for (double d : coefficients) {
        if (at) number[at++] = ' ';
        ztname_format_double(number + at, sizeof number - at, d);
        at += std::strlen(number + at);
      }
      break;
    }
    case ZtTypeCharSet: return ZtNameUnparseCharSet(buf, value.u.charset);
    default: return ZtFalse;
  }
  // Numbers go through the escape set as well: no property delimiter can
  // occur in them, but the "-" of a negative size or of an exponent such as
  // 1e-05 would otherwise end the list of sizes.
  return ZtNameUnparseString(buf, number, escape);
}

extern "C" ZtBool ZtNameUnparseValueList(ZtStrBuf* buf, const ZtValueList* list, const char* escape) {
  for (; list; list = list->next) {
    if (!ZtNameUnparseValue(buf, list->value, escape)) return ZtFalse;
    if (list->next && !ZtStrBufChar(buf, ',')) return ZtFalse;
  }
  return ZtTrue;
}

extern "C" char* ZtNameUnparse(const ZtPattern* p) {
  if (!p) return nullptr;
  char local[kNameBufSize];
  ZtStrBuf buf;
  ZtStrBufInit(&buf, local, sizeof local);
  bool ok = true;
  if (const ZtPatternElt* e = ZtPatternFindElt(p, kObjFamily))
    ok = ZtNameUnparseValueList(&buf, e->values, kNameEscapeFamily);
  if (const ZtPatternElt* e = ZtPatternFindElt(p, kObjSize); ok && e)
    ok = ZtStrBufChar(&buf, '-') && ZtNameUnparseValueList(&buf, e->values, kNameEscapeFamily);
  ok = ok && ztname_unparse_properties(&buf, p);
  if (!ok) {
    ZtStrBufDestroy(&buf);
    return nullptr;
  }
  return ZtStrBufDone(&buf);
}
