// object: the one value type of the interpreter, and the memory that
// composite values live in.
//
// Every PostScript object is an Obj: a type tag, attributes (executable bit,
// access, which VM it lives in) and a payload.  Simple objects (integers,
// reals, booleans, names, operators, marks, null) carry their value in the
// payload; composite objects (arrays, packed arrays, strings, dictionaries,
// files, gstates) carry a reference to a Body in a VM plus, for arrays and
// strings, the offset and length of the interval they see, so getinterval
// shares the elements as the language requires.
//
// A space has two VMs, local and global.  Save levels live with the local
// VM: save records a level, modifications of bodies made before the latest
// save are snapshotted once per save (copy on first write), and restore
// puts the snapshots back and discards the bodies created since.  Strings
// are snapshotted like arrays, so restore puts their contents back too.
#ifndef VGX_LANG_OBJECT_HH
#define VGX_LANG_OBJECT_HH

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vgx {

// Object types, in the order of the type names the `type` operator returns.
enum class T : uint8_t {
  Null, Integer, Real, Boolean, Name, Operator, Mark,
  Array, PackedArray, String, Dict, File, Save, GState, FontID,
  Count
};

// Type masks for operand checks.
constexpr uint32_t M(T t) { return 1u << static_cast<unsigned>(t); }
constexpr uint32_t kAny = 0xffffu;
constexpr uint32_t kNum = M(T::Integer) | M(T::Real);
constexpr uint32_t kArr = M(T::Array) | M(T::PackedArray);
constexpr uint32_t kProc = kArr;

// Attribute bits.
constexpr uint8_t kExec = 0x01;
constexpr uint8_t kAccShift = 1;       // two bits of access
constexpr uint8_t kAccMask = 0x06;
constexpr uint8_t kGlobal = 0x08;      // the body is in global VM
enum Access : uint8_t { kUnlimited = 0, kReadOnly = 1, kExecuteOnly = 2, kNoAccess = 3 };

struct Obj {
  T type = T::Null;
  uint8_t attr = 0;
  uint16_t aux = 0;   // operators: 0; internal use by continuations
  uint32_t len = 0;   // arrays, strings: elements seen
  union {
    int32_t i;
    float r;
    uint32_t u;
    struct { uint32_t ref, off; } c;
  } v{};

  bool exec() const { return attr & kExec; }
  Access access() const { return static_cast<Access>((attr & kAccMask) >> kAccShift); }
  bool global() const { return attr & kGlobal; }
  bool composite() const { return type >= T::Array && type <= T::GState; }
  void setExec(bool e) { attr = e ? (attr | kExec) : (attr & ~kExec); }
  void setAccess(Access a) { attr = static_cast<uint8_t>((attr & ~kAccMask) | (a << kAccShift)); }
};
static_assert(sizeof(Obj) == 16);

inline Obj MakeNull() { return Obj{}; }
inline Obj MakeInt(int32_t i) { Obj o; o.type = T::Integer; o.v.i = i; return o; }
inline Obj MakeReal(float r) { Obj o; o.type = T::Real; o.v.r = r; return o; }
inline Obj MakeBool(bool b) { Obj o; o.type = T::Boolean; o.v.i = b; return o; }
inline Obj MakeMark() { Obj o; o.type = T::Mark; return o; }
inline Obj MakeName(uint32_t id, bool exec = false) {
  Obj o; o.type = T::Name; o.v.u = id; o.attr = exec ? kExec : 0; return o;
}
inline Obj MakeOp(uint32_t index) { Obj o; o.type = T::Operator; o.v.u = index; o.attr = kExec; return o; }
inline double NumVal(const Obj& o) { return o.type == T::Integer ? o.v.i : o.v.r; }

// ---- Bodies -----------------------------------------------------------------

enum class Kind : uint8_t { Array, String, Dict, File, GState };

struct Body {
  explicit Body(Kind k) : kind(k) {}
  virtual ~Body() = default;
  // A copy of the contents, for the snapshot of a save; null for bodies
  // whose contents restore leaves alone (strings, files).
  virtual std::unique_ptr<Body> Snapshot() const { return nullptr; }
  // Puts the contents of a snapshot back.
  virtual void Restore(Body&) {}
  // Bytes charged to the VM.
  virtual size_t Size() const = 0;
  Kind kind;
  uint32_t created = 0;  // serial of the innermost save when made
  uint32_t snapped = 0;  // serial of the save that last snapshotted it
};

struct ArrayBody : Body {
  ArrayBody() : Body(Kind::Array) {}
  std::unique_ptr<Body> Snapshot() const override;
  void Restore(Body& b) override { v = static_cast<ArrayBody&>(b).v; }
  size_t Size() const override { return sizeof(*this) + v.size() * sizeof(Obj); }
  std::vector<Obj> v;
};

struct StringBody : Body {
  StringBody() : Body(Kind::String) {}
  std::unique_ptr<Body> Snapshot() const override;
  void Restore(Body& b) override { v = static_cast<StringBody&>(b).v; }
  size_t Size() const override { return sizeof(*this) + v.size(); }
  std::vector<uint8_t> v;
};

// Dictionaries: open addressing over a power-of-two table, keys compared by
// KeyEq.  maxlen is what `maxlength` reports; the table grows past it (the
// language lets dictionaries grow) but never shrinks.
struct DictBody : Body {
  DictBody() : Body(Kind::Dict) {}
  struct Slot { Obj key, val; };  // key.type == Null: empty
  std::unique_ptr<Body> Snapshot() const override;
  void Restore(Body& b) override;
  size_t Size() const override { return sizeof(*this) + slots.size() * sizeof(Slot); }
  std::vector<Slot> slots;
  uint32_t count = 0, maxlen = 0;
  Access access = kUnlimited;
};

class Stream;
struct FileBody : Body {
  FileBody() : Body(Kind::File) {}
  size_t Size() const override { return sizeof(*this); }
  std::shared_ptr<Stream> s;
};

// A graphics state: the language side keeps the X parameters that the
// extension operators set; the painting bridge hangs its own state on `gfx`
// through the hooks in lang/interp.hh (GfxHooks).
struct GStateData {
  uint32_t gc = 0, drawable = 0;
  int32_t x = 0, y = 0;
  int32_t colorinfo[12] = {};
  void* gfx = nullptr;  // owned through GfxHooks
};

struct GStateBody : Body {
  GStateBody() : Body(Kind::GState) {}
  ~GStateBody() override;
  std::unique_ptr<Body> Snapshot() const override;
  void Restore(Body& b) override;
  size_t Size() const override { return sizeof(*this) + bytes; }
  GStateData g;
  size_t bytes = 0;  // what the imaging state held when it was copied in
};

// Copies of graphics states (lang/save.cc).  A copy is whole or not made:
// AssignGState copies first and frees `to`'s old imaging state after, so a
// copy that runs out of memory leaves `to` as it was.
GStateData CopyGState(const GStateData& g);
void FreeGState(GStateData& g);
void AssignGState(GStateData& to, const GStateData& from);
// What a copy of g holds, for the VM's accounting.
size_t GStateBytes(const GStateData& g);

// ---- VM -----------------------------------------------------------------------

// Thrown (and caught by the execution loop, which raises VMerror) when a
// VM is over its limit or the heap is exhausted.
struct VMFull {};

class VM {
 public:
  explicit VM(bool global) : global_(global) {}
  ~VM();
  VM(const VM&) = delete;
  VM& operator=(const VM&) = delete;

  // Makes a body and returns an object referring to it (unlimited access,
  // literal).  Throws VMFull when over the limit.
  Obj NewArray(uint32_t n, T type = T::Array);
  Obj NewString(uint32_t n);
  Obj NewDict(uint32_t maxlen);
  Obj NewFile(std::shared_ptr<Stream> s);
  Obj NewGState(const GStateData& g);

  Body* Get(uint32_t ref) const { return ref < bodies_.size() ? bodies_[ref].get() : nullptr; }
  // Call before changing a body's contents: snapshots it for the innermost
  // save when needed.
  void Touch(uint32_t ref);

  // Save levels (local VM only).
  int level() const { return static_cast<int>(saves_.size()); }
  uint32_t serial() const { return saves_.empty() ? 0 : saves_.back().serial; }
  uint32_t serialAt(int level) const { return saves_[level - 1].serial; }
  // Starts save level level()+1 and returns its serial.
  uint32_t Save();
  // Goes back to just before save level `level` (1-based) was made.
  void RestoreTo(int level);
  // True if the body of ref was made at or after save `level`.
  bool NewerThan(uint32_t ref, int level) const;

  size_t used() const { return used_; }
  size_t limit() const { return limit_; }
  void set_limit(size_t n) { limit_ = n; }
  // Charges or credits bytes for a body that grew or shrank.
  void Charge(ptrdiff_t delta);

  // Garbage collection (lang/gc.cc): the number of body slots, the bodies
  // the saves keep (snapshot copies, and the bodies they belong to), and
  // freeing every body whose mark is clear.
  size_t slots() const { return bodies_.size(); }
  template <typename F> void ForEachSnapshot(F f) const {
    for (const auto& r : saves_)
      for (const auto& s : r.snaps) f(s.ref, *s.copy);
  }
  void Sweep(const std::vector<bool>& marked);
  // Bytes allocated since the last collection.
  size_t since_gc() const { return since_gc_; }

 private:
  Obj Add(std::unique_ptr<Body> b, T type, uint32_t len);
  struct Snap { uint32_t ref; uint32_t snapped; std::unique_ptr<Body> copy; };
  struct SaveRec { uint32_t serial; std::vector<Snap> snaps; std::vector<uint32_t> made; };
  bool global_;
  std::vector<std::unique_ptr<Body>> bodies_;
  std::vector<uint32_t> free_;
  std::vector<SaveRec> saves_;
  uint32_t next_serial_ = 1;
  size_t used_ = 0;
  size_t since_gc_ = 0;
  size_t limit_ = 256u << 20;
};

// Test support: the n-th following VM allocation fails (n >= 1); n = 0 turns
// injection off.
void TestFailAllocation(long n);

// ---- Names ----------------------------------------------------------------------

// The process-wide name table.  Ids below kSystemNameCount are the system
// names of the binary encoding, by their index (unused indices have empty
// text); other names are added as they are first seen.
uint32_t Intern(std::string_view text);
// The same for names a document makes (scanned, cvn, string keys):
// limitcheck for a name longer than kMaxNameLength bytes, or for a new one
// when the table has kMaxNames names or kMaxNameBytes bytes of text.
uint32_t InternChecked(std::string_view text);
constexpr size_t kMaxNameLength = 65535;
constexpr size_t kMaxNames = 1000000;
constexpr size_t kMaxNameBytes = 64u << 20;
std::string_view NameText(uint32_t id);
uint32_t NameCount();
// System-name index -> name id, or UINT32_MAX for an unused index.
uint32_t SystemName(uint32_t index);
// The process-wide user-name table of VGXMapNames: index -> name id.
int UserNameIndex(std::string_view text);  // adds the name when new; -1 when the table is full
bool UserName(uint32_t index, uint32_t* id);
// `defineusername`: gives the free user-name index `index` (at most
// kMaxUserName) the name id.  0 when done or when it already has that name,
// -1 for an index out of range, -2 when it has another name: indices are
// process-wide and never change once given.
constexpr uint32_t kMaxUserName = 65535;
int DefineUserName(uint32_t index, uint32_t id);

}  // namespace vgx

#endif  // VGX_LANG_OBJECT_HH
