// Object types, constants and font names: the registries with their
// shadowing and case rules, the boolean and value readers, the tokenizer,
// parsing and unparsing (exact text, escapes), round trips of every fixture
// font described as a pattern, the "C" number format under a comma locale,
// exhausted memory, and inputs the fuzzer found.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using zt::test::CharSetPtr;
using zt::test::DumpCharSet;
using zt::test::PatternPtr;
using zt::test::SweepAllocationFailures;

namespace {

// Unparsed names come from the C heap and must go back through free; the default deleter of
// unique_ptr would call delete on them.
struct FreeDeleter {
  void operator()(char* s) const { std::free(s); }
};
using NamePtr = std::unique_ptr<char, FreeDeleter>;

// A value without pointers or reference counts, so that a parsed pattern
// (registry names, shared constant charsets) and a built one compare.
std::string Show(const ZtValue& v) {
  // The dump is cut to start at "num", which drops what differs between a shared set and one built
  // by hand. A null charset gets a text of its own, so it cannot pass for the empty set, which
  // shows as "cs{num 0}". The dump has to contain "num": substr throws when find comes back
  // empty-handed.
  if (v.type == ZtTypeCharSet) {
    if (!v.u.charset) return "cs(null)";
    std::string d = DumpCharSet(v.u.charset);
    return "cs{" + d.substr(d.find("num")) + "}";
  }
  return zt::test::DumpValue(v);
}

// "object=value,value object=value" in element order, with exact types.
std::string Show(const ZtPattern* p) {
  // Types show as prefixes, so a size read as an integer would not pass for a double: two families
  // and a size give family=s"A",s"B" size=d1. The pattern must not be null; Parsed checks that
  // before it calls this.
  std::string out;
  for (int i = 0; i < p->count; i++) {
    if (i) out += " ";
    out += std::string(p->elements[i].object) + "=";
    for (const ZtValueList* l = p->elements[i].values; l; l = l->next)
      out += Show(l->value) + (l->next ? "," : "");
  }
  return out;
}

// A failed parse becomes the text "(null)", which differs from the empty text of a pattern without
// elements, so a test reports a mismatch instead of crashing. The pattern is destroyed on return.
std::string Parsed(const char* name) {
  PatternPtr p(ZtNameParse(name));
  return p ? Show(p.get()) : "(null)";
}

// The returned string is a copy made before NamePtr frees the library's text. As in Parsed, a null
// result turns into "(null)" and stays distinct from an empty name.
std::string Unparsed(const ZtPattern* p) {
  NamePtr text(ZtNameUnparse(p));
  return text ? text.get() : "(null)";
}

// Both ends of a range belong to the set, so {0x41, 0x41} adds one character. The last value must
// stay below 0xFFFFFFFF, since the 32-bit counter would wrap to 0 and the loop would not end.
CharSetPtr CharSetOfRanges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
  CharSetPtr cs(ZtCharSetCreate());
  for (auto [first, last] : ranges)
    for (uint32_t c = first; c <= last; c++) EXPECT_TRUE(ZtCharSetAddChar(cs.get(), c));
  return cs;
}

// Gives the text form that a name carries after "charset=", so tests can build names and expected
// texts from a set. The buffer starts without local storage, and the string that ZtStrBufDone
// hands over belongs to the caller, so it is copied and then freed.
std::string CharSetText(const ZtCharSet* cs) {
  ZtStrBuf buf;
  ZtStrBufInit(&buf, nullptr, 0);
  EXPECT_TRUE(ZtNameUnparseCharSet(&buf, cs));
  char* s = ZtStrBufDone(&buf);
  std::string out = s;
  std::free(s);
  return out;
}

// ---- Registries -------------------------------------------------------

TEST(ZtName, BaseObjectTypesInOrderAndExactCase) {
  const std::pair<const char*, ZtType> base[] = {
      {"family", ZtTypeString},     {"style", ZtTypeString},     {"slant", ZtTypeInteger},
      {"weight", ZtTypeInteger},    {"size", ZtTypeDouble},      {"aspect", ZtTypeDouble},
      {"pixelsize", ZtTypeDouble},  {"spacing", ZtTypeInteger},  {"foundry", ZtTypeString},
      {"antialias", ZtTypeBool},    {"file", ZtTypeString},      {"index", ZtTypeInteger},
      {"rasterizer", ZtTypeString}, {"outline", ZtTypeBool},     {"scalable", ZtTypeBool},
      {"rgba", ZtTypeInteger},      {"scale", ZtTypeDouble},     {"minspace", ZtTypeBool},
      {"charwidth", ZtTypeInteger}, {"charheight", ZtTypeInteger}, {"matrix", ZtTypeMatrix},
      {"charset", ZtTypeCharSet},   {"lang", ZtTypeString},
  };
  // The family entry is the first row of the base table, and the loop measures the other entries
  // by their distance from it. That checks order and contiguity together: "lang" must sit at first
  // + 22.
  const ZtObjectType* first = ZtNameGetObjectType("family");
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 23; i++) {
    const ZtObjectType* t = ZtNameGetObjectType(base[i].first);
    ASSERT_EQ(t, first + i) << base[i].first;  // one table, in this order
    EXPECT_EQ(t->type, base[i].second) << base[i].first;
  }
  // The pointers are compared, not the characters: the table has to hold the very string that
  // zt::kObjFamily names.
  EXPECT_EQ(first->object, zt::kObjFamily);  // the canonical name strings
  // Object names match exactly, unlike constants: other cases, a prefix and the empty text all
  // miss. "source" can be an element of a pattern but has no row in the base table.
  for (const char* unknown : {"Family", "FAMILY", "famil", "", "source"})
    EXPECT_EQ(ZtNameGetObjectType(unknown), nullptr) << unknown;
  EXPECT_EQ(ZtNameGetObjectType(nullptr), nullptr);
}

TEST(ZtName, BaseConstantsIgnoreCase) {
  struct Case {
    const char* name;
    const char* object;
    int value;
  };
  // The last three rows repeat earlier words in other cases and must find the same entries.
  const Case cases[] = {
      {"light", "weight", 0},       {"medium", "weight", 100},      {"demibold", "weight", 180},
      {"bold", "weight", 200},      {"black", "weight", 210},       {"roman", "slant", 0},
      {"italic", "slant", 100},     {"oblique", "slant", 110},      {"proportional", "spacing", 0},
      {"mono", "spacing", 100},     {"charcell", "spacing", 110},   {"rgb", "rgba", 1},
      {"bgr", "rgba", 2},           {"vrgb", "rgba", 3},            {"vbgr", "rgba", 4},
      {"Bold", "weight", 200},      {"BOLD", "weight", 200},        {"ItAlIc", "slant", 100},
  };
  for (const Case& c : cases) {
    // Both ways to look up a word are tried: one returns the table entry with its object, the
    // other writes just the value. Starting v at -1, which no row expects, shows a call that
    // reports success without writing.
    const ZtConstant* k = ZtNameGetConstant(c.name);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_STREQ(k->object, c.object) << c.name;
    EXPECT_EQ(k->value, c.value) << c.name;
    int v = -1;
    EXPECT_TRUE(ZtNameConstant(c.name, &v));
    EXPECT_EQ(v, c.value);
  }
  // A miss must leave the caller's variable alone, so one variable goes through all the failing
  // calls and is checked at the end. "200" is a value in the table but not a word, and "bol" shows
  // that a prefix is not enough.
  int untouched = 42;
  for (const char* unknown : {"bolder", "bol", "", "200"}) {
    EXPECT_EQ(ZtNameGetConstant(unknown), nullptr) << unknown;
    EXPECT_FALSE(ZtNameConstant(unknown, &untouched));
  }
  EXPECT_FALSE(ZtNameConstant(nullptr, &untouched));
  EXPECT_EQ(untouched, 42);
}

