// User paths: the array form ([llx lly urx ury setbbox x y moveto ...]) and
// the encoded form (an encoded number string and an operator string with
// repeat counts) decode into one list of operations, which builds a path
// under the CTM.  The user-path cache is the interpreter's business; here
// ucache is only accepted in its place.
#ifndef VGX_GFX_UPATH_HH
#define VGX_GFX_UPATH_HH

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/path.hh"

namespace vgx::gfx {

// The operator codes of the encoded form.
enum class UPathOp : uint8_t {
  kSetBBox = 0,
  kMoveTo = 1,
  kRMoveTo = 2,
  kLineTo = 3,
  kRLineTo = 4,
  kCurveTo = 5,
  kRCurveTo = 6,
  kArc = 7,
  kArcN = 8,
  kArcT = 9,
  kClosePath = 10,
  kUCache = 11,
};

// Operands each operator takes.
int UPathArity(UPathOp op);

// One element of the array form: a number or an operator.
struct UPathToken {
  bool is_op = false;
  UPathOp op = UPathOp::kClosePath;
  double num = 0;
};

// An encoded number string (token 149, a representation code 0-49 or
// 128-177, a count, the numbers): kTypeCheck when it is malformed or
// shorter than its count says.
Result DecodeNumberString(const uint8_t* data, size_t size, std::vector<double>* out);

// The encoded form as tokens: each operator takes its operands from the
// numbers in order; bytes 32-255 repeat the next operator (byte - 32)
// times.  kTypeCheck for an unknown operator code, too few numbers or
// numbers left over.
Result DecodeEncodedUserPath(const std::vector<double>& nums, const uint8_t* ops, size_t nops,
                             std::vector<UPathToken>* out);

struct UserPath {
  Path path;  // device space
  BBox bbox;  // user space, from setbbox
  bool ucache = false;
};

// Runs the tokens under the CTM: an optional ucache, then setbbox, then
// path construction.  kTypeCheck when setbbox is missing or misplaced or an
// operator lacks operands; kRangeCheck when the path leaves the box;
// kNoCurrentPoint for a relative operator or arct without a current point.
Result BuildUserPath(const std::vector<UPathToken>& tokens, const Matrix& ctm, UserPath* out);

// upath: the current path as array-form tokens in user space, setbbox
// first (the path's bounding box, as pathbbox gives it) and ucache before
// it when asked.  kNoCurrentPoint for an empty path, kUndefinedResult for a
// singular CTM.
Result ToUserPath(const Path& path, const Matrix& ctm, bool ucache, std::vector<UPathToken>* out);

}  // namespace vgx::gfx

#endif  // VGX_GFX_UPATH_HH
