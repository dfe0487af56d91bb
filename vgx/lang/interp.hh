// interp: the interpreter of one context — its stacks, the execution
// loop, errors, and the helpers every operator group uses.
//
// The execution loop owns the operand, dictionary and execution stacks as
// plain arrays.  Control operators push continuations (internal operators
// with their state beneath them) on the execution stack instead of
// recursing in C, so a deep recursion in PostScript fills the execution
// stack and raises execstackoverflow, input can run out anywhere (the
// operator that wanted it is simply run again on the next write), and an
// error unwinds to the nearest `stopped`.
//
// Operators report PostScript errors by throwing Error; an operator that
// needs input that has not been written throws Block, and one that needs a
// procedure data source to run first throws Call.  Operators check
// everything before they change anything, so being run again is harmless.
#ifndef VGX_LANG_INTERP_HH
#define VGX_LANG_INTERP_HH

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lang/host.hh"
#include "lang/object.hh"
#include "stream/stream.hh"

namespace vgx {

// ---- Errors -------------------------------------------------------------------

// The standard errors, in the order of kErrorNames.
enum Err : uint8_t {
  kConfigurationError, kDictFull, kDictStackOverflow, kDictStackUnderflow,
  kExecStackOverflow, kHandleError, kInterrupt, kInvalidAccess, kInvalidExit,
  kInvalidFileAccess, kInvalidFont, kInvalidRestore, kIOError, kLimitCheck,
  kNoCurrentPoint, kRangeCheck, kStackOverflow, kStackUnderflow, kSyntaxError,
  kTimeout, kTypeCheck, kUndefined, kUndefinedFilename, kUndefinedResource,
  kUndefinedResult, kUnmatchedMark, kUnregistered, kVMError, kErrCount
};
inline constexpr const char* kErrorNames[kErrCount] = {
  "configurationerror", "dictfull", "dictstackoverflow", "dictstackunderflow",
  "execstackoverflow", "handleerror", "interrupt", "invalidaccess", "invalidexit",
  "invalidfileaccess", "invalidfont", "invalidrestore", "ioerror", "limitcheck",
  "nocurrentpoint", "rangecheck", "stackoverflow", "stackunderflow", "syntaxerror",
  "timeout", "typecheck", "undefined", "undefinedfilename", "undefinedresource",
  "undefinedresult", "unmatchedmark", "unregistered", "VMerror",
};

struct Error { Err e; };
struct Block {};                       // input not written yet
struct Call { std::shared_ptr<Stream> s; };  // run s's procedure data source first
[[noreturn]] inline void Throw(Err e) { throw Error{e}; }

// ---- Operators ----------------------------------------------------------------

class Interp;
using OpFn = void (*)(Interp&);

// One operator of a group's table: its name, its function and the number of
// operands it needs (checked before the call: stackunderflow).
struct OpDef {
  const char* name;
  OpFn fn;
  uint8_t nargs;
};

// The operator groups.  Each group module defines its table; the language's
// groups are listed in lang/operators.cc, and whoever assembles an
// interpreter adds the others (the painting bridge's) through
// AddOperatorGroup.  Internal operators (continuations) have names starting
// with '@' and stay out of systemdict.
struct OpGroup { const OpDef* defs; size_t count; };
template <size_t N> constexpr OpGroup Group(const OpDef (&t)[N]) { return {t, N}; }

// Adds a group of operators that contexts made later enter in systemdict
// (the painting bridge adds its groups this way).  Not thread-safe: call it
// once, before making the first interpreter.
void AddOperatorGroup(OpGroup g);
// The operator table, by index; built on first use.
const std::vector<OpDef>& Operators();
// The operator object of an internal or systemdict operator by name.
Obj OperatorNamed(std::string_view name);

// Continuations are internal operators on the execution stack; their aux
// field says how many state entries lie beneath them and what ends them.
constexpr uint16_t kContState = 0x00ff;   // state entries beneath
constexpr uint16_t kContLoop = 0x0100;    // exit ends it
constexpr uint16_t kContStopped = 0x0200; // stop ends it (stopped)
constexpr uint16_t kContTop = 0x0400;     // the top-level loop
inline Obj Cont(Obj op, unsigned state, uint16_t flags) {
  op.aux = static_cast<uint16_t>(state | flags);
  return op;
}

// ---- Hooks for the painting bridge ----------------------------------------------

// What the painting bridge lends the language, for the process (all
// optional; the bridge sets them when its operator groups are added): the
// state it hangs on GStateData::gfx beside the X parameters, and fonts
// from files.
struct GfxHooks {
  void* (*copy)(const void* gfx) = nullptr;  // null in: the initial state
  void (*free)(void* gfx) = nullptr;
  // The bytes an imaging state holds beyond its own record (its path, clip
  // and dash), so that copies of it count against the VM limit.
  size_t (*size)(const void* gfx) = nullptr;
  // setXgcdrawable and friends changed the device of the current state.
  void (*drawable_changed)(Interp& in) = nullptr;
  // A Font resource not defined in VM: true with *font when one can be had.
  bool (*find_font)(Interp& in, const Obj& key, Obj* font) = nullptr;
  // Calls visit for every object the imaging state holds.  The garbage
  // collector runs only when this is set or the bridge keeps no
  // state (copy unset): objects it cannot see would otherwise be freed.
  void (*mark)(const void* gfx, void (*visit)(void* ctx, const Obj& o), void* ctx) = nullptr;
};
GfxHooks& Gfx();

// ---- Space and interpreter ------------------------------------------------------

struct Space;

struct Limits {
  size_t ostack = 100000, dstack = 2000, estack = 50000;
  // gsave depth (save's implicit gsaves included), and how deep operators
  // may run procedures from inside themselves (BuildChar, image data
  // procedures, PaintProc): each such level is a C frame.
  size_t gsave = 10000, nested = 64;
};

class Interp {
 public:
  // host: where text, errors, results and warnings go, and what painting
  // paints on (null: nowhere); it outlives the interpreter.
  Interp(Space* space, std::shared_ptr<InputStream> input, Host* host = nullptr);
  ~Interp();

