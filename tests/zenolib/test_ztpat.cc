// Values, value lists and patterns.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using zt::test::CharSetOf;
using zt::test::CharSetPtr;
using zt::test::DumpPattern;
using zt::test::PatternPtr;

namespace {

// Exercises the pattern container and its values through the public calls, and also reads the raw
// elements array, count, capacity and charset ref to check the layout behind them. The tests pin
// four things: elements stay sorted by name, the values of one element keep their order, failed
// adds and builds leave the pattern as it was, and equality and hashing follow fixed rules per
// type. Ownership runs through many of them: names and FreeType faces are borrowed, strings and
// matrices are copied, and charsets are shared by reference count. The two helpers below flatten a
// pattern into vectors so that whole orders can be compared at once.
constexpr auto& Int = zt::test::IntValue;
constexpr auto& Dbl = zt::test::DoubleValue;
constexpr auto& Str = zt::test::StringValue;
constexpr auto& Bool = zt::test::BoolValue;
constexpr auto& Mat = zt::test::MatrixValue;
constexpr auto& Cs = zt::test::CharSetValue;

// Asks for ids 0, 1, 2 and so on until the getter returns anything but a match. A missing object
// gives an empty vector, and a value of another type in the list ends it early. The text is
// copied, so the result outlives the pattern.
std::vector<std::string> Strings(const ZtPattern* p, const char* object) {
  std::vector<std::string> out;
  const char* s;
  for (int i = 0; ZtPatternGetString(p, object, i, &s) == ZtResultMatch; i++) out.push_back(s);
  return out;
}

// Reads the array directly, in storage order and up to count, so elements that hold no values are
// listed too.
std::vector<std::string> Objects(const ZtPattern* p) {
  std::vector<std::string> out;
  for (int i = 0; i < p->count; i++) out.push_back(p->elements[i].object);
  return out;
}

// The last argument picks the end of the list: ZtTrue appends and ZtFalse puts the value first.
// Here the list goes from A to A B to C A B.
TEST(ZtPattern, ValueListOrder) {
  PatternPtr p(ZtPatternCreate());
  ASSERT_TRUE(ZtPatternAdd(p.get(), "family", Str("A"), ZtTrue));
  ASSERT_TRUE(ZtPatternAdd(p.get(), "family", Str("B"), ZtTrue));
  ASSERT_TRUE(ZtPatternAdd(p.get(), "family", Str("C"), ZtFalse));
  EXPECT_EQ(Strings(p.get(), "family"), (std::vector<std::string>{"C", "A", "B"}));
}

TEST(ZtPattern, ElementsSortedByNameWhateverTheOrderOfAdding) {
  const char* names[] = {"size", "family", "weight", "antialias", "style", "file", "charset"};
  PatternPtr forward(ZtPatternCreate()), backward(ZtPatternCreate());
  // Both patterns give each name the same number and only the order of adding is reversed: "size"
  // gets 0 first in one and last in the other.
  for (int i = 0; i < 7; i++) {
    ASSERT_TRUE(ZtPatternAddInteger(forward.get(), names[i], i));
    ASSERT_TRUE(ZtPatternAddInteger(backward.get(), names[6 - i], 6 - i));
  }
  EXPECT_EQ(Objects(forward.get()), (std::vector<std::string>{"antialias", "charset", "family", "file",
                                                               "size", "style", "weight"}));
  EXPECT_TRUE(ZtPatternEqual(forward.get(), backward.get()));
  EXPECT_EQ(ZtPatternHash(forward.get()), ZtPatternHash(backward.get()));
  const char* elt_name = "weight";
  // Inserting a name that is already there returns the existing element.
  ZtPatternElt* e = ZtPatternInsertElt(forward.get(), elt_name);
  EXPECT_STREQ(e->object, "weight");
  EXPECT_EQ(ZtPatternFindElt(forward.get(), "nosuch"), nullptr);

  // This adds a second value and does not replace the first. The list of "weight" becomes 2, 200
  // against a plain 2, so the patterns no longer match.
  ZtPatternAddInteger(backward.get(), "weight", 200);
  EXPECT_FALSE(ZtPatternEqual(forward.get(), backward.get()));
}

// Lookup compares text but the element stores the caller's pointer. The first add decides which
// pointer is kept, and later adds under the same text only extend the list. A name must therefore
// outlive the pattern and its duplicates.
TEST(ZtPattern, NamesAreKeptByPointer) {
  PatternPtr p(ZtPatternCreate());
  static const char kFamily[] = "family";
  std::string other = "family";  // same text, another pointer
  ASSERT_TRUE(ZtPatternAddString(p.get(), kFamily, "Sans"));
  // Finds the element made under kFamily, so the buffer of this string is not retained and may go
  // away before the pattern does.
  ASSERT_TRUE(ZtPatternAddString(p.get(), other.c_str(), "Serif"));
  ASSERT_EQ(p->count, 1);
  EXPECT_EQ(p->elements[0].object, kFamily);
  PatternPtr dup(ZtPatternDuplicate(p.get()));
  EXPECT_EQ(dup->elements[0].object, kFamily);  // shared with the source
}

TEST(ZtPattern, ArrayGrowsBySixteenSlots) {
  PatternPtr p(ZtPatternCreate());
  EXPECT_EQ(p->capacity, 0);
  EXPECT_EQ(p->elements, nullptr);
  // Static because the pattern keeps pointers into these buffers and does not copy the names.
  static char names[40][8];
  for (int i = 0; i < 40; i++) {
    std::snprintf(names[i], sizeof names[i], "e%02d", 39 - i);  // each one new, at the front
    ASSERT_TRUE(ZtPatternAddBool(p.get(), names[i], ZtTrue));
    const int count = i + 1;
    // The array grows as soon as the new count would fill it, so at least one slot stays free: 15
    // elements fit in 16 slots, the 16th moves to 32 and the 32nd to 48.
    const int expected = count < 16 ? 16 : count < 32 ? 32 : 48;
    EXPECT_EQ(p->capacity, expected) << "after element " << count;
    // Slots past count stay null, including those that growth has just added.
    for (int s = p->count; s < p->capacity; s++) {
      EXPECT_EQ(p->elements[s].object, nullptr);
      EXPECT_EQ(p->elements[s].values, nullptr);
    }
  }
  // Strictly increasing names mean both that the order is right and that no name occurs twice.
  for (int i = 1; i < p->count; i++) EXPECT_LT(std::strcmp(p->elements[i - 1].object, p->elements[i].object), 0);
}

// A rejected add must not leave an empty element behind or allocate the array, which is why count
// and capacity are both still 0 after four failures.
TEST(ZtPattern, VoidAndUnknownValuesAreNeverStored) {
  PatternPtr p(ZtPatternCreate());
  ZtValue v{ZtTypeVoid, {}};
  EXPECT_FALSE(ZtPatternAdd(p.get(), "family", v, ZtTrue));
  v.type = static_cast<ZtType>(8);
  EXPECT_FALSE(ZtPatternAdd(p.get(), "family", v, ZtTrue));
  EXPECT_FALSE(ZtPatternAddString(p.get(), "family", nullptr));
  EXPECT_FALSE(ZtPatternAddMatrix(p.get(), "matrix", nullptr));
  EXPECT_EQ(p->count, 0);
  EXPECT_EQ(p->capacity, 0);
  // A null charset is a value (font names with broken charset text store
  // one); it reads as the empty set.
  EXPECT_TRUE(ZtPatternAddCharSet(p.get(), "charset", nullptr));
  // Starts as a non-null marker, so the null seen afterwards can only have been written by the
  // getter.
  ZtCharSet* got = reinterpret_cast<ZtCharSet*>(1);
  EXPECT_EQ(ZtPatternGetCharSet(p.get(), "charset", 0, &got), ZtResultMatch);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(ZtCharSetCount(got), 0);
}

TEST(ZtPattern, Getters) {
  PatternPtr p(ZtPatternCreate());
  const ZtMatrix m = {1, 0.2, 0, 1};
  CharSetPtr cs = CharSetOf({0x41});
  ZtPatternAddString(p.get(), "family", "Sans");
  ZtPatternAddString(p.get(), "family", "Serif");
  ZtPatternAddDouble(p.get(), "size", -2.7);
  ZtPatternAddDouble(p.get(), "size", 1e300);
  ZtPatternAddDouble(p.get(), "size", std::nan(""));
  ZtPatternAddInteger(p.get(), "weight", 12);
  ZtPatternAddBool(p.get(), "antialias", ZtFalse);
  ZtPatternAddMatrix(p.get(), "matrix", &m);
  ZtPatternAddCharSet(p.get(), "charset", cs.get());
  // Makes an element with no values, to tell "object present but no such id" from "object absent".
  ZtPatternInsertElt(p.get(), "empty");

  struct IntCase {
    const char* object;
    int id;
    ZtResult result;
    int value;  // expected out; 777 means untouched
  };
  // A double read as an integer is truncated, clamped to the int range (1e300 gives the maximum)
  // and turned into 0 when it is NaN. Results are told apart by cause: no such object is NoMatch,
  // while an id past the end or below zero is NoId. On failure the output is left alone.
  const IntCase ints[] = {
      {"weight", 0, ZtResultMatch, 12},
      {"size", 0, ZtResultMatch, -2},  // truncated toward zero
      {"size", 1, ZtResultMatch, std::numeric_limits<int>::max()},
      {"size", 2, ZtResultMatch, 0},
      {"family", 0, ZtResultTypeMismatch, 777},
      {"antialias", 0, ZtResultTypeMismatch, 777},  // bools are not integers
      {"nosuch", 0, ZtResultNoMatch, 777},
      {"weight", 1, ZtResultNoId, 777},
      {"weight", -1, ZtResultNoId, 777},
      {"empty", 0, ZtResultNoId, 777},
  };
  for (const IntCase& c : ints) {
    int out = 777;
    EXPECT_EQ(ZtPatternGetInteger(p.get(), c.object, c.id, &out), c.result) << c.object << " " << c.id;
    EXPECT_EQ(out, c.value) << c.object << " " << c.id;
  }

  double d = 0;
  // Numbers convert in this direction as well: the integer 12 reads back as 12.0.
  EXPECT_EQ(ZtPatternGetDouble(p.get(), "weight", 0, &d), ZtResultMatch);
  EXPECT_EQ(d, 12.0);
  const char* s = nullptr;
  EXPECT_EQ(ZtPatternGetString(p.get(), "family", 2, &s), ZtResultNoId);
  EXPECT_EQ(ZtPatternGetString(p.get(), "weight", 0, &s), ZtResultTypeMismatch);
  // Neither failed call above wrote to s.
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ZtPatternGetString(p.get(), "family", 1, &s), ZtResultMatch);
  EXPECT_STREQ(s, "Serif");
  ZtBool b = ZtTrue;
  EXPECT_EQ(ZtPatternGetBool(p.get(), "antialias", 0, &b), ZtResultMatch);
  EXPECT_EQ(b, ZtFalse);
  const ZtMatrix* pm = nullptr;
  EXPECT_EQ(ZtPatternGetMatrix(p.get(), "matrix", 0, &pm), ZtResultMatch);
  EXPECT_NE(pm, &m);  // the pattern's own copy
  EXPECT_TRUE(ZtMatrixEqual(pm, &m));
  ZtCharSet* pc = nullptr;
  EXPECT_EQ(ZtPatternGetCharSet(p.get(), "charset", 0, &pc), ZtResultMatch);
  EXPECT_EQ(pc, cs.get());  // shared by reference
  // One reference belongs to cs and one to the pattern. The getter adds none, so a caller must not
  // release what it gets back.
  EXPECT_EQ(cs->ref, 2);
  FT_Face f = nullptr;
  EXPECT_EQ(ZtPatternGetFTFace(p.get(), "matrix", 0, &f), ZtResultTypeMismatch);
  // The untyped getter hands over the value with its type tag, so the caller checks type before
  // reading the union.
  ZtValue v;
  EXPECT_EQ(ZtPatternGet(p.get(), "family", 0, &v), ZtResultMatch);
  EXPECT_EQ(v.type, ZtTypeString);
  EXPECT_STREQ(v.u.string, "Sans");
}

