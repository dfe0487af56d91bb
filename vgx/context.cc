// context: contexts and spaces, input, results, status, chaining and
// extension records — the public calls other than the X side.
//
// A context runs in the calling thread, inside the calls that give it
// input.  Callbacks (text, error, status procedures) are called from there;
// one that destroys its own context while the context runs only marks it,
// and the context is freed when the run returns.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context.hh"
#include "paint/bridge.hh"

namespace vgx {

namespace {

// The process-wide state of the library.  Contexts on different threads
// share it, so each field is atomic; the name tables have their lock
// (lang/vm.cc), the fonts theirs (font/fontstate.hh).
struct Globals {
  std::atomic<VGXContext> current{nullptr};
  std::atomic<int> next_extension_id{1};
  std::atomic<int> next_user_object{0};
  std::atomic<unsigned long> next_xid{1};
};
Globals& LibraryState() {
  static Globals g;
  return g;
}

// Status values and their mask bits.
unsigned long StatusBit(int status) {
  switch (status) {
    case VGX_STATUS_RUNNING: return VGX_RUNNINGMASK;
    case VGX_STATUS_NEEDSINPUT: return VGX_NEEDSINPUTMASK;
    case VGX_STATUS_ZOMBIE: return VGX_ZOMBIEMASK;
    case VGX_STATUS_FROZEN: return VGX_FROZENMASK;
  }
  return 0;
}

void Report(Context* c, int code, unsigned long a1, unsigned long a2) {
  if (c->error_proc) c->error_proc(c, code, a1, a2);
}
void Warn(Context* c, const char* msg) {
  Report(c, VGX_ERR_WARNING, reinterpret_cast<unsigned long>(msg), 0);
}

// Results nobody takes are kept up to this many, and up to this many bytes
// in all; later ones are dropped (with one warning) so that a program
// printing results in a loop cannot use the process's memory up.
constexpr size_t kMaxQueuedResults = 65536;
constexpr size_t kMaxQueuedResultBytes = 64u << 20;

// What a result holds, worked out before it is copied.
size_t ResultBytes(const Obj& o) {
  size_t n = sizeof(PendingResult);
  if (o.type == T::String) n += o.len;
  if (o.type == T::Array || o.type == T::PackedArray) n += o.len * (sizeof(double) + sizeof(int));
  return n;
}

void DeleteContext(Context* c);

// A value fits a slot when it has the slot's type; integers and reals go
// into either numeric slot.
bool Fits(int slot, int type) {
  if (slot == type) return true;
  return (slot == VGX_RESULT_INT || slot == VGX_RESULT_FLOAT) &&
         (type == VGX_RESULT_INT || type == VGX_RESULT_FLOAT);
}

void Store(int slot, void* where, size_t i, double v) {
  if (slot == VGX_RESULT_FLOAT) static_cast<float*>(where)[i] = static_cast<float>(v);
  else static_cast<int*>(where)[i] = static_cast<int>(v);
}

// Fills table slot r.tag; false when the type does not fit.
bool Fill(const VGXResultsRec& slot, const PendingResult& r) {
  if (slot.type == VGX_RESULT_STRING) {
    if (r.type != VGX_RESULT_STRING || slot.count < 0) return false;
    size_t k = std::min(r.str.size(), static_cast<size_t>(slot.count));
    std::memcpy(slot.value, r.str.data(), k);
    if (k < static_cast<size_t>(slot.count)) static_cast<char*>(slot.value)[k] = '\0';
    return true;
  }
  if (slot.count < 0) {
    if (r.array || !Fits(slot.type, r.type)) return false;
    Store(slot.type, slot.value, 0, r.nums[0]);
    return true;
  }
  if (!r.array || r.types.size() > static_cast<size_t>(slot.count)) return false;
  for (int t : r.types)
    if (!Fits(slot.type, t)) return false;
  for (size_t i = 0; i < r.nums.size(); ++i) Store(slot.type, slot.value, i, r.nums[i]);
  return true;
}

// Builds a small binary object sequence (little-endian, IEEE reals) of
// top-level objects: what the operator wraps send.
struct SeqObj {
  uint8_t type;  // 1 integer, 2 real, 3 name, 4 boolean
  bool exec;
  uint32_t value;
  uint16_t length = 0;  // names: 0xffff for a system name
};
std::string EncodeSequence(const std::vector<SeqObj>& objs) {
  std::string s;
  size_t len = 4 + 8 * objs.size();
  s += static_cast<char>(129);
  s += static_cast<char>(objs.size());
  s += static_cast<char>(len & 0xff);
  s += static_cast<char>(len >> 8);
  for (const SeqObj& o : objs) {
    s += static_cast<char>(o.type | (o.exec ? 0x80 : 0));
    s += '\0';
    s += static_cast<char>(o.length & 0xff);
    s += static_cast<char>(o.length >> 8);
    for (int k = 0; k < 4; ++k) s += static_cast<char>((o.value >> (8 * k)) & 0xff);
  }
  return s;
}
SeqObj SysName(uint32_t index) { return SeqObj{3, true, index, 0xffff}; }
SeqObj Real(double v) {
  float f = static_cast<float>(v);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return SeqObj{2, false, bits};
}
SeqObj Int(int32_t v) { return SeqObj{1, false, static_cast<uint32_t>(v)}; }
SeqObj BoolObj(bool b) { return SeqObj{4, false, b ? 1u : 0u}; }

constexpr uint32_t kPrintObject = 119, kGsave = 78, kGrestore = 77, kInfill = 90,
                   kIneofill = 89, kInstroke = 311;

void Send(Context* c, const std::vector<SeqObj>& objs) {
  std::string s = EncodeSequence(objs);
  WriteInput(c, s.data(), s.size());
}

// A wrap with one boolean result: the body, then "0 printobject" for the
// value and "true 1 printobject" to end the wait.
void BoolWrap(Context* c, std::vector<SeqObj> body, int* out) {
  VGXResultsRec table{VGX_RESULT_BOOL, -1, out};
  body.push_back(Int(0));
  body.push_back(SysName(kPrintObject));
  body.push_back(BoolObj(true));
  body.push_back(Int(1));
  body.push_back(SysName(kPrintObject));
  VGXSetResultTable(c, &table, 1);
  Send(c, body);
  VGXAwaitReturnValues(c);
}

}  // namespace

// ---- the interpreter's host ------------------------------------------------------

void Context::Text(const char* p, size_t n) {
  if (text_proc && !doomed) text_proc(this, p, n);
}

void Context::Error(const char* name, const char* command) {
  if (!doomed)
    Report(this, VGX_ERR_PS, reinterpret_cast<unsigned long>(name),
           reinterpret_cast<unsigned long>(command));
}

void Context::Warning(const char* message) { Warn(this, message); }

DeviceHost* Context::Devices() { return devices ? devices.get() : &NullDevice(); }

// printobject / writeobject: the value is copied out at once.
void Context::Result(Interp& in, int tag, const Obj& o) {
  const size_t bytes = ResultBytes(o);
  if (results.size() >= kMaxQueuedResults || result_bytes + bytes > kMaxQueuedResultBytes) {
    if (!results_dropped) Warn(this, "results nobody awaited were dropped");
    results_dropped = true;
    return;
  }
  PendingResult r;
  r.tag = tag;
  auto kind = [](const Obj& e) -> int {
    switch (e.type) {
      case T::Boolean: return VGX_RESULT_BOOL;
      case T::Integer: return VGX_RESULT_INT;
      case T::Real: return VGX_RESULT_FLOAT;
      default: return -1;
    }
  };
  if (o.type == T::String) {
    r.type = VGX_RESULT_STRING;
    if (o.access() < kExecuteOnly) r.str = std::string(in.SV(o));
  } else if (o.type == T::Array || o.type == T::PackedArray) {
    r.array = true;
    if (o.access() < kExecuteOnly)
      for (uint32_t i = 0; i < o.len; ++i) {
        const Obj& e = in.Elems(o)[i];
        r.types.push_back(kind(e));
        r.nums.push_back(e.type == T::Boolean ? e.v.i : (M(e.type) & kNum) ? NumVal(e) : 0);
      }
  } else {
    r.type = kind(o);
    r.nums.push_back(o.type == T::Boolean ? o.v.i : (M(o.type) & kNum) ? NumVal(o) : 0);
  }
  r.bytes = bytes;
  results.push_back(std::move(r));
  result_bytes += bytes;
  if (awaiting) in.stop_run = true;  // the await takes it in order
}

Context* NewContext(VGXSpace space, bool text_only) {
  // The interpreter is the language with the painting bridge's operators:
  // they go into the operator table once, before the first interpreter (a
  // local static's initialisation runs once, whichever thread comes first).
  static const bool painting = (AddPaintingOperators(), true);
  (void)painting;
  std::unique_ptr<_VGXSpaceRec> own;
  if (!space) {
    own = std::make_unique<_VGXSpaceRec>();
    space = own.get();
  }
  auto c = std::make_unique<Context>();
  c->space = space;
  c->contextFlags = 0;
  c->text_only = text_only;
  c->input = std::make_shared<InputStream>();
  c->interp = std::make_unique<Interp>(&space->space, c->input, c.get());
  space->contexts.push_back(c.get());
  own.release();
  return c.release();
}

void SetStatus(Context* c, int status) {
  if (c->status == status) return;
  c->status = status;
  unsigned long bit = StatusBit(status);
  bool report = (c->status_enable & bit) || (c->status_next & bit);
  if (c->status_next & bit) c->status_next = 0;
  if (report && c->status_proc) c->status_proc(c, status);
}

void RunContext(Context* c) {
  if (c->text_only || c->doomed || c->running) return;
  Interp& in = *c->interp;
  if (in.frozen) return;
  ++c->running;
  SetStatus(c, VGX_STATUS_RUNNING);
  in.stop_run = false;
  in.Run();
  // What the run printed reaches the text procedure before the call that
  // gave the input returns.
  if (!c->doomed) in.output->FlushOut();
  --c->running;
  if (c->doomed) {
    if (!c->holds) DeleteContext(c);
    return;
  }
  if (in.frozen) SetStatus(c, VGX_STATUS_FROZEN);
  else if (in.blocked) SetStatus(c, VGX_STATUS_NEEDSINPUT);
}

void HoldContext(Context* c) { ++c->holds; }

void ReleaseContext(Context* c) {
  --c->holds;
  if (c->doomed && !c->running && !c->holds) DeleteContext(c);
}

void WriteInput(Context* c, const char* p, size_t n) {
  // The callbacks of the runs below may destroy this context, its parent,
  // a sibling or a child: each stays allocated (doomed, not run) until the
  // call is over.
  std::vector<Context*> held(c->children);
  held.push_back(c);
  for (Context* k : held) HoldContext(k);
  struct Release {
    const std::vector<Context*>& v;
    ~Release() {
      for (Context* k : v) ReleaseContext(k);
    }
  } release{held};
  for (size_t i = 0; i + 1 < held.size(); ++i)
    if (!held[i]->doomed) WriteInput(held[i], p, n);
  if (c->doomed) return;
  if (c->text_only) {
    std::string out, error;
    c->conv.Convert(*c->interp, p, n, &out, &error);
    if (!out.empty() && c->text_proc) c->text_proc(c, out.data(), out.size());
    if (!error.empty() && !c->doomed) Report(c, VGX_ERR_PS, reinterpret_cast<unsigned long>("syntaxerror"),
                               reinterpret_cast<unsigned long>(error.c_str()));
    return;
  }
  c->input->Append(p, n);
  RunContext(c);
}

namespace {

void Unchain(Context* c) {
  if (c->parent) {
    auto& v = c->parent->children;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    c->parent = nullptr;
  }
}

void DeleteContext(Context* c) {
  _VGXSpaceRec* sp = c->space;
  auto& v = sp->contexts;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  delete c;
  if (v.empty()) delete sp;  // a space lives as long as its contexts
}

void Destroy(Context* c) {
  if (c->doomed) return;
  Unchain(c);
  for (Context* child : c->children) child->parent = nullptr;
  c->children.clear();
  VGXContext was = c;
  LibraryState().current.compare_exchange_strong(was, nullptr);
  SetStatus(c, VGX_STATUS_ZOMBIE);
  c->doomed = true;
  if (!c->running && !c->holds) DeleteContext(c);
}

}  // namespace

}  // namespace vgx