  // Runs until the input is used up (true) or the context blocks for
  // another reason (frozen, a result wanted).  Never throws.
  void Run();

  // ---- state ----
  Space* space;
  VM& local;
  VM& global;
  std::vector<Obj> os, es, ds;
  Limits limits;
  bool alloc_global = false;
  Obj userdict, errordict, dollar_error, statusdict;
  Obj local_resources;  // category name -> dictionary of instances (local VM)
  Obj stdin_file, stdout_file;
  std::shared_ptr<InputStream> input;
  std::shared_ptr<SinkStream> output;
  // The graphics state stack: gs is the current one; gsave pushes a copy.
  struct GSaved { GStateData g; int save_level; size_t bytes; };
  GStateData gs;
  std::vector<GSaved> gstack;
  Host* host;
  bool frozen = false;        // clientsync
  bool quit = false;          // quit ran: the context reads nothing more
  bool stop_run = false;      // leave Run after the current operator
  bool interrupt = false;     // raise interrupt at the next operator
  long step_budget = -1;      // execution steps left (fuzzing), -1: no bound
  // The running time a job may take, in milliseconds (0: no bound).  Past
  // it the job ends with timeout: its stacks unwind to the top level, the
  // error goes to the host, and the input queued is dropped; no `stopped`
  // catches it, so a document cannot go on past its budget.
  unsigned long time_limit_ms = 0;
  // The owner's bound (VGXSetTimeLimit): the user parameter MaxJobTime may
  // lower the job's budget below it but never raise it past it, and every
  // job starts again with it.
  unsigned long owner_time_limit_ms = 0;
  // The owner has no more input (VGXEndInput): a token or binary sequence
  // the input leaves open is a syntaxerror, and the job ends when the input
  // is used up.
  bool end_of_input = false;
  // A job is over: its clock starts again (the owner's reset, the end of
  // the input, a timeout).
  void EndJob();
  bool blocked = false;       // Run returned for want of input
  bool token_open = false;    // ... in the middle of a token of the owner's input
  bool packing = false;       // setpacking
  Obj err_command;            // when set (not null), the offending command of the next error