TEST(ZtPattern, Delete) {
  PatternPtr p(ZtPatternCreate());
  ZtPatternAddString(p.get(), "family", "Sans");
  EXPECT_TRUE(ZtPatternDel(p.get(), "family"));
  EXPECT_EQ(p->count, 0);
  EXPECT_EQ(p->capacity, 16);  // never shrunk
  // Deleting an absent object reports failure and is harmless.
  EXPECT_FALSE(ZtPatternDel(p.get(), "family"));

  for (const char* o : {"a", "b", "c", "d"}) ZtPatternAddString(p.get(), o, o);
  EXPECT_TRUE(ZtPatternDel(p.get(), "b"));
  EXPECT_EQ(Objects(p.get()), (std::vector<std::string>{"a", "c", "d"}));
  // Values must move together with their names when the elements behind "b" close the gap.
  EXPECT_EQ(Strings(p.get(), "c"), std::vector<std::string>{"c"});
  // Four elements became three, so slot 3 is the one vacated. It is cleared to keep unused slots
  // null.
  EXPECT_EQ(p->elements[3].object, nullptr);
  EXPECT_EQ(p->elements[3].values, nullptr);
  EXPECT_TRUE(ZtPatternDel(p.get(), "d"));
  EXPECT_TRUE(ZtPatternDel(p.get(), "a"));
  // Removing the last and then the first element covers both ends of the shift.
  EXPECT_EQ(Objects(p.get()), std::vector<std::string>{"c"});
}