// The header's macros: one per base object, in the registry's order (so
// none is missing), and one per constant with the value and element the
// name table gives the word.
TEST(ZtName, HeaderMacrosAgreeWithTheRegistries) {
  const char* const objects[] = {
      ZT_FAMILY,  ZT_STYLE,  ZT_SLANT,    ZT_WEIGHT,   ZT_SIZE,       ZT_ASPECT,     ZT_PIXEL_SIZE, ZT_SPACING,
      ZT_FOUNDRY, ZT_ANTIALIAS, ZT_FILE,  ZT_INDEX,    ZT_RASTERIZER, ZT_OUTLINE,    ZT_SCALABLE,   ZT_RGBA,
      ZT_SCALE,   ZT_MINSPACE, ZT_CHAR_WIDTH, ZT_CHAR_HEIGHT, ZT_MATRIX, ZT_CHARSET, ZT_LANG,
  };
  // Adding an object to the registry means adding its macro here at the same position, since row i
  // of this list must resolve to entry first + i.
  const ZtObjectType* first = ZtNameGetObjectType(ZT_FAMILY);
  ASSERT_NE(first, nullptr);
  for (size_t i = 0; i < sizeof objects / sizeof objects[0]; i++)
    EXPECT_EQ(ZtNameGetObjectType(objects[i]), first + i) << objects[i];
  // The loop alone would not notice a macro missing from the end of the list; the count does.
  EXPECT_EQ(sizeof objects / sizeof objects[0], 23u);
  struct Case {
    int macro;
    const char* word;
    const char* object;
  };
  const Case cases[] = {
      {ZT_WEIGHT_LIGHT, "light", ZT_WEIGHT},   {ZT_WEIGHT_MEDIUM, "medium", ZT_WEIGHT},
      {ZT_WEIGHT_DEMIBOLD, "demibold", ZT_WEIGHT}, {ZT_WEIGHT_BOLD, "bold", ZT_WEIGHT},
      {ZT_WEIGHT_BLACK, "black", ZT_WEIGHT},   {ZT_SLANT_ROMAN, "roman", ZT_SLANT},
      {ZT_SLANT_ITALIC, "italic", ZT_SLANT},   {ZT_SLANT_OBLIQUE, "oblique", ZT_SLANT},
      {ZT_PROPORTIONAL, "proportional", ZT_SPACING}, {ZT_MONO, "mono", ZT_SPACING},
      {ZT_CHARCELL, "charcell", ZT_SPACING},   {ZT_RGBA_RGB, "rgb", ZT_RGBA},
      {ZT_RGBA_BGR, "bgr", ZT_RGBA},           {ZT_RGBA_VRGB, "vrgb", ZT_RGBA},
      {ZT_RGBA_VBGR, "vbgr", ZT_RGBA},
  };
  // The macro comes from the header and the value from the registry, so a number changed on one
  // side alone fails here. The object is checked too, because a bare word in a name is stored
  // under it.
  for (const Case& c : cases) {
    int v = -1;
    EXPECT_TRUE(ZtNameConstant(c.word, &v)) << c.word;
    EXPECT_EQ(v, c.macro) << c.word;
    const ZtConstant* k = ZtNameGetConstant(c.word);
    ASSERT_NE(k, nullptr) << c.word;
    EXPECT_STREQ(k->object, c.object) << c.word;
  }
}

TEST(ZtName, RegisteredTablesShadowUntilUnregistered) {
  // Lookups return the addresses of these very rows, so a table has to outlive its registration;
  // static storage sees to that. Each table holds one new name and one that hides a base entry.
  static const ZtObjectType types[] = {{"zxshade", ZtTypeDouble}, {"weight", ZtTypeString}};
  static const ZtConstant consts[] = {{"heavy", "weight", 250}, {"BOLD", "zxshade", 7}};
  // Remembered before the tables go in, to show later that the same base row comes back and not
  // merely an equal one.
  const ZtObjectType* base_weight = ZtNameGetObjectType("weight");

  ASSERT_TRUE(ZtNameRegisterObjectTypes(types, 2));
  ASSERT_TRUE(ZtNameRegisterConstants(consts, 2));
  EXPECT_EQ(ZtNameGetObjectType("zxshade"), &types[0]);
  EXPECT_EQ(ZtNameGetObjectType("weight"), &types[1]);  // newest first
  EXPECT_EQ(ZtNameGetConstant("bold"), &consts[1]);     // case ignored here too
  // The shadowing entry decides the type values are read as, and the name
  // they are stored under; a constant stores under its own object.
  PatternPtr p(ZtNameParse(":weight=bold:zxshade=1.5:heavy"));
  // With "weight" now a string, "bold" after the equals sign stays text. The bare word "heavy" is
  // a constant of value 250 for "weight", so it joins the same element as an integer, and the list
  // ends up with mixed types.
  EXPECT_EQ(Show(p.get()), "weight=s\"bold\",i250 zxshade=d1.5");
  // The element's name is the shadowing row's own string, compared by address.
  EXPECT_EQ(p->elements[0].object, types[1].object);
  // Each element is written once, by the newest entry of its name, in the
  // order of the newest table first.
  EXPECT_EQ(Unparsed(p.get()), ":zxshade=1.5:weight=bold,250");

  // A table is identified by its start and its length together. The right start with length 1
  // fails, and so does a start inside the table. Neither failure may remove anything, which the
  // next successful call relies on.
  EXPECT_FALSE(ZtNameUnregisterObjectTypes(types, 1));  // the count must match too
  EXPECT_FALSE(ZtNameUnregisterObjectTypes(types + 1, 1));
  EXPECT_TRUE(ZtNameUnregisterObjectTypes(types, 2));
  EXPECT_FALSE(ZtNameUnregisterObjectTypes(types, 2));
  EXPECT_TRUE(ZtNameUnregisterConstants(consts, 2));
  EXPECT_FALSE(ZtNameUnregisterConstants(consts, 2));
  // With both tables gone, the hidden base entries answer again and the new names are unknown.
  // Later tests depend on this clean-up, as the registries are shared by the whole process.
  EXPECT_EQ(ZtNameGetObjectType("weight"), base_weight);
  EXPECT_EQ(ZtNameGetObjectType("zxshade"), nullptr);
  EXPECT_EQ(ZtNameGetConstant("heavy"), nullptr);
  EXPECT_EQ(ZtNameGetConstant("bold")->value, 200);
  // Elements of a table no longer registered are not written.
  EXPECT_EQ(Unparsed(p.get()), ":weight=bold,250");
}

TEST(ZtName, SameTableTwiceUnregistersNewestFirst) {
  static const ZtObjectType types[] = {{"zxtwice", ZtTypeInteger}};
  ASSERT_TRUE(ZtNameRegisterObjectTypes(types, 1));
  // Registering the same table again adds a second registration instead of replacing the first, so
  // it takes two calls to unregister it. In between, the name is still found, at the same row.
  ASSERT_TRUE(ZtNameRegisterObjectTypes(types, 1));
  PatternPtr p(ZtNameParse(":zxtwice=3"));
  EXPECT_EQ(Unparsed(p.get()), ":zxtwice=3");  // not written twice
  EXPECT_TRUE(ZtNameUnregisterObjectTypes(types, 1));
  EXPECT_EQ(ZtNameGetObjectType("zxtwice"), &types[0]);
  EXPECT_TRUE(ZtNameUnregisterObjectTypes(types, 1));
  EXPECT_EQ(ZtNameGetObjectType("zxtwice"), nullptr);
}

TEST(ZtName, EntriesWithoutNamesAreSkipped) {
  // A row can lack its object name or, for a constant, either the word or the object. The complete
  // row that follows an incomplete one must still be found, so a null may not be taken for the end
  // of the table.
  static const ZtObjectType types[] = {{nullptr, ZtTypeInteger}, {"zxnamed", ZtTypeInteger}};
  static const ZtConstant consts[] = {{nullptr, "weight", 1}, {"zxword", nullptr, 2}};
  ASSERT_TRUE(ZtNameRegisterObjectTypes(types, 2));
  ASSERT_TRUE(ZtNameRegisterConstants(consts, 2));
  EXPECT_EQ(ZtNameGetObjectType("zxnamed"), &types[1]);
  // The word is there but has no object to be stored under, so the lookup misses, and in the name
  // below it adds no element.
  EXPECT_EQ(ZtNameGetConstant("zxword"), nullptr);
  EXPECT_EQ(Parsed(":zxnamed=4:zxword"), "zxnamed=i4");
  EXPECT_TRUE(ZtNameUnregisterObjectTypes(types, 2));
  EXPECT_TRUE(ZtNameUnregisterConstants(consts, 2));
}