using namespace vgx;

extern "C" {

void VGXBinObjSeqWrite(VGXContext ctxt, const void* buf, unsigned int count) {
  if (ctxt && buf) WriteInput(Ctx(ctxt), static_cast<const char*>(buf), count);
}

void VGXWritePostScript(VGXContext ctxt, const char* buf, unsigned int count) {
  if (ctxt && buf) WriteInput(Ctx(ctxt), buf, count);
}

void VGXWriteStringChars(VGXContext ctxt, const char* buf, unsigned int count) {
  if (ctxt && buf) WriteInput(Ctx(ctxt), buf, count);
}

void VGXMapNames(VGXContext ctxt, unsigned int nNames, const char** names, int** indices) {
  if (!ctxt || !names || !indices) return;
  const char* last = nullptr;
  for (unsigned i = 0; i < nNames; ++i) {
    if (names[i]) last = names[i];
    if (!last || !indices[i]) continue;
    *indices[i] = UserNameIndex(last);
  }
}

void VGXSetResultTable(VGXContext ctxt, VGXResults table, unsigned int length) {
  if (!ctxt) return;
  Ctx(ctxt)->table = table;
  Ctx(ctxt)->table_length = length;
}

void VGXAwaitReturnValues(VGXContext ctxt) {
  if (!ctxt) return;
  Context* c = Ctx(ctxt);
  if (c->text_only) {
    Warn(c, "a text context returns no values");
    c->table = nullptr;
    return;
  }
  c->awaiting = true;
  HoldContext(c);  // keeps c allocated through callbacks
  bool done = false;
  while (!done && !c->doomed) {
    while (!c->results.empty() && !done) {
      PendingResult r = std::move(c->results.front());
      c->results.pop_front();
      c->result_bytes -= r.bytes;
      c->results_dropped = false;
      if (static_cast<unsigned>(r.tag) == c->table_length) {
        done = true;
      } else if (static_cast<unsigned>(r.tag) > c->table_length || !c->table) {
        Report(c, VGX_ERR_RESULTTAGCHECK, static_cast<unsigned long>(r.tag), 0);
      } else if (!Fill(c->table[r.tag], r)) {
        Report(c, VGX_ERR_RESULTTYPECHECK, static_cast<unsigned long>(r.tag), 0);
      }
    }
    if (done || c->doomed) break;
    Interp& in = *c->interp;
    if (in.frozen) {
      Warn(c, "the context is frozen before its results arrived");
      break;
    }
    RunContext(c);
    if (c->results.empty() && !c->doomed) {
      Warn(c, "the context needs input before its results arrived");
      break;
    }
  }
  c->awaiting = false;
  c->table = nullptr;
  c->table_length = 0;
  ReleaseContext(c);
}

void VGXWaitContext(VGXContext ctxt) {
  if (ctxt) RunContext(Ctx(ctxt));
}

void VGXFlushContext(VGXContext ctxt) {
  if (ctxt && !Ctx(ctxt)->text_only) Ctx(ctxt)->interp->output->FlushOut();
}

void VGXResetContext(VGXContext ctxt) {
  if (!ctxt) return;
  Context* c = Ctx(ctxt);
  c->input->Clear();
  c->input->in_comment = false;
  c->interp->es.clear();
  c->results.clear();
  c->result_bytes = 0;
  c->results_dropped = false;
  c->interp->end_of_input = false;
  c->interp->EndJob();
  if (!c->text_only) SetStatus(c, VGX_STATUS_NEEDSINPUT);
}

void VGXSetTimeLimit(VGXContext ctxt, unsigned long milliseconds) {
  if (!ctxt) return;
  Ctx(ctxt)->interp->owner_time_limit_ms = milliseconds;
  Ctx(ctxt)->interp->time_limit_ms = milliseconds;
}

void VGXEndInput(VGXContext ctxt) {
  if (!ctxt) return;
  Context* c = Ctx(ctxt);
  HoldContext(c);
  for (Context* child : std::vector<Context*>(c->children)) {
    HoldContext(child);
    VGXEndInput(child);
    ReleaseContext(child);
  }
  if (!c->doomed && !c->text_only) {
    c->interp->end_of_input = true;
    RunContext(c);
  }
  ReleaseContext(c);
}

int VGXInsideToken(VGXContext ctxt) {
  if (!ctxt) return 0;
  const Context* c = Ctx(ctxt);
  if (c->text_only || c->doomed) return 0;
  return c->interp->blocked && c->interp->token_open ? 1 : 0;
}

void VGXInterruptContext(VGXContext ctxt) {
  if (!ctxt || Ctx(ctxt)->text_only) return;
  Ctx(ctxt)->interp->interrupt = true;
  RunContext(Ctx(ctxt));
}

VGXContext VGXGetCurrentContext(void) { return LibraryState().current; }
void VGXSetContext(VGXContext ctxt) { LibraryState().current = ctxt; }

void VGXgsave(VGXContext ctxt) {
  if (ctxt) Send(Ctx(ctxt), {SysName(kGsave)});
}
void VGXgrestore(VGXContext ctxt) {
  if (ctxt) Send(Ctx(ctxt), {SysName(kGrestore)});
}
void VGXsendfloat(VGXContext ctxt, double num) {
  if (ctxt) Send(Ctx(ctxt), {Real(num)});
}
void VGXgetboolean(VGXContext ctxt, int* it) {
  if (ctxt && it) BoolWrap(Ctx(ctxt), {}, it);
}
void VGXinfill(VGXContext ctxt, double x, double y, int* b) {
  if (ctxt && b) BoolWrap(Ctx(ctxt), {Real(x), Real(y), SysName(kInfill)}, b);
}
void VGXineofill(VGXContext ctxt, double x, double y, int* b) {
  if (ctxt && b) BoolWrap(Ctx(ctxt), {Real(x), Real(y), SysName(kIneofill)}, b);
}
void VGXinstroke(VGXContext ctxt, double x, double y, int* b) {
  if (ctxt && b) BoolWrap(Ctx(ctxt), {Real(x), Real(y), SysName(kInstroke)}, b);
}

int VGXNewUserObjectIndex(void) { return LibraryState().next_user_object++; }

VGXContext VGXCreateTextContext(VGXTextProc textProc, VGXErrorProc errorProc) {
  try {
    Context* c = NewContext(nullptr, true);
    c->text_proc = textProc;
    c->error_proc = errorProc;
    return c;
  } catch (...) {
    return nullptr;
  }
}

int VGXChainContext(VGXContext parent, VGXContext child) {
  if (!parent || !child || parent == child) return -1;
  Context* p = Ctx(parent);
  Context* c = Ctx(child);
  if (c->parent) return -1;
  for (Context* a = p; a; a = a->parent)
    if (a == c) return -1;  // a loop
  c->parent = p;
  p->children.push_back(c);
  return 0;
}

void VGXUnchainContext(VGXContext child) {
  if (child) Unchain(Ctx(child));
}

void VGXDefaultTextBackstop(VGXContext ctxt, const char* buf, unsigned long count) {
  (void)ctxt;
  if (buf && count) std::fwrite(buf, 1, count, stdout);
  std::fflush(stdout);
}

void VGXDefaultErrorProc(VGXContext ctxt, int errorCode, unsigned long arg1, unsigned long arg2) {
  std::string msg;
  const char* a1 = reinterpret_cast<const char*>(arg1);
  const char* a2 = reinterpret_cast<const char*>(arg2);
  switch (errorCode) {
    case VGX_ERR_PS:
      msg = std::string("%%[ Error: ") + (a1 ? a1 : "") + "; OffendingCommand: " + (a2 ? a2 : "") +
            " ]%%\n";
      break;
    case VGX_ERR_WARNING: msg = std::string("%%[ Warning: ") + (a1 ? a1 : "") + " ]%%\n"; break;
    case VGX_ERR_RESULTTAGCHECK: msg = "%%[ Error: result tag check ]%%\n"; break;
    case VGX_ERR_RESULTTYPECHECK: msg = "%%[ Error: result type check ]%%\n"; break;
    default: msg = "%%[ Error: invalid context ]%%\n";
  }
  if (ctxt && Ctx(ctxt)->text_proc) Ctx(ctxt)->text_proc(ctxt, msg.data(), msg.size());
  else std::fputs(msg.c_str(), stderr);
}

void VGXDestroyContext(VGXContext ctxt) {
  if (ctxt) Destroy(Ctx(ctxt));
}

void VGXDestroySpace(VGXSpace space) {
  if (!space) return;
  // The last context to go takes the space with it.
  std::vector<_VGXContextRec*> all = space->contexts;
  for (_VGXContextRec* c : all) Destroy(Ctx(c));
}

int VGXGenerateExtensionRecID(void) { return LibraryState().next_extension_id++; }

void VGXAddContextExtensionRec(VGXContext ctxt, VGXContextExtensionRec* rec) {
  if (!ctxt || !rec) return;
  rec->next = Ctx(ctxt)->ext;
  Ctx(ctxt)->ext = rec;
}

VGXContextExtensionRec* VGXGetContextExtensionRec(VGXContext ctxt, int extensionId) {
  if (!ctxt) return nullptr;
  for (VGXContextExtensionRec* r = Ctx(ctxt)->ext; r; r = r->next)
    if (r->extensionId == extensionId) return r;
  return nullptr;
}

VGXContextExtensionRec* VGXRemoveContextExtensionRec(VGXContext ctxt, int extensionId) {
  if (!ctxt) return nullptr;
  for (VGXContextExtensionRec** p = &Ctx(ctxt)->ext; *p; p = &(*p)->next)
    if ((*p)->extensionId == extensionId) {
      VGXContextExtensionRec* r = *p;
      *p = r->next;
      r->next = nullptr;
      return r;
    }
  return nullptr;
}

XVGXStatusProc XVGXRegisterStatusProc(VGXContext ctxt, XVGXStatusProc proc) {
  if (!ctxt) return nullptr;
  XVGXStatusProc old = Ctx(ctxt)->status_proc;
  Ctx(ctxt)->status_proc = proc;
  return old;
}

void XVGXSetStatusMask(VGXContext ctxt, unsigned long enableMask, unsigned long disableMask,
                       unsigned long nextMask) {
  if (!ctxt) return;
  Context* c = Ctx(ctxt);
  c->status_enable = (c->status_enable | enableMask) & ~disableMask;
  c->status_next |= nextMask;
}

int XVGXGetContextStatus(VGXContext ctxt) { return ctxt ? Ctx(ctxt)->status : 0; }

void XVGXUnfreezeContext(VGXContext ctxt) {
  if (!ctxt || Ctx(ctxt)->text_only) return;
  Context* c = Ctx(ctxt);
  if (!c->interp->frozen || c->interp->quit) return;
  c->interp->frozen = false;
  RunContext(c);
}

}  // extern "C"