// Integers and doubles compare by numeric value, but no other types mix, so true and 1 differ, as
// do 3 and "3". Strings ignore case, matrices and charsets compare by content and not by pointer,
// and NaN is unequal even to itself.
TEST(ZtValue, Equality) {
  const ZtMatrix m1 = {1, 0, 0, 1}, m2 = {1, 0, 0, 1}, m3 = {2, 0, 0, 1};
  CharSetPtr c1 = CharSetOf({0x41}), c2 = CharSetOf({0x41}), c3 = CharSetOf({0x42});
  CharSetPtr empty(ZtCharSetCreate());
  const double nan = std::nan("");
  struct Case {
    ZtValue a, b;
    bool equal;
  };
  const Case cases[] = {
      {Int(10), Dbl(10.0), true},
      {Dbl(10.0), Int(10), true},
      {Int(10), Dbl(10.5), false},
      {Str("Mono"), Str("MONO"), true},
      {Str("Mono"), Str("Mon"), false},
      {Bool(1), Int(1), false},
      {Int(3), Str("3"), false},
      {Dbl(nan), Dbl(nan), false},
      {Mat(&m1), Mat(&m2), true},
      {Mat(&m1), Mat(&m3), false},
      {Cs(c1.get()), Cs(c2.get()), true},
      {Cs(c1.get()), Cs(c3.get()), false},
      {Cs(nullptr), Cs(empty.get()), true},  // both empty
      {ZtValue{ZtTypeVoid, {}}, ZtValue{ZtTypeVoid, {}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZtValueEqual(c.a, c.b) != 0, c.equal)
        << zt::test::DumpValue(c.a) << " vs " << zt::test::DumpValue(c.b);
    // Equal values hash alike, except strings: equality ignores case, the
    // hash does not.
    if (c.equal && c.a.type == c.b.type && c.a.type != ZtTypeString) {
      EXPECT_EQ(ZtValueHash(c.a), ZtValueHash(c.b));
    }
  }

  // Lists: equal values in step, and the same length.
  PatternPtr a(ZtPatternBuild(nullptr, "f", ZtTypeString, "x", "f", ZtTypeInteger, 1, nullptr));
  // Matches the first list value by value: "X" equals "x" without regard to case, and 1.0 equals 1
  // across types.
  PatternPtr b(ZtPatternBuild(nullptr, "f", ZtTypeString, "X", "f", ZtTypeDouble, 1.0, nullptr));
  PatternPtr c(ZtPatternBuild(nullptr, "f", ZtTypeString, "x", nullptr));
  EXPECT_TRUE(ZtValueListEqual(a->elements[0].values, b->elements[0].values));
  // Checked both ways round, so that either list may be the one that runs out first. Sharing a
  // prefix is not enough.
  EXPECT_FALSE(ZtValueListEqual(a->elements[0].values, c->elements[0].values));
  EXPECT_FALSE(ZtValueListEqual(c->elements[0].values, a->elements[0].values));
  EXPECT_TRUE(ZtValueListEqual(nullptr, nullptr));
}

// Fixes exact hash values, not just that equal inputs agree, so a change to any of the formulas
// shows up here.
TEST(ZtValue, Hashes) {
  struct DoubleCase {
    double d;
    uint32_t hash;
  };
  // The sign is dropped and the fraction cut off, so -7.9 and 7.9 both give 7. Magnitudes too
  // large for 32 bits stop at 4294967295, and NaN gives 0.
  const DoubleCase doubles[] = {
      {-7.9, 7}, {7.9, 7}, {1e12, 4294967295u}, {-1e12, 4294967295u}, {0.0, 0},
      {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 4294967295u},
  };
  for (const DoubleCase& c : doubles) EXPECT_EQ(ZtDoubleHash(c.d), c.hash) << c.d;

  EXPECT_EQ(ZtStringHash(nullptr), 0u);
  EXPECT_EQ(ZtStringHash(""), 0u);
  // Each step rotates the hash left by one and then XORs in the next byte: 97 becomes 194, and 194
  // ^ 98 is 160.
  EXPECT_EQ(ZtStringHash("ab"), (uint32_t{'a'} << 1) ^ 'b');
  EXPECT_NE(ZtStringHash("Sans"), ZtStringHash("sans"));  // case-sensitive
  EXPECT_EQ(ZtStringHash("\xff"), 0xffu);                 // bytes are unsigned
  // The rotation carries the top bit round.
  std::string long_text(40, 'z');
  uint32_t h = 0;
  for (unsigned char ch : long_text) h = ((h << 1) | (h >> 31)) ^ ch;
  EXPECT_EQ(ZtStringHash(long_text.c_str()), h);

  const ZtMatrix m = {1.5, 2.5, -3.5, 4.5};
  // The four entries are hashed as doubles and XORed together, so -3.5 contributes 3 and the total
  // is 4.
  EXPECT_EQ(ZtValueHash(Mat(&m)), 1u ^ 2u ^ 3u ^ 4u);
  // Unlike a double, an integer hashes to its own bits, with the sign kept.
  EXPECT_EQ(ZtValueHash(Int(-1)), 0xFFFFFFFFu);
  // Four characters on three pages, since 0x41 and 0x42 share one.
  CharSetPtr cs = CharSetOf({0x41, 0x42, 0x4E00, 0x1F600});
  EXPECT_EQ(ZtValueHash(Cs(cs.get())), 3u);  // its page count
}

TEST(ZtPattern, DuplicateCopiesEveryValue) {
  CharSetPtr cs = CharSetOf({0x41, 0x4E00});
  const ZtMatrix m = {1, 0.2, 0, 1};
  PatternPtr p(ZtPatternBuild(nullptr, "family", ZtTypeString, "Sans", "family", ZtTypeString, "Serif",
                              "size", ZtTypeDouble, 12.0, "matrix", ZtTypeMatrix, &m, "charset",
                              ZtTypeCharSet, cs.get(), nullptr));
  ASSERT_NE(p, nullptr);
  // An element without values is not carried into the duplicate, as the object list below shows.
  ZtPatternInsertElt(p.get(), "empty");
  PatternPtr dup(ZtPatternDuplicate(p.get()));
  ASSERT_NE(dup, nullptr);
  // One reference each for cs, the source and the duplicate. Charsets are shared on duplication
  // while strings are copied.
  EXPECT_EQ(cs->ref, 3);
  EXPECT_EQ(Objects(dup.get()), (std::vector<std::string>{"charset", "family", "matrix", "size"}));
  EXPECT_EQ(Strings(dup.get(), "family"), (std::vector<std::string>{"Sans", "Serif"}));
  const char *s1, *s2;
  ZtPatternGetString(p.get(), "family", 0, &s1);
  ZtPatternGetString(dup.get(), "family", 0, &s2);
  EXPECT_NE(s1, s2);  // strings are private to each node
  ZtCharSet* got;
  ZtPatternGetCharSet(dup.get(), "charset", 0, &got);
  EXPECT_EQ(got, cs.get());
  // The duplicate has no such element, so it is removed from the source to give both the same set
  // before they are compared.
  ZtPatternDel(p.get(), "empty");
  EXPECT_TRUE(ZtPatternEqual(p.get(), dup.get()));
  EXPECT_EQ(ZtPatternHash(p.get()), ZtPatternHash(dup.get()));
  // Destroying the source drops just its own charset reference, and the strings of the duplicate
  // remain readable.
  p.reset();
  EXPECT_EQ(cs->ref, 2);
  EXPECT_EQ(Strings(dup.get(), "family"), (std::vector<std::string>{"Sans", "Serif"}));
}

TEST(ZtPattern, BuildIsAllOrNothing) {
  CharSetPtr cs = CharSetOf({0x41});
  PatternPtr p(ZtPatternCreate());
  ZtPatternAddString(p.get(), "family", "Old");
  // The dump is a full picture of the pattern, compared after the failed builds to show that not
  // even their valid leading triples were added.
  const std::string before = DumpPattern(p.get());

  // A void triple, or one of no known type, stops the build before any of
  // its triples is added.
  EXPECT_EQ(ZtPatternBuild(p.get(), "family", ZtTypeString, "New", "weight", ZtTypeInteger, 200,
                           "bad", ZtTypeVoid, 0, nullptr),
            nullptr);
  EXPECT_EQ(ZtPatternBuild(p.get(), "family", ZtTypeString, "New", "bad", 99, 0, nullptr), nullptr);
  // With no pattern passed in, a build makes its own, and failure still returns null.
  EXPECT_EQ(ZtPatternBuild(nullptr, "family", ZtTypeString, "New", "bad", ZtTypeVoid, 0, nullptr), nullptr);
  EXPECT_EQ(DumpPattern(p.get()), before);
  EXPECT_EQ(cs->ref, 1);

  // Duplicate objects in one build, and many new elements at once.
  static char names[20][8];
  // On success the pattern passed in is returned, so r is an alias that p already owns. Wrapping
  // it in a second PatternPtr would destroy it twice.
  ZtPattern* r = ZtPatternBuild(p.get(), "family", ZtTypeString, "New", "size", ZtTypeDouble, 12.0,
                                "family", ZtTypeString, "Newer", "charset", ZtTypeCharSet, cs.get(),
                                "antialias", ZtTypeBool, ZtTrue, "weight", ZtTypeInteger, 200, nullptr);
  EXPECT_EQ(r, p.get());
  // Build appends, so the existing value stays first and repeated objects follow in argument
  // order.
  EXPECT_EQ(Strings(p.get(), "family"), (std::vector<std::string>{"Old", "New", "Newer"}));
  EXPECT_EQ(Objects(p.get()), (std::vector<std::string>{"antialias", "charset", "family", "size", "weight"}));
  double size = 0;
  EXPECT_EQ(ZtPatternGetDouble(p.get(), "size", 0, &size), ZtResultMatch);
  EXPECT_EQ(size, 12.0);
  EXPECT_EQ(cs->ref, 2);
  // The static names again outlive the pattern. The 5 elements above plus these 20 make the 25
  // expected below.
  for (int i = 0; i < 20; i++) {
    std::snprintf(names[i], sizeof names[i], "x%02d", i);
    ASSERT_EQ(ZtPatternBuild(p.get(), names[i], ZtTypeInteger, i, nullptr), p.get());
  }
  EXPECT_EQ(p->count, 25);
  EXPECT_GT(p->capacity, p->count);
  EXPECT_EQ(p->capacity % 16, 0);
  EXPECT_EQ(ZtPatternBuild(p.get(), nullptr), p.get());  // no triples at all
}

// A build grows the element array exactly as adding its values one by one
// would: not at all for elements the pattern has, by one step of 16 slots at
// the 16th distinct element.
TEST(ZtPattern, BuildGrowsTheArrayAsAddsDo) {
  static char names[17][8];
  PatternPtr p(ZtPatternCreate());
  // Fifteen elements are the most that 16 slots take before the array grows.
  for (int i = 0; i < 15; i++) {
    std::snprintf(names[i], sizeof names[i], "e%02d", i);
    ASSERT_TRUE(ZtPatternAddInteger(p.get(), names[i], i));
  }
  ASSERT_EQ(p->capacity, 16);
  // Both names are already present, so their lists get longer while the array is left as it is.
  ASSERT_EQ(ZtPatternBuild(p.get(), names[0], ZtTypeInteger, 1, names[14], ZtTypeString, "x", nullptr), p.get());
  EXPECT_EQ(p->count, 15);
  EXPECT_EQ(p->capacity, 16);
  std::snprintf(names[15], sizeof names[15], "e15");
  std::snprintf(names[16], sizeof names[16], "e16");
  // Two triples but one new element, the 16th, which is what triggers the growth to 32.
  ASSERT_EQ(ZtPatternBuild(p.get(), names[15], ZtTypeInteger, 1, names[15], ZtTypeInteger, 2, nullptr), p.get());
  EXPECT_EQ(p->count, 16);
  EXPECT_EQ(p->capacity, 32);
  ASSERT_EQ(ZtPatternBuild(p.get(), names[16], ZtTypeDouble, 2.5, nullptr), p.get());
  EXPECT_EQ(p->capacity, 32);
}

// Only the named objects are compared. One that neither pattern has counts as equal, one that a
// single pattern has does not, and an empty set makes any two patterns equal. The shared objects
// differ in case and number type on purpose, since value equality accepts both.
TEST(ZtPattern, EqualSubset) {
  PatternPtr a(ZtPatternBuild(nullptr, "family", ZtTypeString, "Sans", "size", ZtTypeDouble, 12.0,
                              "weight", ZtTypeInteger, 200, nullptr));
  PatternPtr b(ZtPatternBuild(nullptr, "family", ZtTypeString, "sans", "size", ZtTypeInteger, 12,
                              "slant", ZtTypeInteger, 100, nullptr));
  struct Case {
    std::vector<const char*> objects;
    bool equal;
  };
  const Case cases[] = {
      {{}, true},
      {{"family", "size"}, true},
      {{"family", "pixelsize", "size"}, true},  // absent from both
      {{"family", "weight"}, false},            // only in a
      {{"slant"}, false},                       // only in b
  };
  for (const Case& c : cases) {
    std::vector<const char*> objects = c.objects;
    // The set is built on the stack and points into the local vector, which has to stay alive and
    // unresized during the call.
    ZtObjectSet os = {static_cast<int>(objects.size()), static_cast<int>(objects.size()), objects.data()};
    EXPECT_EQ(ZtPatternEqualSubset(a.get(), b.get(), &os) != 0, c.equal) << objects.size();
  }
}

TEST(ZtPattern, FreeTypeFacesAreBorrowed) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, zx::test::kDejaVuSans, 0, &face), 0);
  {
    // The inner scope destroys both patterns before the face is closed. Had either one released
    // the face, the FT_Done_Face call after the block would be a second release.
    PatternPtr p(ZtPatternCreate());
    ASSERT_TRUE(ZtPatternAddFTFace(p.get(), "ftface", face));
    PatternPtr dup(ZtPatternDuplicate(p.get()));
    FT_Face got = nullptr;
    EXPECT_EQ(ZtPatternGetFTFace(dup.get(), "ftface", 0, &got), ZtResultMatch);
    EXPECT_EQ(got, face);
    ZtValue v{ZtTypeFTFace, {}};
    v.u.face = face;
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    // A face hashes as the XOR of its family name hash and its style name hash, so it depends on
    // the names and not on the pointer.
    EXPECT_EQ(ZtValueHash(v), ZtStringHash("DejaVu Sans") ^ ZtStringHash("Book"));
  }
  FT_Done_Face(face);  // the patterns never released it
  FT_Done_FreeType(lib);
}

