// The toolkit's PostScript procedures of shared contexts and context
// parameters, and the machinery that turns every toolkit procedure into one
// binary object sequence (see XVGXswraps.hh).
#include "XVGXswraps.hh"

#include <vgxtk/vgxtk.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The system name table of the binary encoding (a name at index i is sent as
// system name i), generated from the project's table by vgx's build.
#include "lang/system_names.hh"

namespace vgxtk {
namespace {

// A parsed program: a tree of objects below one top-level array.
struct Node {
  // The low seven bits hold the object type, which is why readers mask with 0x7F before comparing.
  uint8_t type = kObjNull;  // with kObjExec for executable objects
  int32_t value = 0;
  int arg = -1;  // the call's argument this object carries, or -1
  ProcArg::Kind kind = ProcArg::Integer;
  std::string text;       // names and strings
  std::vector<int> kids;  // arrays
};

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t'; }
// The end of the program counts as a delimiter, so the last word ends there. Brackets and slashes
// do not, so programs must write "[ ]" with spaces.
bool IsDelimiter(char c) { return IsSpace(c) || c == '{' || c == '}' || c == '\0'; }

// Parses the program into nodes[0] (the top level) and the nodes below it;
// false on a malformed program.
bool Parse(const char* p, std::vector<Node>& nodes) {
  nodes.assign(1, Node{});
  nodes[0].type = kObjArray;
  // The stack of arrays still open, innermost last. It holds indices and not pointers, because
  // nodes moves its elements when it grows.
  std::vector<int> open{0};
  while (*p) {
    if (IsSpace(*p)) {
      ++p;
      continue;
    }
    if (*p == '}') {
      // Only the top level is open, so this brace closes nothing.
      if (open.size() < 2) return false;
      open.pop_back();
      ++p;
      continue;
    }
    Node n;
    if (*p == '{') {
      n.type = kObjArray | kObjExec;
      ++p;
    } else if (*p == '\'') {
      // A string runs to the next single quote with no escapes, so it may hold braces and
      // parentheses but not a quote.
      const char* end = std::strchr(p + 1, '\'');
      if (!end) return false;
      n.type = kObjString;
      n.text.assign(p + 1, end);
      p = end + 1;
    } else {
      const char* start = p;
      while (!IsDelimiter(*p)) ++p;
      std::string word(start, p);
      char* rest = nullptr;
      // The result is used only if the whole word was consumed: "20" becomes an integer, while a
      // word such as "99#2" stops at the # and stays a name.
      long v = std::strtol(word.c_str(), &rest, 10);
      if (word[0] == '%' && word.size() > 2) {
        // For "%i10" the letter gives the kind and the digits from the third character on give
        // argument 10. Trailing characters make the program malformed.
        n.arg = static_cast<int>(std::strtol(word.c_str() + 2, &rest, 10));
        if (*rest) return false;
        switch (word[1]) {
          case 'i': n.type = kObjInteger; n.kind = ProcArg::Integer; break;
          case 'r': n.type = kObjReal; n.kind = ProcArg::Real; break;
          case 'b': n.type = kObjBoolean; n.kind = ProcArg::Boolean; break;
          default: return false;
        }
      } else if (rest && !*rest && rest != word.c_str()) {
        n.type = kObjInteger;
        n.value = static_cast<int32_t>(v);
      } else if (word[0] == '/') {
        if (word.size() < 2) return false;
        n.type = kObjName;
        n.text = word.substr(1);
      } else {
        n.type = kObjName | kObjExec;
        n.text = word;
      }
    }
    // Worked out first because n is moved into the vector on the next line.
    bool isArray = (n.type & 0x7F) == kObjArray;
    nodes.push_back(std::move(n));
    int id = static_cast<int>(nodes.size() - 1);
    // The new node joins its parent before it is opened itself, so the kids keep the order of the
    // program text.
    nodes[static_cast<size_t>(open.back())].kids.push_back(id);
    if (isArray) open.push_back(id);
  }
  // More than one entry means that a brace was never closed.
  return open.size() == 1;
}

}  // namespace

int SystemNameIndex(const char* name, size_t len) {
  for (size_t i = 0; i < vgx::kSystemNameCount; ++i) {
    const char* s = vgx::kSystemNames[i];
    // Empty table entries are skipped, and the length is compared first so that a name does not
    // match a longer one that starts with it.
    if (*s && std::strlen(s) == len && std::memcmp(s, name, len) == 0) return static_cast<int>(i);
  }
  return -1;
}

void PutObject(unsigned char* p, uint8_t type, uint8_t tag, uint16_t length, uint32_t value) {
  p[0] = type;
  p[1] = tag;
  PutU16(p + 2, length);
  PutU32(p + 4, value);
}

uint32_t RealBits(double v) {
  float f = static_cast<float>(v);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Turns the program text into a finished byte template plus a list of the places to fill in later.
// Running out of memory returns false like a malformed program, and built_ stays false, so the
// next Send tries again.
bool Procedure::Build() try {
  std::vector<Node> nodes;
  if (!Parse(program_, nodes)) return false;

  // Objects in breadth-first order: the top level first, then the elements
  // of each array in the order the arrays were laid out.
  std::vector<int> order(nodes[0].kids);
  std::vector<uint32_t> firstElement(nodes.size(), 0);
  // The vector grows while it is walked, so nested arrays get their turn later. In "{pop 0} dup
  // {pop 0} exec" the top level takes 4 objects, so the first array's elements start at offset 32
  // and the second's at 48.
  for (size_t k = 0; k < order.size(); ++k) {
    const Node& n = nodes[static_cast<size_t>(order[k])];
    if ((n.type & 0x7F) == kObjArray) {
      firstElement[static_cast<size_t>(order[k])] = static_cast<uint32_t>(order.size() * 8);
      order.insert(order.end(), n.kids.begin(), n.kids.end());
    }
  }
  // Only string texts travel in the sequence; the texts of names are left out of the sum.
  size_t stringBytes = 0;
  for (int id : order) stringBytes += nodes[static_cast<size_t>(id)].text.size() *
                                      ((nodes[static_cast<size_t>(id)].type & 0x7F) == kObjString);
  size_t topCount = nodes[0].kids.size();
  size_t total = 4 + order.size() * 8 + stringBytes;
  // The count of top-level objects is sent in one byte, hence the limit of 255. The size check
  // must precede the writes below, which go straight into bytes_.
  if (topCount == 0 || topCount > 255 || total > kMaxBytes) return false;

  std::vector<Patch> patches;
  std::vector<std::string> names;
  size_t args = 0;
  unsigned char* obj = bytes_ + 4;
  // String texts follow the last object. Like the array offsets, this one counts from the first
  // object and not from the 4-byte header.
  uint32_t stringOffset = static_cast<uint32_t>(order.size() * 8);
  for (size_t k = 0; k < order.size(); ++k, obj += 8) {
    const Node& n = nodes[static_cast<size_t>(order[k])];
    // The value field lies 4 bytes into its object, so the first object's value is at offset 8 of
    // the sequence.
    uint16_t valueAt = static_cast<uint16_t>(obj + 4 - bytes_);
    switch (n.type & 0x7F) {
      case kObjArray:
        PutObject(obj, n.type, 0, static_cast<uint16_t>(n.kids.size()),
                  firstElement[static_cast<size_t>(order[k])]);
        break;
      case kObjString:
        PutObject(obj, n.type, 0, static_cast<uint16_t>(n.text.size()), stringOffset);
        std::memcpy(bytes_ + 4 + stringOffset, n.text.data(), n.text.size());
        stringOffset += static_cast<uint32_t>(n.text.size());
        break;
      case kObjName: {
        int sys = SystemNameIndex(n.text.data(), n.text.size());
        if (sys >= 0) {
          PutObject(obj, n.type, 0, kSystemNameLength, static_cast<uint32_t>(sys));
          break;
        }
        // A name used repeatedly, such as colorinfo, is kept once and mapped once, while each of
        // its uses gets a patch of its own.
        size_t which = 0;
        while (which < names.size() && names[which] != n.text) ++which;
        if (which == names.size()) names.push_back(n.text);
        PutObject(obj, n.type, 0, 0, 0);
        patches.push_back({valueAt, static_cast<uint16_t>(which), kUserName});
        break;
      }
      default:  // integers, reals and booleans
        PutObject(obj, n.type, 0, 0, static_cast<uint32_t>(n.value));
        if (n.arg >= 0) {
          patches.push_back({valueAt, static_cast<uint16_t>(n.arg), n.kind});
          // The highest argument number plus one, so a program that uses only %i2 still expects
          // three arguments.
          if (static_cast<size_t>(n.arg) + 1 > args) args = static_cast<size_t>(n.arg) + 1;
        }
        break;
    }
  }
  bytes_[0] = kTokenBinObjSeq;
  bytes_[1] = static_cast<unsigned char>(topCount);
  PutU16(bytes_ + 2, static_cast<uint16_t>(total));

  // The user names live for the process, in one block each for the texts,
  // the name pointers and their indices.
  size_t textBytes = 0;
  for (const std::string& s : names) textBytes += s.size() + 1;
  // The extra byte keeps each request above zero, so a null result means failure even when there
  // are no patches or names.
  auto* p = static_cast<Patch*>(std::malloc(patches.size() * sizeof(Patch) + 1));
  auto* namePtrs = static_cast<const char**>(std::malloc(names.size() * sizeof(char*) + 1));
  auto* text = static_cast<char*>(std::malloc(textBytes + 1));
  auto* idx = static_cast<int*>(std::malloc(names.size() * sizeof(int) + 1));
  if (!p || !namePtrs || !text || !idx) {
    std::free(p);
    std::free(namePtrs);
    std::free(text);
    std::free(idx);
    return false;
  }
  if (!patches.empty()) std::memcpy(p, patches.data(), patches.size() * sizeof(Patch));
  char* t = text;
  for (size_t k = 0; k < names.size(); ++k) {
    std::memcpy(t, names[k].c_str(), names[k].size() + 1);
    namePtrs[k] = t;
    // -1 marks a name as not yet mapped; MapNames looks at the first entry to tell.
    idx[k] = -1;
    t += names[k].size() + 1;
  }
  // The members are assigned only after all four blocks were obtained, so a failed build leaves
  // none of them pointing at freed memory.
  patches_ = p;
  patchCount_ = patches.size();
  names_ = namePtrs;
  nameText_ = text;
  indices_ = idx;
  nameCount_ = names.size();
  argCount_ = args;
  length_ = total;
  built_ = true;
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

bool Procedure::MapNames(VGXContext ctxt) {
  // The names are mapped by the first context that sends the procedure, and the indices then serve
  // all contexts.
  if (nameCount_ == 0 || indices_[0] >= 0) return true;
  // Large enough because each distinct name has at least one 8-byte object in a sequence of at
  // most kMaxBytes.
  int* ptrs[kMaxBytes / 8];
  for (size_t k = 0; k < nameCount_; ++k) ptrs[k] = &indices_[k];
  VGXMapNames(ctxt, static_cast<unsigned int>(nameCount_), names_, ptrs);
  // An index that is still negative means the mapping failed. Send then writes nothing, and a
  // later call asks again.
  if (indices_[0] < 0) return false;
  for (size_t k = 0; k < patchCount_; ++k)
    if (patches_[k].kind == kUserName)
      PutU32(bytes_ + patches_[k].offset, static_cast<uint32_t>(indices_[patches_[k].which]));
  return true;
}

// Nothing is written, and nothing reported, when the context is null, the program cannot be built,
// the argument count differs or the names cannot be mapped.
void Procedure::Send(VGXContext ctxt, std::initializer_list<ProcArg> args) {
  if (!ctxt) return;
  if (!built_ && !Build()) return;
  if (args.size() != argCount_ || !MapNames(ctxt)) return;
  // The arguments go into a copy, so the stored template can be reused for the next call and for
  // other contexts.
  unsigned char buf[kMaxBytes];
  std::memcpy(buf, bytes_, length_);
  for (size_t k = 0; k < patchCount_; ++k) {
    const Patch& pt = patches_[k];
    // User names were already written into the template by MapNames.
    if (pt.kind == kUserName) continue;
    const ProcArg& a = args.begin()[pt.which];
    // An integer given for a real placeholder is converted, so 1 is sent as the float bits
    // 0x3F800000. A Boolean argument is reduced to 0 or 1, so any nonzero Bool counts as true.
    uint32_t v = pt.kind == ProcArg::Real
                     ? RealBits(a.kind == ProcArg::Real ? a.r : a.i)
                     : static_cast<uint32_t>(a.kind == ProcArg::Boolean ? (a.i != 0) : a.i);
    PutU32(buf + pt.offset, v);
  }
  VGXBinObjSeqWrite(ctxt, buf, static_cast<unsigned int>(length_));
  // With the sync flag set, each procedure is followed by a wait for the context before Send
  // returns.
  if (ctxt->contextFlags & VGX_FLAG_SYNC) VGXWaitContext(ctxt);
}

}  // namespace vgxtk

// ---- The procedures of shared contexts and context parameters ----------

using vgxtk::ProcArg;
using vgxtk::Procedure;

// The dictionary goes into userdict under its own name, where the later procedures look it up.
// This has to run before any of them.
void _VGXSInstallVGXlibDict(VGXContext ctxt) {
  static Procedure proc("userdict /$Orvik$VGX$Lib$Dict 20 dict put");
  proc.Send(ctxt);
}

void _VGXSSetContextParameters(VGXContext ctxt, int gc, int drawable, int height,
                               int colormap, int rgbBase, int redMax, int redMult,
                               int greenMax, int greenMult, int blueMax, int blueMult,
                               int grayBase, int grayMax, int grayMult, Bool doGC,
                               Bool doDrawable, Bool doRGB, Bool doGray) {
  // Arguments: 0 gc, 1 drawable, 2 height, 3 colormap, 4 rgbBase, 5 redMax,
  // 6 redMult, 7 greenMax, 8 greenMult, 9 blueMax, 10 blueMult, 11 grayBase,
  // 12 grayMax, 13 grayMult, 14 doGC, 15 doDrawable, 16 doRGB, 17 doGray.
  static Procedure proc(
      "$Orvik$VGX$Lib$Dict begin currentXgcdrawablecolor /colorinfo exch def "
      "%b14 {4 -1 roll pop %i0 4 1 roll} if "
      "%b15 {pop pop 0 %i2 3 -1 roll pop %i1 3 1 roll} if "
      "%b16 {colorinfo 3 %i5 put colorinfo 4 %i6 put colorinfo 5 %i7 put "
      "colorinfo 6 %i8 put colorinfo 7 %i9 put colorinfo 8 %i10 put "
      "colorinfo 9 %i4 put colorinfo 10 %i3 put} if "
      "%b17 {colorinfo 0 %i12 put colorinfo 1 %i13 put colorinfo 2 %i11 put "
      "colorinfo 10 0 put} if "
      "colorinfo setXgcdrawablecolor end");
  // The position in this list is the placeholder number, so the order must follow the table above
  // and all 18 values must be present.
  proc.Send(ctxt, {ProcArg::I(gc), ProcArg::I(drawable), ProcArg::I(height),
                   ProcArg::I(colormap), ProcArg::I(rgbBase), ProcArg::I(redMax),
                   ProcArg::I(redMult), ProcArg::I(greenMax), ProcArg::I(greenMult),
                   ProcArg::I(blueMax), ProcArg::I(blueMult), ProcArg::I(grayBase),
                   ProcArg::I(grayMax), ProcArg::I(grayMult), ProcArg::B(doGC),
                   ProcArg::B(doDrawable), ProcArg::B(doRGB), ProcArg::B(doGray)});
}

// The three pops drop the old offsets and drawable and keep the GC. For drawable 25 and height 300
// the stack then becomes gc 25 0 300, which puts the origin at the bottom left of the drawable.
void _VGXSSetContextDrawable(VGXContext ctxt, int drawable, int height) {
  static Procedure proc("currentXgcdrawable pop pop pop %i0 0 %i1 setXgcdrawable");
  proc.Send(ctxt, {ProcArg::I(drawable), ProcArg::I(height)});
}

// gstate makes a new object holding a copy of the current graphics state, which is then stored
// under the index.
void _VGXSCaptureGState(VGXContext ctxt, int index) {
  static Procedure proc("%i0 gstate defineuserobject");
  proc.Send(ctxt, {ProcArg::I(index)});
}

// currentgstate overwrites the stored object in place and leaves it on the stack, so the pop is
// needed to keep the stack level. The index must already hold a graphics state.
void _VGXSUpdateGState(VGXContext ctxt, int index) {
  static Procedure proc("%i0 execuserobject currentgstate pop");
  proc.Send(ctxt, {ProcArg::I(index)});
}

void _VGXSRestoreGState(VGXContext ctxt, int index) {
  static Procedure proc("%i0 execuserobject setgstate");
  proc.Send(ctxt, {ProcArg::I(index)});
}

// Takes the object from the top of the operand stack, so the caller must have left it there; exch
// puts the index below it.
void _VGXSDefineUserObject(VGXContext ctxt, int index) {
  static Procedure proc("%i0 exch defineuserobject");
  proc.Send(ctxt, {ProcArg::I(index)});
}

void _VGXSUndefineUserObject(VGXContext ctxt, int index) {
  static Procedure proc("%i0 undefineuserobject");
  proc.Send(ctxt, {ProcArg::I(index)});
}