  // ---- helpers for operators ----
  size_t n() const { return os.size(); }
  Obj& top(size_t i = 0) { return os[os.size() - 1 - i]; }
  void Need(size_t k) const { if (os.size() < k) Throw(kStackUnderflow); }
  void Push(const Obj& o) {
    if (os.size() >= limits.ostack) Throw(kStackOverflow);
    os.push_back(o);
  }
  Obj Pop() { Obj o = os.back(); os.pop_back(); return o; }
  void Drop(size_t k) { os.erase(os.end() - static_cast<ptrdiff_t>(k), os.end()); }
  // Replaces the top k operands (k >= 1) by one result.
  void Replace(size_t k, const Obj& r) {
    Drop(k - 1);
    os.back() = r;
  }
  void EPush(const Obj& o) {
    if (es.size() >= limits.estack) Throw(kExecStackOverflow);
    es.push_back(o);
  }

  VM& VMOf(const Obj& o) { return o.global() ? global : local; }
  VM& AllocVM() { return alloc_global ? global : local; }
  // Bodies of composite objects (the caller has checked the type).
  ArrayBody& ArrB(const Obj& o) { return *static_cast<ArrayBody*>(Body_(o)); }
  StringBody& StrB(const Obj& o) { return *static_cast<StringBody*>(Body_(o)); }
  DictBody& DictB(const Obj& o) { return *static_cast<DictBody*>(Body_(o)); }
  FileBody& FileB(const Obj& o) { return *static_cast<FileBody*>(Body_(o)); }
  GStateBody& GStateB(const Obj& o) { return *static_cast<GStateBody*>(Body_(o)); }
  Obj* Elems(const Obj& o) { return ArrB(o).v.data() + o.v.c.off; }
  uint8_t* Bytes(const Obj& o) { return StrB(o).v.data() + o.v.c.off; }
  std::string_view SV(const Obj& o) {
    return {reinterpret_cast<const char*>(Bytes(o)), o.len};
  }
  // Call before changing a composite's contents.
  void Touch(const Obj& o) { VMOf(o).Touch(o.v.c.ref); }

  // Type and access checks (typecheck / invalidaccess).
  static void Check(const Obj& o, uint32_t mask) {
    if (!(M(o.type) & mask)) Throw(kTypeCheck);
  }
  void CheckRead(const Obj& o);
  void CheckWrite(const Obj& o);
  // An operand of the given types that may be read.
  void CheckReadable(const Obj& o, uint32_t mask) {
    Check(o, mask);
    CheckRead(o);
  }
  // `execstack` and `dictstack`: copies a stack into the array on top and
  // leaves the part filled.
  void StackIntoArray(const std::vector<Obj>& stack);
  // An entry of the execution stack as a program may see it: continuations
  // become the operators that pushed them (or null), since running one
  // without the state beneath it would read the stack out of bounds.
  static Obj Visible(const Obj& o);
  // An object of the given types popped or read, with conversion.
  int32_t Int(const Obj& o) { Check(o, M(T::Integer)); return o.v.i; }
  double Num(const Obj& o) { Check(o, kNum); return NumVal(o); }
  bool Boolean(const Obj& o) { Check(o, M(T::Boolean)); return o.v.i != 0; }

  // New objects in the current allocation VM.
  Obj NewString(std::string_view s);
  Obj NewArray(uint32_t n) { return AllocVM().NewArray(n); }
  Obj NewDict(uint32_t n) { return AllocVM().NewDict(n); }
  Obj NewName(std::string_view s, bool exec = false) { return MakeName(Intern(s), exec); }
  Obj NameObj(std::string_view s) { return MakeName(Intern(s)); }

