// User paths and user objects.  A user path travels as one binary object
// sequence: a literal array of the encoded number string and the operator
// string, and the operator applied to it.  The 36 bytes of header and
// objects go first; the two strings follow as raw bytes, so that the
// caller's numbers are sent as they are, without a copy.
#include <vgxtk/vgxtk.h>

#include "XVGXshare.hh"
#include "XVGXswraps.hh"

namespace vgxtk {
namespace {

constexpr char kOpSetBBox = 0;
constexpr char kOpArc = 7;
constexpr char kOpUCache = 11;
constexpr unsigned char kHomogeneousNumberArray = 149;
constexpr int kNumTypeIEEEReal = 176;

// The system-name indices of the hit-test operators.
constexpr int kInEOFill = 89, kInFill = 90, kInUEOFill = 92, kInUFill = 93;
constexpr int kInStroke = 311, kInUStroke = 312;

int NumberSize(int numType) { return numType >= 160 && numType <= 175 ? 2 : 4; }

}  // namespace
}  // namespace vgxtk

using namespace vgxtk;

void VGXDoUserPath(VGXContext ctxt, const void* coords, int numCoords, int numType,
                   const char* ops, int numOps, const void* bbox, int action) {
  if (!ctxt || !ops || numOps < 1 || !bbox || numCoords < 0 || (numCoords > 0 && !coords))
    return;
  const unsigned long size = static_cast<unsigned long>(NumberSize(numType));
  // setbbox comes first, after an optional leading ucache.
  bool leadingUCache = ops[0] == kOpUCache;
  bool insert = leadingUCache ? numOps >= 2 && ops[1] != kOpSetBBox : ops[0] != kOpSetBBox;
  unsigned long opCount = static_cast<unsigned long>(numOps) + (insert ? 1 : 0);
  unsigned long numberCount = static_cast<unsigned long>(numCoords) + 4;
  unsigned long numberBytes = 4 + numberCount * size;
  unsigned long total = 36 + opCount + numberBytes;
  // Lengths and counts of the encoding are 16 bits: a path that does not fit
  // is not sent rather than sent with its lengths cut short.
  if (total > 0xFFFF) return;

  unsigned char head[36];
  head[0] = kTokenBinObjSeq;
  head[1] = action == kNameNull ? 1 : 2;
  PutU16(head + 2, static_cast<uint16_t>(total));
  PutObject(head + 4, kObjArray, 0, 2, 16);
  PutObject(head + 12, kObjName | kObjExec, 0, kSystemNameLength, static_cast<uint32_t>(action));
  PutObject(head + 20, kObjString, 0, static_cast<uint16_t>(numberBytes),
            static_cast<uint32_t>(32 + opCount));
  PutObject(head + 28, kObjString, 0, static_cast<uint16_t>(opCount), 32);
  VGXBinObjSeqWrite(ctxt, head, sizeof head);

  const char* rest = ops;
  unsigned int restCount = static_cast<unsigned int>(numOps);
  if (insert) {
    char lead[2];
    unsigned int n = 0;
    if (leadingUCache) {
      lead[n++] = kOpUCache;
      ++rest;
      --restCount;
    }
    lead[n++] = kOpSetBBox;
    VGXWriteStringChars(ctxt, lead, n);
  }
  if (restCount > 0) VGXWriteStringChars(ctxt, rest, restCount);
  unsigned char numberHead[4] = {kHomogeneousNumberArray, static_cast<unsigned char>(numType), 0,
                                 0};
  PutU16(numberHead + 2, static_cast<uint16_t>(numberCount));
  VGXWriteStringChars(ctxt, reinterpret_cast<const char*>(numberHead), 4);
  VGXWriteStringChars(ctxt, static_cast<const char*>(bbox), static_cast<unsigned int>(4 * size));
  if (numCoords > 0)
    VGXWriteStringChars(ctxt, static_cast<const char*>(coords),
                        static_cast<unsigned int>(static_cast<unsigned long>(numCoords) * size));
}