TEST(ZtName, BaseTableCanBeUnregisteredAndRegisteredAgain) {
  // In a child: the registry of this process stays as it was.
  int status = -1;
  std::string out = zx::test::CaptureChild(
      [] {
        // The address of the base table is taken from a lookup while it is still registered,
        // because the same address and count are needed to unregister it and to put it back. Each
        // return value names the step that failed.
        const ZtObjectType* base = ZtNameGetObjectType("family");
        // Constants live in a registry of their own. With the object types gone, "weight=3" is
        // dropped as unknown, but the bare word "bold" still stores 200 under "weight", and the
        // family is read by its position.
        if (!ZtNameUnregisterObjectTypes(base, 23)) return 1;
        // Families and sizes need no registry; unknown objects are dropped.
        if (ZtNameGetObjectType("family") ||
            Parsed("Sans:weight=3:bold") != "family=s\"Sans\" weight=i200")
          return 2;
        if (!ZtNameRegisterObjectTypes(base, 23)) return 3;
        // "lang" is the last of the 23 rows, so finding it at its old address shows that the whole
        // table is back.
        if (ZtNameGetObjectType("lang") != base + 22) return 4;
        return Parsed("Sans-9") == "family=s\"Sans\" size=d9" ? 0 : 5;
      },
      &status);
  EXPECT_EQ(status, 0) << out;
}

TEST(ZtName, RegistrationFailsCleanlyWhenMemoryRunsOut) {
  static const ZtObjectType types[] = {{"zxnomem", ZtTypeInteger}};
  static const ZtConstant consts[] = {{"zxnomem", "weight", 1}};
  // The first function is the operation, made to fail at one allocation after another until it
  // succeeds; the second runs after each failure and checks that nothing was left registered. A
  // result of 1 means that a registration needs a single allocation.
  EXPECT_EQ(SweepAllocationFailures([] { return ZtNameRegisterObjectTypes(types, 1) != 0; },
                                    [] { EXPECT_EQ(ZtNameGetObjectType("zxnomem"), nullptr); }),
            1);
  EXPECT_EQ(SweepAllocationFailures([] { return ZtNameRegisterConstants(consts, 1) != 0; },
                                    [] { EXPECT_EQ(ZtNameGetConstant("zxnomem"), nullptr); }),
            1);
  // Each sweep ends with a run that succeeds, so both tables are registered now and have to be
  // taken out for the tests that follow.
  EXPECT_TRUE(ZtNameUnregisterObjectTypes(types, 1));
  EXPECT_TRUE(ZtNameUnregisterConstants(consts, 1));
}

// ---- Value readers ----------------------------------------------------

TEST(ZtName, BoolWords) {
  struct Case {
    const char* text;
    int result;  // -1: not recognised
  };
  // In these rows the first character settles the answer, whatever follows it, so "0x" is false.
  // The exception is "o", which needs an "n" or "f" after it: "o" and "ox" are not recognised.
  // Leading spaces are not skipped, and the last row starts with a byte outside ASCII.
  const Case cases[] = {
      {"t", 1},  {"True", 1}, {"y", 1},     {"Y", 1},    {"yes", 1},  {"1", 1},    {"on", 1},
      {"ON", 1}, {"oN", 1},   {"f", 0},     {"False", 0}, {"No", 0},  {"n", 0},    {"0", 0},
      {"0x", 0}, {"off", 0},  {"OFF", 0},   {"maybe", -1}, {"o", -1}, {"ox", -1},  {"", -1},
      {"2", -1}, {" t", -1},  {"\xd4", -1},
  };
  for (const Case& c : cases) {
    // 7 is neither true nor false, so an unrecognised word that still writes a result is caught: b
    // must keep its 7 while the call returns false.
    ZtBool b = 7;
    EXPECT_EQ(ZtNameBool(c.text, &b), c.result >= 0) << c.text;
    EXPECT_EQ(b, c.result >= 0 ? c.result : 7) << c.text;
  }
  ZtBool b = 7;
  EXPECT_FALSE(ZtNameBool(nullptr, &b));
}

TEST(ZtName, ConvertEachType) {
  struct Case {
    ZtType type;
    const char* text;
    const char* shown;
  };
  // An integer can be given as a known word or as digits, with trailing text ignored: "-7x" is -7.
  // A word that is neither gives 0. "heavy" is such a word because the test that registers it as
  // 250 also unregisters it.
  const Case cases[] = {
      {ZtTypeInteger, "12", "i12"},
      {ZtTypeInteger, "-7x", "i-7"},
      {ZtTypeInteger, "bold", "i200"},
      {ZtTypeInteger, "Italic", "i100"},  // constants of any object
      {ZtTypeInteger, "heavy", "i0"},
      {ZtTypeInteger, "99999999999", "i2147483647"},  // clamped, not undefined
      {ZtTypeInteger, "-99999999999", "i-2147483648"},
      {ZtTypeDouble, "12.5", "d12.5"},
      {ZtTypeDouble, "1e3pt", "d1000"},
      {ZtTypeDouble, "x", "d0"},
      {ZtTypeString, "Deja Vu", "s\"Deja Vu\""},
      {ZtTypeBool, "yes", "true"},
      {ZtTypeBool, "maybe", "false"},
      {ZtTypeMatrix, "1 0.2 0 1", "m(1 0.2 0 1)"},
      {ZtTypeMatrix, "2", "m(2 0 0 1)"},  // missing coefficients: identity's
      {ZtTypeMatrix, "junk", "m(1 0 0 1)"},
      {ZtTypeVoid, "x", "void"},
      {ZtTypeFTFace, "x", "void"},
      {static_cast<ZtType>(99), "x", "void"},
  };
  for (const Case& c : cases) {
    // The nines show that missing coefficients are written and not just left over: "2" must give 2
    // 0 0 1, with the last three taken from the identity matrix.
    ZtMatrix scratch = {9, 9, 9, 9};
    ZtValue v = ZtNameConvert(c.type, c.text, &scratch);
    EXPECT_EQ(Show(v), c.shown) << c.text;
    if (c.type == ZtTypeString) {
      // The value points at the input text itself, so it is valid no longer than that text.
      // Comparing the addresses shows that no copy was made.
      EXPECT_EQ(v.u.string, c.text);  // borrowed
    }
    if (c.type == ZtTypeMatrix) {
      EXPECT_EQ(v.u.matrix, &scratch);  // in the scratch
    }
  }
}

TEST(ZtName, ConvertCharSetText) {
  CharSetPtr cs = CharSetOfRanges({{0x41, 0x41}});
  // The scratch matrix may be null here because the type asked for is not a matrix.
  ZtValue v = ZtNameConvert(ZtTypeCharSet, "   !!!!$     ", nullptr);
  ASSERT_EQ(v.type, ZtTypeCharSet);
  ASSERT_NE(v.u.charset, nullptr);
  EXPECT_TRUE(ZtCharSetEqual(v.u.charset, cs.get()));
  // A converted charset is a shared constant one. The test does not destroy it, and the assignment
  // below simply overwrites the pointer.
  EXPECT_TRUE(v.u.charset->constant);
  // The type stays charset even when the text cannot be read, so a caller has to look at the
  // pointer as well as the type.
  v = ZtNameConvert(ZtTypeCharSet, "!!!!$,", nullptr);
  EXPECT_EQ(v.type, ZtTypeCharSet);
  EXPECT_EQ(v.u.charset, nullptr);  // malformed: a null charset
}

