// Type 42 sfnts strings put back together and read from memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_test.hh"
#include "font/ftface.hh"
#include "harness.hh"
#include "font/type42.hh"

using namespace vgx::font;
using vgx_font_test::Str;
using vgx_font_test::View;

namespace {

// Joins lists of strings into one TrueType font and checks the result against the file they were
// cut from, byte for byte and then by one glyph's outline loaded through Face; malformed lists
// must be refused. Assemble passes views of the strings, which therefore have to live until
// AssembleSfnts returns.
Type42Status Assemble(const std::vector<std::string>& strings, Bytes* out) {
  std::vector<ByteView> views;
  for (const std::string& s : strings) views.push_back(View(s));
  return AssembleSfnts(views.data(), views.size(), out);
}

}  // namespace

TEST(Type42, StringsJoinIntoTheFontAndDropTheirPadding) {
  std::string ttf = zx::test::ReadFile(zx::test::kDejaVuSans);
  ASSERT_GT(ttf.size(), 100000u);
  // Writers cut the font into strings under 64K; an odd-length string
  // ends in a pad byte.
  std::vector<std::string> even, padded;
  // A full piece is 65534 bytes, an even length, and becomes 65535 with the zero added. The size
  // asserted above guarantees at least two pieces, so there is a join to test.
  for (std::size_t at = 0; at < ttf.size(); at += 65534) {
    even.push_back(ttf.substr(at, 65534));
    padded.push_back(ttf.substr(at, 65534) + '\0');
  }
  Bytes a, b;
  ASSERT_EQ(Assemble(even, &a), Type42Status::kOk);
  ASSERT_EQ(Assemble(padded, &b), Type42Status::kOk);
  EXPECT_EQ(Str(a), ttf);
  EXPECT_EQ(Str(b), ttf);

  // b is handed over here, so its comparison with the file has to come first.
  Face* from_memory = Face::OpenMemory(static_cast<Bytes&&>(b));
  Face* from_file = Face::OpenFile(zx::test::kDejaVuSans);
  ASSERT_NE(from_memory, nullptr);
  ASSERT_NE(from_file, nullptr);
  unsigned g1, g2;
  ASSERT_TRUE(from_memory->GlyphByName("ampersand", &g1));
  ASSERT_TRUE(from_file->GlyphByName("ampersand", &g2));
  vgx_font_test::TextSink p1, p2;
  ASSERT_TRUE(from_memory->Outline(g1, {}, p1));
  ASSERT_TRUE(from_file->Outline(g2, {}, p2));
  EXPECT_EQ(p1.text, p2.text);
  Delete(from_memory);
  Delete(from_file);
}

TEST(Type42, DataThatIsNoSfntIsRefused) {
  std::string ttf = zx::test::ReadFile(zx::test::kDejaVuSans);
  std::string bad_version = ttf;
  bad_version[0] = 'X';
  struct Case {
    const char* what;
    std::vector<std::string> strings;
  };
  // The last case is a complete 12-byte header whose table count is zero, so it is refused for its
  // empty directory and not for its length.
  const Case cases[] = {
      {"nothing", {}},
      {"too short", {ttf.substr(0, 10)}},
      {"wrong version", {bad_version}},
      {"tables cut off", {ttf.substr(0, ttf.size() / 2)}},
      {"empty directory", {std::string("\0\1\0\0\0\0\0\0\0\0\0\0", 12)}},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(Assemble(c.strings, &out), Type42Status::kInvalid) << c.what;
  }
  // Bytes after the last table are not part of the font.
  Bytes out;
  // The junk is 14 bytes, an even length, so dropping an odd string's pad byte cannot account for
  // its removal.
  ASSERT_EQ(Assemble({ttf, "trailing junk!"}, &out), Type42Status::kOk);
  EXPECT_EQ(out.size(), ttf.size());
}