  // Dictionaries (lang/dict.cc).
  bool DictGet(const Obj& d, const Obj& key, Obj* val);
  void DictPut(const Obj& d, const Obj& key, const Obj& val);  // checks access
  void DictPutRaw(const Obj& d, const Obj& key, const Obj& val);
  bool DictUndef(const Obj& d, const Obj& key);
  // Looks key up on the dictionary stack.
  bool Load(const Obj& key, Obj* val, Obj* where = nullptr);
  // The same for an executable name, through the name cache.
  bool LoadName(const Obj& name, Obj* val) {
    const CacheEntry& c = cache_[name.v.u % kCacheSize];
    if (c.id == name.v.u && c.space_epoch == *dict_epoch_ && c.ds_epoch == ds_epoch) {
      *val = *c.val;
      return true;
    }
    return LoadNameSlow(name, val);
  }
  bool LoadNameSlow(const Obj& name, Obj* val);
  uint64_t ds_epoch = 1;  // bumped whenever the dictionary stack changes
  Obj LoadOrThrow(const Obj& key);
  void DefName(const Obj& d, std::string_view name, const Obj& val) {
    DictPutRaw(d, NameObj(name), val);
  }
  // Checks that val may be stored in the composite `in` (invalidaccess when
  // a local object would go into global VM).
  void CheckStore(const Obj& in, const Obj& val) {
    if (in.global() && val.composite() && !val.global()) Throw(kInvalidAccess);
  }

  // Errors: raises e with `command` as the offending command (the loop
  // calls it for errors thrown by operators).
  void RaiseError(Err e, const Obj& command);
  // Unwinds the execution stack to the nearest `stopped` (stop).
  void DoStop();

  // Output through %stdout.
  void Print(std::string_view s);
  // A procedure to run; when `proc` is not executable it is pushed.
  void ExecLater(const Obj& proc) { EPush(proc); }

  // Procedure data sources: the stream whose procedure must run.
  void RunDataSource(const std::shared_ptr<Stream>& s);

  // Garbage collection (lang/gc.cc): frees what no context of the space can
  // reach, when no other context of the space is in the middle of running.
  void Collect();
  // Every object the interpreter holds outside VM.
  template <typename F> void ForEachRoot(F f) const {
    for (const auto* v : {&os, &es, &ds, &nested_operands_, &resumed_.results})
      for (const Obj& o : *v) f(o);
    for (const Obj* o : {&userdict, &errordict, &dollar_error, &statusdict, &local_resources,
                         &stdin_file, &stdout_file, &err_command, &cur_op_})
      f(*o);
  }
  // Bytes allocated before the next collection; after one, as much as is
  // live but at least gc_floor (a floor below 1 MB, for tests, is a fixed
  // interval).
  size_t gc_floor = 8u << 20, gc_threshold = 8u << 20;
  uint64_t collections = 0;

  // Saves and graphics-state copies (lang/save.cc).
  Obj DoSave();
  void DoRestore(const Obj& save);
  void GSave(int save_level);
  void GRestore(bool all);
  // Sets a gstate object's state to a copy of `from`, counting it in the
  // object's VM (VMerror when over the limit, nothing changed).
  void SetGStateBody(const Obj& o, const GStateData& from);
  // Records an error in $error (what the standard error handlers do).
  void SetError(const Obj& name, const Obj& command);
  // Calls an operator object (checks its operand count).
  void CallOp(const Obj& op);
  // Executes an object as the interpreter does one it meets (names are
  // looked up, procedures run).
  void Execute(const Obj& o);

  // Scans a token from a stream: true with *out (and *execute for a binary
  // object sequence), false at the end of the data; throws Block, Call or
  // Error (syntaxerror).
  bool Token(Stream& s, Obj* out, bool* execute);
  // The current file (the innermost file being executed on the exec stack).
  Obj CurrentFile();

  const Obj& op_obj() const { return cur_op_; }
  uint64_t ops_run = 0;
  // Runs proc (or, with `source`, that stream's procedure data source) to
  // its end from inside an operator (lang/exec.cc).  When the procedure
  // waits for input the operator runs again, whole, once it comes: by
  // default the procedure then runs again too, from the operand stack it
  // had.  `resumable` is for an operator that keeps its own progress
  // across a wait and calls the same procedure first when it runs again
  // (an image's data source): the procedure is not run again but goes on
  // where it stopped, in the execution loop, and when it is done the
  // operator runs again and this call gives what the procedure left.
  void RunNested(const Obj& proc, const std::shared_ptr<Stream>& source = nullptr, bool resumable = false);
  // The continuation of a resumable procedure that has finished: runs its
  // operator again (lang/exec.cc).
  void ResumeNested();
  // The painting bridge's per-context record (font caches, pattern cells).
  std::shared_ptr<void> gfx_ctx;