TEST(ZtName, FindNextTokens) {
  struct Case {
    const char* text;
    const char* delimiters;
    const char* token;
    char last;
    const char* rest;
  };
  // A token ends at the first delimiter from the caller's list, so "-" splits "Sans-12" but not
  // "a-b,c", where it is not listed. After a backslash a character is taken as it stands. The rest
  // begins just past the delimiter, or is empty at the end of the text, where the delimiter is
  // reported as '\0'.
  const Case cases[] = {
      {"Sans-12", "-,:", "Sans", '-', "12"},
      {"Sans", "-,:", "Sans", '\0', ""},
      {"", "-,:", "", '\0', ""},
      {",x", "-,:", "", ',', "x"},
      {"Foo\\-Bar:x", "-,:", "Foo-Bar", ':', "x"},
      {"a\\\\b", "-,:", "a\\b", '\0', ""},
      {"ab\\", "-,:", "ab", '\0', ""},  // a trailing backslash is dropped
      {"\\", "-,:", "", '\0', ""},
      {"weight_bold", "=_:", "weight", '_', "bold"},
      {"a-b,c", ":,", "a-b", ',', "c"},
  };
  for (const Case& c : cases) {
    // Unescaping can shorten the token but not lengthen it, so the length of the text plus its
    // terminator is room enough. The Z filling is no delimiter and no terminator, so a missing
    // write shows.
    std::vector<char> save(std::strlen(c.text) + 1, 'Z');
    char last = 'Z';
    const char* rest = ZtNameFindNext(c.text, c.delimiters, save.data(), &last);
    EXPECT_STREQ(save.data(), c.token) << c.text;
    EXPECT_EQ(last, c.last) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
}

// ---- Parsing ----------------------------------------------------------

TEST(ZtName, ParseCases) {
  struct Case {
    const char* name;
    const char* shown;
  };
  // Families run up to the first "-", sizes from there to the first ":", and properties follow. In
  // the first case "bold" is a bare word and lands under weight as 200, while "italic" is
  // converted for the object written before it. The elements come out sorted by name, so the
  // expected text starts with antialias, but values keep the order in which they were given. Given
  // an explicit object, a word from another one still counts: "weight=italic" is 100.
  const Case cases[] = {
      {"Times,Serif-10,12:bold:slant=italic:antialias=off",
       "antialias=false family=s\"Times\",s\"Serif\" size=d10,d12 slant=i100 weight=i200"},
      {":pixelsize=13", "pixelsize=d13"},
      {"Foo\\-Bar", "family=s\"Foo-Bar\""},
      {"Sans:matrix=1 0.2 0 1", "family=s\"Sans\" matrix=m(1 0.2 0 1)"},
      {"Sans:nosuchobject=3,4:nosuchword", "family=s\"Sans\""},
      {"Serif-12-14", "family=s\"Serif\" size=d12"},  // a second "-" ends the name
      {"Sans-12pt,big,,9", "family=s\"Sans\" size=d12,d9"},
      {"", ""},
      {",,Sans,", "family=s\"Sans\""},
      {"-12", "size=d12"},
      {"-\\-2,1e\\-05", "size=d-2,d1.0000000000000001e-05"},
      {"::bold::", "weight=i200"},
      {"Sans:weight_bold:style=Semi-Bold,", "family=s\"Sans\" style=s\"Semi-Bold\" weight=i200"},
      {":family=A,B:family=C", "family=s\"A\",s\"B\",s\"C\""},
      // Lists that take turns keep each one's order.
      {"A-1:family=B:size=2,3:family=C:bold:size=4:light", "family=s\"A\",s\"B\",s\"C\" size=d1,d2,d3,d4 weight=i200,i0"},
      {"A:weight=italic:slant=7x", "family=s\"A\" slant=i7 weight=i100"},
      {":size=abc:index=", "size=d0"},  // empty values are skipped
      {":lang=en\\,GB,de\\:x", "lang=s\"en,GB\",s\"de:x\""},
      {":antialias=maybe:outline=Y:scalable=1", "antialias=false outline=true scalable=true"},
      {"Sans:rgba=vbgr:spacing=charcell", "family=s\"Sans\" rgba=i4 spacing=i110"},
      {"trailing\\", "family=s\"trailing\""},
      {":file=/a\\:b/c.ttf:index=2", "file=s\"/a:b/c.ttf\" index=i2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.name), c.shown) << c.name;
  // A null name gives no pattern at all, while the empty name above gives a pattern without
  // elements.
  EXPECT_EQ(ZtNameParse(nullptr), nullptr);
}

TEST(ZtName, ParseCharSets) {
  CharSetPtr a = CharSetOfRanges({{0x41, 0x41}});
  const std::string text = CharSetText(a.get());
  // The spaces belong to the text form and have to survive on both sides of the round trip.
  EXPECT_EQ(text, "   !!!!$     ");
  // The character 0x41 is 65 = 2 * 32 + 1, so bit 1 of the third 32-bit word is set and the dump
  // shows a 2 there. The word after the charset is still read, so its text ends at the colon.
  EXPECT_EQ(Parsed((":charset=" + text + ":bold").c_str()),
            "charset=cs{num 1 [0000 0 0 2 0 0 0 0 0]} weight=i200");
  // The empty text is the empty set; malformed text a null charset.
  EXPECT_EQ(Parsed(":charset=:bold"), "charset=cs{num 0} weight=i200");
  // An unreadable charset does not fail the whole name: the element stays, with a null charset,
  // and "bold" after it is still parsed.
  EXPECT_EQ(Parsed(":charset=!!!!:bold"), "charset=cs(null) weight=i200");
  // Parsed sets are the shared constant ones, which the pattern does not
  // release; the same text gives the same set.
  PatternPtr p(ZtNameParse((":charset=" + text).c_str()));
  PatternPtr q(ZtNameParse((":charset=" + text).c_str()));
  ZtCharSet *pc = nullptr, *qc = nullptr;
  ASSERT_EQ(ZtPatternGetCharSet(p.get(), "charset", 0, &pc), ZtResultMatch);
  ASSERT_EQ(ZtPatternGetCharSet(q.get(), "charset", 0, &qc), ZtResultMatch);
  // The addresses are compared, not the contents: two separate parses must hand out one and the
  // same set.
  EXPECT_EQ(pc, qc);
  EXPECT_TRUE(pc->constant);
}

// ---- Unparsing --------------------------------------------------------

TEST(ZtName, UnparseExactText) {
  // The second matrix holds a value without an exact decimal form, to test that enough digits are
  // written for it to read back unchanged.
  static const ZtMatrix oblique = {1, 0.2, 0, 1};
  static const ZtMatrix third = {1.0 / 3, 0, 0, 1};
  static char face_stand_in;
  FT_Face face = reinterpret_cast<FT_Face>(&face_stand_in);  // never dereferenced
  struct Case {
    ZtPattern* pattern;
    const char* text;
  };
  // What is escaped depends on the place. In families and sizes it is "-", "," and ":", so
  // "Foo-Bar" needs a backslash and "e_f" does not. In properties "=" and "_" take the place of
  // "-", so "Semi-Bold" stays as it is while "_x=y" is escaped. The backslash itself is doubled in
  // both. A face among the families writes nothing but keeps its place in the list, which explains
  // the two commas in "A,,B".
  const Case cases[] = {
      {ZtPatternBuild(nullptr, "family", ZtTypeString, "Sans", "size", ZtTypeDouble, 12.0, "weight",
                      ZtTypeInteger, 200, "file", ZtTypeString, "/x/y.ttf", nullptr),
       "Sans-12:weight=200"},
      {ZtPatternBuild(nullptr, "family", ZtTypeString, "Foo-Bar", nullptr), "Foo\\-Bar"},
      {ZtPatternBuild(nullptr, "family", ZtTypeString, "a,b:c\\d=e_f", "family", ZtTypeString, "g",
                      nullptr),
       "a\\,b\\:c\\\\d=e_f,g"},
      {ZtPatternBuild(nullptr, "style", ZtTypeString, "Semi-Bold_x=y:z,w\\", nullptr),
       ":style=Semi-Bold\\_x\\=y\\:z\\,w\\\\"},
      {ZtPatternBuild(nullptr, "size", ZtTypeDouble, 10.5, "size", ZtTypeDouble, 12.0, nullptr),
       "-10.5,12"},
      // A "-" inside a size is escaped, or it would end the sizes.
      {ZtPatternBuild(nullptr, "size", ZtTypeDouble, -2.0, "size", ZtTypeDouble, 1e-05, "aspect",
                      ZtTypeDouble, -1e-05, nullptr),
       "-\\-2,1e\\-05:aspect=-1e-05"},
      // Properties in the order of the object-type table, not of the pattern.
      {ZtPatternBuild(nullptr, "lang", ZtTypeString, "en", "matrix", ZtTypeMatrix, &oblique,
                      "antialias", ZtTypeBool, ZtFalse, "outline", ZtTypeBool, ZtTrue, "slant",
                      ZtTypeInteger, 100, "pixelsize", ZtTypeDouble, 13.0, "family", ZtTypeString,
                      "Mono", nullptr),
       "Mono:slant=100:pixelsize=13:antialias=False:outline=True:matrix=1 0.2 0 1:lang=en"},
      // Doubles keep every digit that %g would lose.
      {ZtPatternBuild(nullptr, "pixelsize", ZtTypeDouble, 40.0 / 3, "matrix", ZtTypeMatrix, &third,
                      nullptr),
       ":pixelsize=13.333333333333334:matrix=0.3333333333333333 0 0 1"},
      // Unregistered elements, faces and "file" are not written.
      {ZtPatternBuild(nullptr, "source", ZtTypeString, "FreeType", "zxface", ZtTypeFTFace, face,
                      "file", ZtTypeString, "/f", nullptr),
       ""},
      {ZtPatternBuild(nullptr, "family", ZtTypeString, "A", "family", ZtTypeFTFace, face, "family",
                      ZtTypeString, "B", nullptr),
       "A,,B"},
      {ZtPatternBuild(nullptr, "weight", ZtTypeString, "bold", "size", ZtTypeString, "1-2",
                      nullptr),
       "-1\\-2:weight=bold"},
      {ZtPatternCreate(), ""},
  };
  for (const Case& c : cases) {
    // Building the patterns needs memory, so each one is checked before use. The loop also owns
    // them and destroys each after its comparison.
    ASSERT_NE(c.pattern, nullptr) << c.text;
    EXPECT_EQ(Unparsed(c.pattern), c.text);
    ZtPatternDestroy(c.pattern);
  }
}

TEST(ZtName, UnparseCharSetUnescaped) {
  CharSetPtr a = CharSetOfRanges({{0x41, 0x41}});
  PatternPtr p(ZtPatternBuild(nullptr, "charset", ZtTypeCharSet, a.get(), "lang", ZtTypeString,
                              "x", nullptr));
  // The charset text goes in just as CharSetText gives it, spaces included. The colon after the
  // last space is the separator of the next property and not part of the set.
  EXPECT_EQ(Unparsed(p.get()), ":charset=   !!!!$     :lang=x");
  // A null charset (what malformed text reads as) writes the empty text.
  ASSERT_TRUE(ZtPatternDel(p.get(), "charset"));
  ASSERT_TRUE(ZtPatternAddCharSet(p.get(), "charset", nullptr));
  EXPECT_EQ(Unparsed(p.get()), ":charset=:lang=x");
}

TEST(ZtName, UnparseFailsOnUnknownValueTypeAndNull) {
  PatternPtr p(ZtPatternBuild(nullptr, "family", ZtTypeString, "Sans", "weight", ZtTypeInteger,
                              200, nullptr));
  // Changes the type tag in place and leaves the stored number untouched. The family has been
  // written by the time the bad value is reached, yet the caller gets null and no partial name.
  ZtPatternFindElt(p.get(), "weight")->values->value.type = static_cast<ZtType>(8);
  EXPECT_EQ(ZtNameUnparse(p.get()), nullptr);
  // Putting the tag back makes the element valid again, and the next check shows that the failed
  // call did not damage the pattern.
  ZtPatternFindElt(p.get(), "weight")->values->value.type = ZtTypeInteger;
  EXPECT_EQ(Unparsed(p.get()), "Sans:weight=200");
  EXPECT_EQ(ZtNameUnparse(nullptr), nullptr);
}

// ---- Round trips of the fixture fonts ---------------------------------

// Every font of the fixture set, described by hand as a font query and a
// font list would describe it.  The unparsed text must be exactly `text`
// ("$CS" standing for the charset's own text form), and parsing it must
// give the pattern back, without "file": cache records store the file name
// in a field of their own and add it again when they read a name.
struct FontCase {
  const char* label;
  std::string file;
  // A plain function pointer, so the lambdas in the table cannot capture anything: what they need
  // comes in through the arguments or has static storage. It extends p and must return that same
  // pointer. cs may be null, for fonts whose coverage is unknown.
  ZtPattern* (*describe)(ZtPattern* p, ZtCharSet* cs);
  std::vector<std::pair<uint32_t, uint32_t>> coverage;  // empty: charset unknown
  // Coverage is an empty list both for a font that covers nothing and for one whose coverage is
  // unknown. This flag tells them apart: true gives the pattern an empty charset element, false
  // gives it none.
  bool empty_charset;
  const char* text;
};

std::string Fixture(const char* name) { return zx::test::FixtureDir() + "/fonts/" + name; }

// Returns the pattern it was given, extended, so that a description can pass the call directly as
// the first argument of its own ZtPatternBuild.
ZtPattern* AddScalable(ZtPattern* p) {
  return ZtPatternBuild(p, "outline", ZtTypeBool, ZtTrue, "scalable", ZtTypeBool, ZtTrue, nullptr);
}
// Differs from AddScalable by one more element: antialias is set to false as well, so a bitmap
// description must not add it again.
ZtPattern* AddBitmap(ZtPattern* p) {
  return ZtPatternBuild(p, "outline", ZtTypeBool, ZtFalse, "scalable", ZtTypeBool, ZtFalse,
                        "antialias", ZtTypeBool, ZtFalse, nullptr);
}

const ZtMatrix kOblique = {1, 0.2, 0, 1};
// The sine of M_PI / 6 comes out just below one half, as 0.49999999999999994. The expected name of
// the rotated font spells out all those digits, so rounding them while writing would show.
const ZtMatrix kRotate30 = {std::cos(M_PI / 6), -std::sin(M_PI / 6), std::sin(M_PI / 6),
                            std::cos(M_PI / 6)};

const std::vector<FontCase>& FontCases() {
  // The list is built on the first call and kept, so the references handed out stay valid for the
  // rest of the run.
  static const std::vector<FontCase> cases = {
      {"DejaVu Sans", zx::test::kDejaVuSans,
       [](ZtPattern* p, ZtCharSet* cs) {
         // Elements are added in an order unlike that of the name: outline and scalable come first
         // here but near the end of the text. The four languages are added in separate entries and
         // have to stay in that order within one list.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "DejaVu Sans", "style",
                               ZtTypeString, "Book", "slant", ZtTypeInteger, 0, "weight",
                               ZtTypeInteger, 100, "foundry", ZtTypeString, "unknown", "index",
                               ZtTypeInteger, 0, "antialias", ZtTypeBool, ZtTrue, "charset",
                               ZtTypeCharSet, cs, "lang", ZtTypeString, "latin1", "lang",
                               ZtTypeString, "latin2easterneurope", "lang", ZtTypeString,
                               "cyrillic", "lang", ZtTypeString, "greek", nullptr);
       },
       {{0x20, 0x7E}, {0xA0, 0x17F}, {0x391, 0x3A1}, {0x3A3, 0x3C9}, {0x400, 0x45F}, {0x20AC, 0x20AC},
        {0xFB01, 0xFB02}},
       false,
       "DejaVu Sans:style=Book:slant=0:weight=100:foundry=unknown:antialias=True:index=0:"
       "outline=True:scalable=True:charset=$CS:lang=latin1,latin2easterneurope,cyrillic,greek"},
      {"DejaVu Serif, synthetic oblique", zx::test::kDejaVuSerif,
       [](ZtPattern* p, ZtCharSet* cs) {
         // The size is added after the matrix and charset but is written directly behind the
         // family, as "-12". The pixel size has no such place and appears as an ordinary property.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "DejaVu Serif", "style",
                               ZtTypeString, "Book", "slant", ZtTypeInteger, 110, "weight",
                               ZtTypeInteger, 100, "index", ZtTypeInteger, 0, "matrix",
                               ZtTypeMatrix, &kOblique, "charset", ZtTypeCharSet, cs, "size",
                               ZtTypeDouble, 12.0, "pixelsize", ZtTypeDouble, 16.5, "rgba",
                               ZtTypeInteger, 1, "minspace", ZtTypeBool, ZtFalse, nullptr);
       },
       {{0x20, 0x7E}, {0xA0, 0xFF}},
       false,
       "DejaVu Serif-12:style=Book:slant=110:weight=100:pixelsize=16.5:index=0:outline=True:"
       "scalable=True:rgba=1:minspace=False:matrix=1 0.2 0 1:charset=$CS"},
      {"DejaVu Sans Mono, rotated", zx::test::kDejaVuSansMono,
       [](ZtPattern* p, ZtCharSet* cs) {
         // Two families share one list, "DejaVu Sans Mono,Monospace", and the whole number 1.0 is
         // written as "scale=1" without a decimal point. It still reads back as a double, because
         // the registry gives "scale" that type.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "DejaVu Sans Mono",
                               "family", ZtTypeString, "Monospace", "style", ZtTypeString, "Book",
                               "spacing", ZtTypeInteger, 100, "weight", ZtTypeInteger, 100,
                               "index", ZtTypeInteger, 0, "charwidth", ZtTypeInteger, 602,
                               "matrix", ZtTypeMatrix, &kRotate30, "charset", ZtTypeCharSet, cs,
                               "rasterizer", ZtTypeString, "FreeType", "aspect", ZtTypeDouble, 1.25,
                               "scale", ZtTypeDouble, 1.0, nullptr);
       },
       {{0x20, 0x7E}, {0x2500, 0x257F}},
       false,
       "DejaVu Sans Mono,Monospace:style=Book:weight=100:aspect=1.25:spacing=100:index=0:"
       "rasterizer=FreeType:outline=True:scalable=True:scale=1:charwidth=602:"
       "matrix=0.8660254037844387 -0.49999999999999994 0.49999999999999994 0.8660254037844387:"
       "charset=$CS"},
      {"misc-fixed 6x13 PCF", zx::test::kPcf6x13,
       [](ZtPattern* p, ZtCharSet* cs) {
         // The languages and character sizes are those of a bitmap description. Both range ends
         // meet the gap from 0x7F to 0x9F, which has to survive in the charset text.
         return ZtPatternBuild(AddBitmap(p), "family", ZtTypeString, "Fixed", "style", ZtTypeString,
                               "SemiCondensed", "foundry", ZtTypeString, "Misc", "spacing",
                               ZtTypeInteger, 110, "weight", ZtTypeInteger, 100, "slant",
                               ZtTypeInteger, 0, "index", ZtTypeInteger, 0, "pixelsize",
                               ZtTypeDouble, 13.0, "charwidth", ZtTypeInteger, 6, "charheight",
                               ZtTypeInteger, 13, "charset", ZtTypeCharSet, cs, "lang",
                               ZtTypeString, "latin1", nullptr);
       },
       {{0x20, 0x7E}, {0xA0, 0xFF}},
       false,
       "Fixed:style=SemiCondensed:slant=0:weight=100:pixelsize=13:spacing=110:foundry=Misc:"
       "antialias=False:index=0:outline=False:scalable=False:charwidth=6:charheight=13:"
       "charset=$CS:lang=latin1"},
      {"TeX Gyre Heros Bold Italic (Type 1)",
       std::string(zx::test::kTexGyreType1Dir) + "/qhvbi.pfb",
       [](ZtPattern* p, ZtCharSet*) {
         // The charset argument stays unnamed because it is null: with no coverage and the flag
         // false, the test makes no set, and the expected name has no charset property.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "TeX Gyre Heros", "style",
                               ZtTypeString, "Bold Italic", "slant", ZtTypeInteger, 100, "weight",
                               ZtTypeInteger, 200, "foundry", ZtTypeString, "GUST", "index",
                               ZtTypeInteger, 0, "antialias", ZtTypeBool, ZtTrue, nullptr);
       },
       {},
       false,
       "TeX Gyre Heros:style=Bold Italic:slant=100:weight=200:foundry=GUST:antialias=True:"
       "index=0:outline=True:scalable=True"},
      {"zx-apple-roman", Fixture("zx-apple-roman.ttf"),
       [](ZtPattern* p, ZtCharSet* cs) {
         // Most of these ranges hold one character each, spread widely apart, so the charset text
         // has to carry several separate parts.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "ZX Apple Roman", "style",
                               ZtTypeString, "Regular", "slant", ZtTypeInteger, 0, "weight",
                               ZtTypeInteger, 100, "index", ZtTypeInteger, 0, "charset",
                               ZtTypeCharSet, cs, nullptr);
       },
       {{0x20, 0x20}, {0x41, 0x41}, {0xC4, 0xC4}, {0x2022, 0x2022}, {0x20AC, 0x20AC},
        {0xF8FF, 0xF8FF}},
       false,
       "ZX Apple Roman:style=Regular:slant=0:weight=100:index=0:outline=True:scalable=True:"
       "charset=$CS"},
      {"zx-symbol", Fixture("zx-symbol.ttf"),
       [](ZtPattern* p, ZtCharSet* cs) {
         // Style and slant are simply not set. Elements that are missing leave no trace in the
         // name and must not come back from the parse with a default.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "ZX Symbol", "weight",
                               ZtTypeInteger, 100, "index", ZtTypeInteger, 0, "charset",
                               ZtTypeCharSet, cs, "lang", ZtTypeString, "symbol", nullptr);
       },
       {{0x20, 0x20}, {0x391, 0x391}, {0x394, 0x394}, {0x3B1, 0x3B1}, {0x2206, 0x2206},
        {0x2211, 0x2211}, {0x221A, 0x221A}, {0xF8E5, 0xF8E5}},
       false,
       "ZX Symbol:weight=100:index=0:outline=True:scalable=True:charset=$CS:lang=symbol"},
      {"zx-blanks", Fixture("zx-blanks.ttf"),
       [](ZtPattern* p, ZtCharSet* cs) {
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "ZX Blanks", "index",
                               ZtTypeInteger, 0, "charset", ZtTypeCharSet, cs, nullptr);
       },
       {{0x20, 0x20}, {0x41, 0x42}, {0xA0, 0xA0}},
       false,
       "ZX Blanks:index=0:outline=True:scalable=True:charset=$CS"},
      {"zx-two-maps", Fixture("zx-two-maps.ttf"),
       [](ZtPattern* p, ZtCharSet* cs) {
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "ZX Two Maps", "index",
                               ZtTypeInteger, 0, "charset", ZtTypeCharSet, cs, nullptr);
       },
       {{0x41, 0x42}, {0x20AC, 0x20AC}},
       false,
       "ZX Two Maps:index=0:outline=True:scalable=True:charset=$CS"},
      {"zx-code-pages", Fixture("zx-code-pages.ttf"),
       [](ZtPattern* p, ZtCharSet*) {
         // The first call adds the single-valued elements and the loop appends the languages, so p
         // has to carry the result from one call to the next.
         p = ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "ZX Code Pages", "style",
                            ZtTypeString, "Semibold Condensed", "slant", ZtTypeInteger, 0,
                            "weight", ZtTypeInteger, 100, "index", ZtTypeInteger, 0, nullptr);
         // One call for each language gives one list in this order. The check for null matters,
         // since ZtPatternBuild starts a new pattern when it is given none: an earlier failure
         // would then be hidden behind a pattern holding just the later languages.
         for (const char* lang : {"latin1", "cyrillic", "japanese", "simplifiedchinese",
                                  "koreanwansung", "us"})
           p = p ? ZtPatternBuild(p, "lang", ZtTypeString, lang, nullptr) : p;
         return p;
       },
       {},
       false,
       "ZX Code Pages:style=Semibold Condensed:slant=0:weight=100:index=0:outline=True:"
       "scalable=True:lang=latin1,cyrillic,japanese,simplifiedchinese,koreanwansung,us"},
      {"zx-mono", Fixture("zx-mono.ttf"),
       [](ZtPattern* p, ZtCharSet*) {
         // The name lists rgba after scalable, though spacing and index were added along with it:
         // once more the registry decides the order.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "ZX Mono", "spacing",
                               ZtTypeInteger, 100, "index", ZtTypeInteger, 0, "rgba", ZtTypeInteger,
                               4, nullptr);
       },
       {},
       false,
       "ZX Mono:spacing=100:index=0:outline=True:scalable=True:rgba=4"},
      {"zx-no-family: named after its file", Fixture("zx-no-family.ttf"),
       [](ZtPattern* p, ZtCharSet*) {
         // The family contains two hyphens, which have to be escaped. Written plainly, the first
         // one would end the family list, and the name would read back as the family "zx" followed
         // by text taken for sizes.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "zx-no-family.ttf", "style",
                               ZtTypeString, "Book", "index", ZtTypeInteger, 0, nullptr);
       },
       {},
       false,
       "zx\\-no\\-family.ttf:style=Book:index=0:outline=True:scalable=True"},
      {"zx-collection face 1", Fixture("zx-collection.ttc"),
       [](ZtPattern* p, ZtCharSet*) {
         // This case and the next use one file and one family. The file is not part of the name,
         // so the index, 1 or 2, is what records which face is meant.
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "ZX Collection", "style",
                               ZtTypeString, "Bold", "weight", ZtTypeInteger, 200, "slant",
                               ZtTypeInteger, 0, "index", ZtTypeInteger, 1, nullptr);
       },
       {},
       false,
       "ZX Collection:style=Bold:slant=0:weight=200:index=1:outline=True:scalable=True"},
      {"zx-collection face 2", Fixture("zx-collection.ttc"),
       [](ZtPattern* p, ZtCharSet*) {
         return ZtPatternBuild(AddScalable(p), "family", ZtTypeString, "ZX Collection", "style",
                               ZtTypeString, "Bold Italic", "weight", ZtTypeInteger, 200, "slant",
                               ZtTypeInteger, 100, "index", ZtTypeInteger, 2, nullptr);
       },
       {},
       false,
       "ZX Collection:style=Bold Italic:slant=100:weight=200:index=2:outline=True:scalable=True"},
      {"zx-bitmap-strikes", Fixture("zx-bitmap-strikes.otb"),
       [](ZtPattern* p, ZtCharSet* cs) {
         // Adding the same object twice makes a list of two values, written as "pixelsize=10,12"
         // and not as two properties.
         return ZtPatternBuild(AddBitmap(p), "family", ZtTypeString, "ZX Bitmap Strikes", "index",
                               ZtTypeInteger, 0, "pixelsize", ZtTypeDouble, 10.0, "pixelsize",
                               ZtTypeDouble, 12.0, "charset", ZtTypeCharSet, cs, nullptr);
       },
       {{0x20, 0x20}, {0x41, 0x42}},
       false,
       "ZX Bitmap Strikes:pixelsize=10,12:antialias=False:index=0:outline=False:scalable=False:"
       "charset=$CS"},
      {"zx-bitmap BDF", Fixture("zx-bitmap.bdf"),
       [](ZtPattern* p, ZtCharSet* cs) {
         // Here the pixel size is a single value, added as a double and written as "10" without a
         // decimal point.
         return ZtPatternBuild(AddBitmap(p), "family", ZtTypeString, "ZX Bitmap", "spacing",
                               ZtTypeInteger, 110, "index", ZtTypeInteger, 0, "pixelsize",
                               ZtTypeDouble, 10.0, "charset", ZtTypeCharSet, cs, nullptr);
       },
       {{0x20, 0x20}, {0x41, 0x42}},
       false,
       "ZX Bitmap:pixelsize=10:spacing=110:antialias=False:index=0:outline=False:"
       "scalable=False:charset=$CS"},
      // Fonts that cover nothing keep their (empty) charset element.
      {"zx-empty BDF", Fixture("zx-empty.bdf"),
       [](ZtPattern* p, ZtCharSet* cs) {
         // The set passed in is empty but not null, so the property is written with nothing after
         // the equals sign. Reading that back has to give an empty set again and not a null one,
         // or the comparison with the original would fail.
         return ZtPatternBuild(AddBitmap(p), "family", ZtTypeString, "ZX Empty BDF", "index",
                               ZtTypeInteger, 0, "pixelsize", ZtTypeDouble, 10.0, "charset",
                               ZtTypeCharSet, cs, nullptr);
       },
       {},
       true,
       "ZX Empty BDF:pixelsize=10:antialias=False:index=0:outline=False:scalable=False:"
       "charset="},
      {"zx-empty PCF", Fixture("zx-empty.pcf"),
       [](ZtPattern* p, ZtCharSet* cs) {
         // As above, but with a property behind it: the empty charset value in ":charset=:lang=us"
         // must not swallow or drop the language.
         return ZtPatternBuild(AddBitmap(p), "family", ZtTypeString, "ZX Empty PCF", "index",
                               ZtTypeInteger, 0, "charset", ZtTypeCharSet, cs, "lang",
                               ZtTypeString, "us", nullptr);
       },
       {},
       true,
       "ZX Empty PCF:antialias=False:index=0:outline=False:scalable=False:charset=:lang=us"},
  };
  return cases;
}

