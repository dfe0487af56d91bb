// How the toolkit's PostScript procedures travel: each is a fixed program,
// turned once into a binary object sequence (token 129: low-order byte
// first, IEEE reals, 8-byte objects), into a copy of which each call patches
// its integers, reals and booleans before writing it in one piece.
//
// Programs are written token by token in a small text form: integers, "{"
// and "}" around executable arrays, 'text' for strings, /name for literal
// names, bare names for executable names, and %iN, %rN, %bN for the call's
// N-th argument as an integer, a real or a boolean.  Names of the binary
// encoding's system name table are sent by their index; every other name is
// a user name, whose index comes from one VGXMapNames call per procedure and
// process.
#ifndef VGXTK_XVGXSWRAPS_HH
#define VGXTK_XVGXSWRAPS_HH

#include <vgx/vgx.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace vgxtk {

// Object types of the binary encoding.
enum : uint8_t {
  kObjNull = 0,
  kObjInteger = 1,
  kObjReal = 2,
  kObjName = 3,
  kObjBoolean = 4,
  kObjString = 5,
  kObjArray = 9,
  kObjExec = 0x80,  // the executable attribute, or'ed into the type
};
constexpr uint8_t kTokenBinObjSeq = 129;  // low-order byte first, IEEE reals
constexpr uint16_t kSystemNameLength = 0xFFFF;

// A few system names the toolkit uses by index.
constexpr int kNameNull = 113;

// The index of a name in the binary encoding's system name table, or -1.
int SystemNameIndex(const char* name, size_t len);

// One argument of a procedure call.
struct ProcArg {
  enum Kind : uint8_t { Integer, Real, Boolean } kind;
  int i;
  double r;
  static ProcArg I(int v) { return {Integer, v, 0}; }
  static ProcArg R(double v) { return {Real, 0, v}; }
  static ProcArg B(bool v) { return {Boolean, v ? 1 : 0, 0}; }
};

// A toolkit procedure.  Built on first use; a program that cannot be built
// (memory ran out) sends nothing and is tried again next time.
class Procedure {
 public:
  explicit constexpr Procedure(const char* program) : program_(program) {}
  Procedure(const Procedure&) = delete;
  Procedure& operator=(const Procedure&) = delete;

  // Writes the sequence with the arguments patched in, then waits for the
  // context when it is in synchronous mode.
  void Send(VGXContext ctxt, std::initializer_list<ProcArg> args = {});

  // The largest sequence a procedure may build.
  static constexpr size_t kMaxBytes = 1024;

 private:
  struct Patch {
    uint16_t offset;  // of the object's value field
    uint16_t which;   // argument number, or user-name number
    uint8_t kind;     // ProcArg::Kind, or kUserName
  };
  static constexpr uint8_t kUserName = 0xFF;

  bool Build();
  bool MapNames(VGXContext ctxt);

  const char* program_;
  bool built_ = false;
  unsigned char bytes_[kMaxBytes] = {};
  size_t length_ = 0;
  Patch* patches_ = nullptr;
  size_t patchCount_ = 0;
  // The distinct user names, in the order of their first use; the first
  // index starts negative until they are mapped.
  const char** names_ = nullptr;
  char* nameText_ = nullptr;
  int* indices_ = nullptr;
  size_t nameCount_ = 0;
  size_t argCount_ = 0;
};

// Little-endian stores.
inline void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}
// One 8-byte object.
void PutObject(unsigned char* p, uint8_t type, uint8_t tag, uint16_t length, uint32_t value);
uint32_t RealBits(double v);

}  // namespace vgxtk

#endif  // VGXTK_XVGXSWRAPS_HH