 private:
  Body* Body_(const Obj& o) {
    Body* b = VMOf(o).Get(o.v.c.ref);
    if (!b) Throw(kInvalidAccess);  // a body restore has discarded
    return b;
  }
  void Step();
  // The clock of the time budget, read every kClockEvery steps.
  static constexpr unsigned kClockEvery = 1024;
  bool ClockDue() { return time_limit_ms != 0 && ++clock_tick_ >= kClockEvery; }
  void CheckClock();
  void TimedOut();
  unsigned clock_tick_ = 0;
  bool timed_out_ = false;
  std::chrono::steady_clock::duration job_time_{};   // run before this Run
  std::chrono::steady_clock::time_point run_start_;  // this Run's start
  void DropSaved();  // pops the top of gstack, crediting the VM
  size_t nested_ = 0;  // RunNested levels now running
  void CallOpInline(const Obj& op);
  void RunProcedure();
  void ExecObject(const Obj& o);
  void HandleTopLevelStop();
  void Recover(Err e);
  Obj cur_op_;
  bool reexec_ = false;
  size_t op_depth_ = 0;  // the operand stack's depth when cur_op_ began
  // The operands each RunNested in progress gives back if its procedure
  // waits for input.
  std::vector<Obj> nested_operands_;
  // What a resumed procedure left, for its operator's next RunNested of it.
  struct Resumed {
    bool active = false;
    Obj proc;
    std::vector<Obj> results;
  } resumed_;
  std::vector<bool> save_global_;  // the allocation mode at each save
  // The name cache: where a name was last found on the dictionary stack.
  // A slot stays where it is until a key is added or removed (the table
  // may grow) or a restore runs, which bump the space's epoch; values
  // changed in place are read through the slot.
  struct CacheEntry {
    uint32_t id = UINT32_MAX;
    uint64_t space_epoch = 0, ds_epoch = 0;
    const Obj* val = nullptr;
  };
  static constexpr size_t kCacheSize = 512;
  CacheEntry cache_[kCacheSize];
  const OpDef* ops_ = nullptr;  // Operators(), fixed once contexts exist
  const uint64_t* dict_epoch_;   // the space's dict_epoch
};

// ---- Space ------------------------------------------------------------------

struct Space {
  Space();
  ~Space();
  VM local{false};
  VM global{true};
  Obj systemdict, globaldict, fontdirectory;
  Obj resources;  // category name -> dictionary of instances (global VM)
  Obj standard_encoding, isolatin1_encoding;
  std::vector<Interp*> interps;  // the contexts' interpreters
  int running = 0;                // of them, how many are inside Run
  // Bumped whenever a key is added to or removed from any dictionary of the
  // space, or a restore changes them: the name caches of its contexts are
  // then stale.
  uint64_t dict_epoch = 1;
};

// Text of an object as `==` writes it, and as `=`/cvs writes it.
std::string ToDisplay(Interp& in, const Obj& o, bool eqeq, int depth = 0);
// The name of a type as `type` returns it.
const char* TypeName(T t);

// Entering systemdict and the standard dictionaries in a new space
// (lang/system_dicts.cc).
void BuildSystemDict(Interp& in);
// Per context: userdict, errordict, $error, statusdict (lang/system_dicts.cc).
void BuildContextDicts(Interp& in);

// Binary object sequence / binary token decoding (lang/binary.cc).
// Length of the binary token starting at p (n bytes available), 0 when more
// bytes are needed; throws syntaxerror on a malformed header.
size_t BinaryTokenLength(const uint8_t* p, size_t n);
// Bytes to skip past a binary token whose header is malformed: the length
// it declares when that is there, else its header.
size_t BinarySkip(const uint8_t* p, size_t n);
// Decodes a complete binary token or object sequence of `len` bytes.
// Sets *execute when the interpreter runs it at once (sequences).
Obj DecodeBinary(Interp& in, const uint8_t* p, size_t len, bool* execute);

// Number conversion for `cvrs` and the scanner.
bool ParseNumber(std::string_view s, Obj* out);

}  // namespace vgx

#endif  // VGX_LANG_INTERP_HH