TEST(ZtName, EveryFixtureFontSurvivesUnparseAndParse) {
  for (const FontCase& c : FontCases()) {
    SCOPED_TRACE(c.label);
    // The fonts are described by hand and are not opened here; the check just makes sure that the
    // file a description refers to is in place.
    ASSERT_EQ(access(c.file.c_str(), R_OK), 0) << c.file;
    // Stays null when the coverage is unknown. The pattern gets its charset from describe, and cs
    // has to live until the expected text below has been made from it.
    CharSetPtr cs(nullptr);
    if (!c.coverage.empty() || c.empty_charset) {
      cs.reset(ZtCharSetCreate());
      for (auto [first, last] : c.coverage)
        for (uint32_t u = first; u <= last; u++) ASSERT_TRUE(ZtCharSetAddChar(cs.get(), u));
    }
    PatternPtr font(ZtPatternCreate());
    ASSERT_TRUE(ZtPatternAddString(font.get(), "file", c.file.c_str()));
    // Comparing with the original pointer catches a build that failed and returned null, as well
    // as one that made a new pattern instead of extending this one.
    ASSERT_EQ(c.describe(font.get(), cs.get()), font.get());

    std::string expected = c.text;
    // The expected text is completed before the comparison. Cases without a charset have no "$CS"
    // in their text, so the null set is never handed to CharSetText.
    if (std::size_t at = expected.find("$CS"); at != std::string::npos)
      expected.replace(at, 3, CharSetText(cs.get()));
    const std::string text = Unparsed(font.get());
    EXPECT_EQ(text, expected);

    PatternPtr back(ZtNameParse(text.c_str()));
    ASSERT_NE(back, nullptr);
    // The name left the file out, so it has to go from the original as well before the two
    // patterns can be equal.
    ASSERT_TRUE(ZtPatternDel(font.get(), "file"));
    // The text comparison gives a readable difference; the library's own equality then has to
    // agree. Writing the parsed pattern once more shows that the name is stable and not just
    // readable.
    EXPECT_EQ(Show(back.get()), Show(font.get()));
    EXPECT_TRUE(ZtPatternEqual(back.get(), font.get()));
    EXPECT_EQ(Unparsed(back.get()), text);
  }
}

