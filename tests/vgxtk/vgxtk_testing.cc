/*
 * Turns recorded calls into text that a test can compare, and sets up the display and context they
 * are recorded on. Decode checks a sequence's header, finds where its objects end and lets Decoder
 * walk them, with SystemNames turning indices into names. Malformed input is reported as a test
 * failure and gives an empty text. Trace applies Decode to the recorded sequences in call order,
 * and SetUp ends with a Clear so that a test starts without the calls made by the setup.
 */
#include "vgxtk_testing.hh"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vgxtk_test {

const std::vector<std::string>& SystemNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    std::ifstream in(VGXTK_NAMES_TSV);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      size_t tab = line.find('\t');
      size_t index = std::stoul(line.substr(0, tab));
      // Lines may come in any order, and skipped indices stay empty: index 79 as the first entry
      // grows the vector to 80.
      if (v.size() <= index) v.resize(index + 1);
      v[index] = line.substr(tab + 1);
    }
    return v;
  }();
  return names;
}

namespace {

struct Decoder {
  const std::string& b;
  size_t objects;  // bytes of the object area
  bool ok = true;
  bool opened = false;  // an array was just opened: no space before its first element

  // ADD_FAILURE does not stop the test, so ok has to end the decoding.
  void Fail(const std::string& why) {
    ADD_FAILURE() << why;
    ok = false;
  }

  // Here at counts from the start of the sequence, but offsets inside objects count from the
  // object area, hence the 4 added to them for the header.
  void Object(size_t at, std::string& out, int depth) {
    if (!ok) return;
    if (at + 8 > 4 + objects) return Fail("object past the object area");
    unsigned type = static_cast<unsigned char>(b[at]);
    bool exec = type & 0x80;
    uint16_t length = U16(b, at + 2);
    uint32_t value = U32(b, at + 4);
    if (b[at + 1] != 0) return Fail("non-zero tag");
    if (!out.empty() && !opened) out += ' ';
    opened = false;
    switch (type & 0x7F) {
      case 1:
        if (length != 0) return Fail("integer with a length");
        out += std::to_string(static_cast<int32_t>(value));
        break;
      case 2: {
        if (length != 0) return Fail("fixed-point real");
        float f;
        std::memcpy(&f, &value, 4);
        std::ostringstream s;
        // The r keeps a real apart from an integer: 1.0 gives r1, not 1.
        s << "r" << f;
        out += s.str();
        break;
      }
      case 4:
        if (value > 1) return Fail("boolean neither 0 nor 1");
        out += value ? "true" : "false";
        break;
      case 5:
        if (4 + value + length > b.size()) return Fail("string past the end");
        out += "(" + b.substr(4 + value, length) + ")";
        break;
      case 3: {
        std::string name;
        if (length == 0xFFFF) {
          if (value >= SystemNames().size() || SystemNames()[value].empty())
            return Fail("no such system name " + std::to_string(value));
          name = SystemNames()[value];
        } else if (length == 0) {
          name = vgxstub::UserName(static_cast<int>(value));
          if (name.empty()) return Fail("unmapped user name " + std::to_string(value));
          // A name of the system table must travel by its index.
          for (const std::string& s : SystemNames())
            if (s == name) return Fail("system name " + name + " sent as a user name");
        } else {
          return Fail("name given by text");
        }
        out += exec ? name : "/" + name;
        break;
      }
      case 9: {
        // The limit ends the recursion for an array that contains itself.
        if (depth > 8) return Fail("arrays nested too deep");
        if (value % 8 != 0 || value + 8u * length > objects) return Fail("array past the objects");
        out += exec ? "{" : "[";
        opened = true;
        for (uint16_t k = 0; k < length; ++k) Object(4 + value + 8u * k, out, depth + 1);
        // An empty array has no element to clear this, and the object after it would lose its
        // space.
        opened = false;
        out += exec ? "}" : "]";
        break;
      }
      default:
        return Fail("unexpected object type " + std::to_string(type));
    }
  }
};

}  // namespace

std::string Decode(const std::string& seq) {
  if (seq.size() < 4 || static_cast<unsigned char>(seq[0]) != 129) {
    ADD_FAILURE() << "not a binary object sequence with token 129";
    return "";
  }
  unsigned top = static_cast<unsigned char>(seq[1]);
  if (top == 0 || U16(seq, 2) != seq.size()) {
    ADD_FAILURE() << "header length " << U16(seq, 2) << " for " << seq.size() << " bytes";
    return "";
  }
  // The object area runs up to the first string.
  size_t objects = seq.size() - 4;
  // Strings lie behind the objects, so a string's offset lowers the limit, which also stops the
  // scan before string bytes are read as objects. In a 63-byte sequence with strings at 35 and
  // then 32, it goes from 59 to 35 to 32.
  for (size_t at = 4; at + 8 <= 4 + objects; at += 8)
    if ((seq[at] & 0x7F) == 5) objects = std::min<size_t>(objects, U32(seq, at + 4));
  Decoder d{seq, objects};
  if (objects % 8 != 0) d.Fail("object area not a multiple of 8");
  std::string out;
  // Array elements are reached through their arrays, not from here.
  for (unsigned k = 0; k < top && d.ok; ++k) d.Object(4 + 8 * k, out, 0);
  return d.ok ? out : "";
}

void StubTest::SetUp() {
  ASSERT_TRUE(zx::test::HaveDisplay());
  dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  screen = DefaultScreenOfDisplay(dpy);
  vgxstub::Reset();
  ctxt = vgxstub::MakeContext(dpy);
  XVGXRegisterContext(ctxt, False);
  Clear();
}

void StubTest::TearDown() {
  // TearDown runs even after a failed assertion in SetUp, possibly with no display open.
  if (!dpy) return;
  XVGXUnregisterContext(ctxt);
  if (VGXContext shared = XVGXGetSharedContext(dpy)) XVGXDestroySharedContext(shared);
  XVGXFreeDisplayInfo(dpy);
  XCloseDisplay(dpy);
  vgxstub::Reset();
}

std::vector<Call> StubTest::CallsNamed(const std::string& fn) const {
  std::vector<Call> out;
  for (const Call& c : vgxstub::Calls())
    if (c.fn == fn) out.push_back(c);
  return out;
}

std::vector<std::string> StubTest::Trace() const {
  std::vector<std::string> out;
  for (const Call& c : vgxstub::Calls()) {
    if (c.fn == "VGXBinObjSeqWrite")
      out.push_back("seq:" + Decode(c.bytes));
    else if (c.fn == "VGXWritePostScript")
      out.push_back("text:" + c.bytes);
    else if (c.fn != "VGXMapNames")  // when names are mapped is a test of its own
      out.push_back(c.fn);
  }
  return out;
}

}  // namespace vgxtk_test
