// User paths and user objects against the recording stand-in: the encoded
// user path to the byte, setbbox insertion, hit tests with and without an
// aperture, user-object indices and the current-context forms.
#include "vgxtk_testing.hh"

using namespace vgxtk_test;

namespace {

class UserPath : public StubTest {
 protected:
  // What the context was sent: each call's bytes, in order, and how many
  // binary object sequences began.
  std::string Stream(int* sequences = nullptr) const {
    std::string out;
    int n = 0;
    for (const Call& c : vgxstub::Calls()) {
      if (c.fn == "VGXBinObjSeqWrite") ++n;
      if (c.fn == "VGXBinObjSeqWrite" || c.fn == "VGXWriteStringChars") out += c.bytes;
    }
    if (sequences) *sequences = n;
    return out;
  }
};

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

TEST_F(UserPath, FixedPointPathIsExactToTheByte) {
  // Three points in 16-bit fixed point with 8 fraction bits (numType 168).
  const int16_t coords[6] = {0x0100, 0x0200, 0x0300, 0x0400, -1, 0x7FFF};
  const int16_t bbox[4] = {0, 0, 0x0A00, 0x0B00};
  const char ops[2] = {1, 3};  // moveto, lineto
  VGXDoUserPath(ctxt, coords, 6, 168, ops, 2, bbox, 179 /* ufill */);
  int sequences = 0;
  std::string expected = Bytes({
      0x81, 2, 63, 0,                    // 2 top-level objects, 40 + 3 + 10 * 2 bytes
      0x09, 0, 2, 0, 16, 0, 0, 0,        // literal array of objects 3 and 4
      0x83, 0, 0xFF, 0xFF, 179, 0, 0, 0, // ufill
      0x05, 0, 24, 0, 35, 0, 0, 0,       // number string: 24 bytes at 35
      0x05, 0, 3, 0, 32, 0, 0, 0,        // operator string: 3 bytes at 32
      0, 1, 3,                           // setbbox inserted, moveto, lineto
      149, 168, 10, 0,                   // homogeneous number array of 10
      0, 0, 0, 0, 0x00, 0x0A, 0x00, 0x0B,
      0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_EQ(Stream(&sequences), expected);
  EXPECT_EQ(sequences, 1);
  EXPECT_TRUE(CallsNamed("VGXWaitContext").empty());
}

TEST_F(UserPath, SetBBoxComesFirstAfterAnOptionalUCache) {
  const float coords[2] = {1, 2};
  const float bbox[4] = {0, 0, 5, 5};
  struct Case {
    std::vector<char> ops;
    std::string sent;
  } cases[] = {
      {{0, 1}, Bytes({0, 1})},          // already there
      {{1}, Bytes({0, 1})},             // inserted in front
      {{11, 1}, Bytes({11, 0, 1})},     // after ucache
      {{11, 0, 1}, Bytes({11, 0, 1})},  // ucache, setbbox: unchanged
      {{11}, Bytes({11})},              // ucache alone: unchanged
  };
  for (const Case& c : cases) {
    Clear();
    VGXDoUserPath(ctxt, coords, 2, 176, c.ops.data(), static_cast<int>(c.ops.size()), bbox,
                  113);
    std::string s = Stream();
    SCOPED_TRACE(testing::PrintToString(c.ops));
    size_t numOps = c.sent.size();
    ASSERT_EQ(s.size(), 40 + numOps + 6 * 4);
    EXPECT_EQ(U16(s, 2), s.size());
    EXPECT_EQ(static_cast<unsigned char>(s[1]), 1u);  // null: pushed only
    EXPECT_EQ(U16(s, 4 + 24 + 2), numOps);
    EXPECT_EQ(U32(s, 4 + 16 + 4), 32 + numOps);
    EXPECT_EQ(s.substr(36, numOps), c.sent);
    EXPECT_EQ(static_cast<unsigned char>(s[36 + numOps + 1]), 176u);
  }
}

TEST_F(UserPath, RefusedPathsSendNothing) {
  const float coords[2] = {1, 2};
  const float bbox[4] = {0, 0, 5, 5};
  const char ops[1] = {1};
  VGXDoUserPath(ctxt, coords, 2, 176, ops, 0, bbox, 179);        // no operator
  VGXDoUserPath(ctxt, coords, 2, 176, nullptr, 1, bbox, 179);    // no operators
  VGXDoUserPath(ctxt, coords, 2, 176, ops, 1, nullptr, 170);     // no box
  VGXDoUserPath(ctxt, nullptr, 2, 176, ops, 1, bbox, 179);       // no numbers
  VGXDoUserPath(nullptr, coords, 2, 176, ops, 1, bbox, 179);     // no context
  std::vector<float> big(17000);
  VGXDoUserPath(ctxt, big.data(), 17000, 176, ops, 1, bbox, 179);  // lengths past 16 bits
  EXPECT_TRUE(vgxstub::Calls().empty());
}

TEST_F(UserPath, HitTests) {
  const float coords[2] = {1, 2};
  const float bbox[4] = {0, 0, 5, 5};
  const char ops[1] = {1};
  vgxstub::Answer().boolAnswer = 1;

  // A point against the current path: the operator wraps.
  struct Wrap {
    int action;
    const char* fn;
  } wraps[] = {{90, "VGXinfill"}, {89, "VGXineofill"}, {311, "VGXinstroke"}};
  for (const Wrap& w : wraps) {
    Clear();
    EXPECT_TRUE(VGXHitUserPath(ctxt, 3.5, -2, 0, coords, 2, 176, ops, 1, bbox, w.action));
    EXPECT_EQ(Trace(), std::vector<std::string>{w.fn});
    EXPECT_EQ(vgxstub::Calls()[0].reals, (std::vector<double>{3.5, -2}));
  }

  // A point against the given path: the point, then the path with the test.
  Clear();
  EXPECT_TRUE(VGXHitUserPath(ctxt, 3.5, -2, 0, coords, 2, 176, ops, 1, bbox, 93));
  std::vector<std::string> names;
  for (const Call& c : vgxstub::Calls()) names.push_back(c.fn);
  std::vector<std::string> expected = {"VGXsendfloat", "VGXsendfloat", "VGXBinObjSeqWrite"};
  expected.insert(expected.end(), 5, "VGXWriteStringChars");
  expected.push_back("VGXgetboolean");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(vgxstub::Calls()[0].reals, std::vector<double>{3.5});
  EXPECT_EQ(vgxstub::Calls()[1].reals, std::vector<double>{-2});
  EXPECT_EQ(U32(vgxstub::Calls()[2].bytes, 16), 93u);  // inufill
}

TEST_F(UserPath, ApertureIsACircleOfSingleReals) {
  const int16_t coords[2] = {1, 2};
  const int16_t bbox[4] = {0, 0, 5, 5};
  const char ops[1] = {1};
  for (int action : {90, 312}) {
    Clear();
    vgxstub::Answer().boolAnswer = 0;
    EXPECT_FALSE(VGXHitUserPath(ctxt, 10, 20, 2, coords, 2, 160, ops, 1, bbox, action));
    int sequences = 0;
    std::string s = Stream(&sequences);
    // The aperture: arc from x, y, radius, 0, 360 in a box around the point.
    const float aperture[9] = {8, 18, 12, 22, 10, 20, 2, 0, 360};
    std::string numbers(reinterpret_cast<const char*>(aperture), sizeof aperture);
    EXPECT_EQ(s.substr(36, 2), Bytes({0, 7}));
    EXPECT_EQ(s.substr(38, 4), Bytes({149, 176, 9, 0}));
    EXPECT_EQ(s.substr(42, 36), numbers);
    EXPECT_EQ(U32(s, 16), static_cast<uint32_t>(action == 90 ? 90 : 113));
    EXPECT_EQ(sequences, action == 90 ? 1 : 2);
    if (action == 312) {
      // Then the caller's path with the test.
      EXPECT_EQ(static_cast<unsigned char>(s[78 + 1]), 2u);
      EXPECT_EQ(U32(s, 78 + 16), 312u);
    }
    EXPECT_EQ(CallsNamed("VGXgetboolean").size(), 1u);
  }
}

TEST_F(UserPath, OtherActionsAreNoHitTests) {
  const float coords[2] = {1, 2};
  const float bbox[4] = {0, 0, 5, 5};
  const char ops[1] = {1};
  vgxstub::Answer().boolAnswer = 1;
  for (double radius : {0.0, 3.0})
    EXPECT_FALSE(VGXHitUserPath(ctxt, 1, 1, radius, coords, 2, 176, ops, 1, bbox, 179));
  EXPECT_FALSE(VGXHitUserPath(nullptr, 1, 1, 0, coords, 2, 176, ops, 1, bbox, 90));
  EXPECT_TRUE(vgxstub::Calls().empty());
}

TEST_F(UserPath, UserObjectIndices) {
  int first = VGXDefineAsUserObj(ctxt);
  EXPECT_NE(first, 0);
  EXPECT_EQ(Trace().back(), "seq:" + std::to_string(first) + " exch defineuserobject");
  int reserved = VGXReserveUserObjIndices(ctxt, 5);
  EXPECT_GT(reserved, first);
  // The next fresh index comes after the five.
  Clear();
  EXPECT_EQ(VGXDefineAsUserObj(ctxt), reserved + 5);
  EXPECT_EQ(VGXReserveUserObjIndices(ctxt, 1), reserved + 6);
  EXPECT_EQ(VGXReserveUserObjIndices(ctxt, 0), reserved + 7);
  VGXRedefineUserObj(ctxt, 42);
  VGXUndefineUserObj(ctxt, 42);
  VGXReturnUserObjIndices(ctxt, reserved, 5);
  std::vector<std::string> trace = Trace();
  trace.erase(std::remove(trace.begin(), trace.end(), "VGXNewUserObjectIndex"), trace.end());
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "seq:" + std::to_string(reserved + 5) + " exch defineuserobject",
                       "seq:42 exch defineuserobject", "seq:42 undefineuserobject"}));
}

TEST_F(UserPath, CurrentContextForms) {
  const float coords[2] = {1, 2};
  const float bbox[4] = {0, 0, 5, 5};
  const char ops[1] = {1};
  VGXSetContext(ctxt);
  vgxstub::Answer().boolAnswer = 1;
  PSDoUserPath(coords, 2, 176, ops, 1, bbox, 179);
  EXPECT_TRUE(PSHitUserPath(1, 1, 0, coords, 2, 176, ops, 1, bbox, 90));
  int index = PSDefineAsUserObj();
  PSRedefineUserObj(index);
  PSUndefineUserObj(index);
  EXPECT_NE(PSReserveUserObjIndices(2), 0);
  PSReturnUserObjIndices(1, 2);
  VGXSetContext(nullptr);
  for (const Call& c : vgxstub::Calls()) {
    if (c.fn == "VGXNewUserObjectIndex" || c.fn == "VGXMapNames") continue;
    EXPECT_EQ(c.ctxt, ctxt) << c.fn;
  }
  EXPECT_EQ(CallsNamed("VGXBinObjSeqWrite").size(), 4u);
}

}  // namespace