// ---- Locale -----------------------------------------------------------

// Names cross processes in cache files, so a program that set a locale
// with a decimal comma must still write and read "12.5": with "%g" and
// strtod of that locale, a size would come out as 12,5 and read back as the
// two sizes 12 and 5.  The comma locale is compiled into a temporary
// directory, since the machine may have none installed.
TEST(ZtName, NumbersUseTheDecimalPointWhateverTheLocale) {
  zx::test::TempDir dir;
  // The path is quoted for the shell and the tool's messages are discarded. Only its exit status
  // counts: where no locale can be compiled, the test is skipped and does not fail.
  const std::string compile = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8") +
                              "' >/dev/null 2>&1";
  if (std::system(compile.c_str()) != 0) GTEST_SKIP() << "cannot compile a de_DE locale";
  int status = -1;
  std::string out = zx::test::CaptureChild(
      [&] {
        // The variable must be set before setlocale, which looks there for the compiled locale.
        // All of this happens in the child, so neither the environment nor the locale of the other
        // tests changes. Results 10 and 11 mean that the setup failed, 1 to 4 that a library
        // result was wrong.
        setenv("LOCPATH", dir.path().c_str(), 1);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return 10;
        char probe[16];
        // Without this probe the test could pass under a locale that uses a point anyway and prove
        // nothing.
        std::snprintf(probe, sizeof probe, "%g", 12.5);
        if (std::strcmp(probe, "12,5") != 0) return 11;  // the locale is in force
        static const ZtMatrix m = {1.5, 0.25, 0, 1};
        PatternPtr p(ZtPatternBuild(nullptr, "family", ZtTypeString, "Sans", "size", ZtTypeDouble,
                                    12.5, "matrix", ZtTypeMatrix, &m, "aspect", ZtTypeDouble,
                                    0.75, nullptr));
        std::string text = Unparsed(p.get());
        // Printed so that the failure message of the parent, which shows the child's output,
        // contains the name that was written.
        std::printf("%s\n", text.c_str());
        if (text != "Sans-12.5:aspect=0.75:matrix=1.5 0.25 0 1") return 1;
        if (Parsed(text.c_str()) != Show(p.get())) return 2;
        // Reading is tested apart from writing. A conversion bound to the locale would stop at the
        // point and give 7 and 3 instead of 7.5 and 3.25.
        PatternPtr q(ZtNameParse("-7.5:pixelsize=3.25"));
        double size = 0, pixelsize = 0;
        ZtPatternGetDouble(q.get(), "size", 0, &size);
        ZtPatternGetDouble(q.get(), "pixelsize", 0, &pixelsize);
        if (size != 7.5 || pixelsize != 3.25) return 3;
        // The caller's own formatting must still use a comma after the library calls: a change of
        // locale that the library made and did not undo would show here.
        std::snprintf(probe, sizeof probe, "%g", 0.5);
        return std::strcmp(probe, "0,5") == 0 ? 0 : 4;  // and is restored
      },
      &status);
  EXPECT_EQ(status, 0) << out;
}