// Checks the memory accounting while a pattern is live and again after everything is destroyed. It
// runs in a child process so that the reset library state and the changed environment don't reach
// other tests. A failed EXPECT in the child would not be seen by the parent, so the outcome
// travels back as the exit status.
TEST(ZtPattern, RecordsAreCharged) {
  // Starts as a failing value, so a status that is never filled in cannot pass for success.
  int status = -1;
  zx::test::CaptureChild(
      [] {
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        const zt::MemRow* rows = zt::globals.in_use;
        const ZtMatrix m = {1, 0, 0, 1};
        ZtCharSet* cs = ZtCharSetCreate();
        ZtCharSetAddChar(cs, 0x41);
        ZtPattern* p = ZtPatternBuild(nullptr, "family", ZtTypeString, "Sans", "matrix", ZtTypeMatrix, &m,
                                      "charset", ZtTypeCharSet, cs, nullptr);
        // Adds 16 values but only two elements, with eight values in each list.
        for (int i = 0; i < 16; i++) ZtPatternAddInteger(p, i % 2 ? "odd" : "even", i);
        // The value count is 3 from the build plus 16 from the loop, and the string bytes are the
        // four letters of "Sans" plus the terminator. Element memory is taken as allocated minus
        // freed and is charged for the whole capacity, not just for the slots in use.
        bool live = rows[ZT_MEM_PATTERN].alloc_mem == static_cast<int>(sizeof(ZtPattern)) &&
                    rows[ZT_MEM_PATELT].alloc_mem - rows[ZT_MEM_PATELT].free_mem ==
                        p->capacity * static_cast<int>(sizeof(ZtPatternElt)) &&
                    rows[ZT_MEM_VALLIST].alloc_count == 19 &&
                    rows[ZT_MEM_STRING].alloc_mem == 5 && rows[ZT_MEM_MATRIX].alloc_count == 1;
        // The pattern holds its own charset reference, so both this call and the next are needed
        // before the charset rows can balance.
        ZtPatternDestroy(p);
        ZtCharSetDestroy(cs);
        bool balanced = true;
        // Bytes and counts must both agree in every row, so a block released with the wrong size
        // is caught as well as one that was never released.
        for (int k = 0; k < ZT_MEM_NUM; k++)
          balanced = balanced && rows[k].alloc_mem == rows[k].free_mem && rows[k].alloc_count == rows[k].free_count;
        return live && balanced ? 0 : 1;
      },
      &status);
  EXPECT_EQ(status, 0);
}

}  // namespace