void PSDoUserPath(const void* coords, int numCoords, int numType, const char* ops, int numOps,
                  const void* bbox, int action) {
  VGXDoUserPath(VGXGetCurrentContext(), coords, numCoords, numType, ops, numOps, bbox, action);
}

Bool VGXHitUserPath(VGXContext ctxt, double x, double y, double radius, const void* coords,
                    int numCoords, int numType, const char* ops, int numOps, const void* bbox,
                    int action) {
  if (!ctxt) return False;
  bool currentPath = action == kInFill || action == kInEOFill || action == kInStroke;
  bool userPath = action == kInUFill || action == kInUEOFill || action == kInUStroke;
  if (!currentPath && !userPath) return False;
  int hit = 0;
  if (radius != 0) {
    // The aperture: a full circle of the radius around the point.
    float r = static_cast<float>(radius), fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float aperture[5] = {fx, fy, r, 0.0f, 360.0f};
    const float box[4] = {fx - r, fy - r, fx + r, fy + r};
    const char arc = kOpArc;
    if (currentPath) {
      VGXDoUserPath(ctxt, aperture, 5, kNumTypeIEEEReal, &arc, 1, box, action);
    } else {
      VGXDoUserPath(ctxt, aperture, 5, kNumTypeIEEEReal, &arc, 1, box, kNameNull);
      VGXDoUserPath(ctxt, coords, numCoords, numType, ops, numOps, bbox, action);
    }
  } else if (currentPath) {
    if (action == kInFill)
      VGXinfill(ctxt, x, y, &hit);
    else if (action == kInEOFill)
      VGXineofill(ctxt, x, y, &hit);
    else
      VGXinstroke(ctxt, x, y, &hit);
    return hit ? True : False;
  } else {
    VGXsendfloat(ctxt, x);
    VGXsendfloat(ctxt, y);
    VGXDoUserPath(ctxt, coords, numCoords, numType, ops, numOps, bbox, action);
  }
  VGXgetboolean(ctxt, &hit);
  return hit ? True : False;
}

Bool PSHitUserPath(double x, double y, double radius, const void* coords, int numCoords,
                   int numType, const char* ops, int numOps, const void* bbox, int action) {
  return VGXHitUserPath(VGXGetCurrentContext(), x, y, radius, coords, numCoords, numType, ops,
                        numOps, bbox, action);
}

// ---- User objects ----------------------------------------------------------

int VGXDefineAsUserObj(VGXContext ctxt) {
  int index = NewUserObjectIndex();
  _VGXSDefineUserObject(ctxt, index);
  return index;
}
int PSDefineAsUserObj(void) { return VGXDefineAsUserObj(VGXGetCurrentContext()); }

void VGXRedefineUserObj(VGXContext ctxt, int userObjIndex) {
  _VGXSDefineUserObject(ctxt, userObjIndex);
}
void PSRedefineUserObj(int userObjIndex) {
  VGXRedefineUserObj(VGXGetCurrentContext(), userObjIndex);
}

void VGXUndefineUserObj(VGXContext ctxt, int userObjIndex) {
  _VGXSUndefineUserObject(ctxt, userObjIndex);
}
void PSUndefineUserObj(int userObjIndex) {
  VGXUndefineUserObj(VGXGetCurrentContext(), userObjIndex);
}

int VGXReserveUserObjIndices(VGXContext, int count) {
  // vgx hands out indices in sequence, so the ones drawn after the first
  // are the ones that follow it.
  int first = NewUserObjectIndex();
  for (int k = 1; k < count; ++k) VGXNewUserObjectIndex();
  return first;
}
int PSReserveUserObjIndices(int count) {
  return VGXReserveUserObjIndices(VGXGetCurrentContext(), count);
}

void VGXReturnUserObjIndices(VGXContext, int, int) {}
void PSReturnUserObjIndices(int, int) {}