// ---- Exhausted memory -------------------------------------------------

TEST(ZtName, ParseAndUnparseFailCleanlyWhenMemoryRunsOut) {
  CharSetPtr cs = CharSetOfRanges({{0x41, 0x5A}, {0x4E00, 0x4E0F}});
  // The name exercises many steps that may need memory: an escape, several lists, a constant, a
  // matrix, a charset and properties that are unknown. The late family and size have to join lists
  // that were started earlier.
  const std::string name = "A\\-b,C-10,11:bold:matrix=1 0 0 1:charset=" + CharSetText(cs.get()) +
                           ":lang=x,y:zxunknown=1:dpi=1:pixelsize=2:index=3:rgba=1:family=D:size=12";
  ZtPattern* got = nullptr;
  // The result is kept in a variable outside the function, so that each failed run can be checked
  // for null and the last, successful one leaves its pattern for the checks below.
  int failures = SweepAllocationFailures([&] { return (got = ZtNameParse(name.c_str())) != nullptr; },
                                         [&] { EXPECT_EQ(got, nullptr); });
  // A lower bound, because the exact number depends on how the parser allocates. It makes sure
  // that the sweep really went through many points of failure.
  EXPECT_GT(failures, 10);
  ASSERT_NE(got, nullptr);
  PatternPtr parsed(got);
  // "D" and "12" come last in the input but are written with the first families and sizes.
  // "zxunknown" and "dpi" have no registered type and are gone.
  EXPECT_EQ(Unparsed(parsed.get()), "A\\-b,C,D-10,11,12:weight=200:pixelsize=2:index=3:rgba=1:matrix=1 0 0 1:charset=" +
                                        CharSetText(cs.get()) + ":lang=x,y");

  // Past the 8192 bytes of local storage the text moves to the heap.
  const std::string family(10000, 'f');
  // The name is 10000 characters of family plus the 11 of ":weight=200", well over the local
  // storage.
  PatternPtr big(ZtPatternBuild(nullptr, "family", ZtTypeString, family.c_str(), "weight",
                                ZtTypeInteger, 200, nullptr));
  char* text = nullptr;
  failures = SweepAllocationFailures([&] { return (text = ZtNameUnparse(big.get())) != nullptr; },
                                     [&] { EXPECT_EQ(text, nullptr); });
  EXPECT_EQ(failures, 3);  // the heap block, its doubling, the result
  // Text now holds the result of the run that succeeded. The move from local storage to the heap
  // must not have lost or repeated a piece of the long family.
  EXPECT_EQ(std::string(text), family + ":weight=200");
  std::free(text);
}

// ---- Inputs from the fuzzer ------------------------------------------

// The property the fuzz target checks: any bytes parse, and the text of the
// result reads back to a pattern with the same elements and the same text.
TEST(ZtName, ArbitraryBytesGiveAStableName) {
  // The first case is split into two literals on purpose: a hex escape takes in every hex digit
  // that follows, so the "7" after "\xcd" would otherwise become part of the escape. The other
  // cases cover infinities and NaN, lone delimiters, a trailing backslash, bytes that are not
  // valid UTF-8 and numbers out of range.
  const char* const cases[] = {
      // Found by the fuzzer: a negative size written as "--2" ended the
      // sizes, so the size was lost on the way back.
      "Time=of-10,12\xc8\xc8\xc8\xc8\xc8\xcd"
      "7[ns:size=77=of-10,-2 atTr:in",
      ":size=1e-300,-inf,nan:aspect=-0",
      ":matrix=nan -inf 1e308 -:matrix=1",
      "\\", "-", ":", "=", "_", ":=", ":_:", "-,:,=", "a\\", "\xff\xfe:\xff=\xff",
      ":charset=:charset=!!!!:charset=   !!!!$     ",
      ":index=-99999999999:charwidth=0x10:weight=bold:slant=+7",
  };
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    PatternPtr p(ZtNameParse(name));
    // No input counts as a syntax error: the pieces that make no sense are dropped, so even these
    // names must give a pattern, though it may have no elements.
    ASSERT_NE(p, nullptr);
    const std::string text = Unparsed(p.get());
    PatternPtr q(ZtNameParse(text.c_str()));
    ASSERT_NE(q, nullptr);
    // A "file" element can be parsed but is never written, so the second pattern may have one
    // element less than the first.
    EXPECT_EQ(q->count, p->count - (ZtPatternFindElt(p.get(), "file") ? 1 : 0));
    // The texts are compared and not the values, because a NaN is not equal to itself, while its
    // written form is the same each time.
    EXPECT_EQ(Unparsed(q.get()), text);
  }
}

}  // namespace
