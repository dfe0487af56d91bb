// exec: the execution loop, and errors.
//
// The bottom of the execution stack is the top-level loop: a continuation
// that `stop` reaches when no `stopped` catches it, and above it the
// context's input as an executable file.  Each step takes the object on top
// of the execution stack and does one thing with it; nothing here calls
// the loop again, so PostScript recursion is bounded by the execution
// stack's limit, not by the C stack.
#include <algorithm>
#include <new>

#include "lang/object_streams.hh"
#include "lang/interp.hh"
#include "lang/scanner.hh"

namespace vgx {

namespace {

Obj TopLevelOp() {
  static const Obj op = Cont(OperatorNamed("@toplevel"), 0, kContTop);
  return op;
}

// What RunNested stops at: it does nothing when run.
void NestedEnd(Interp&) {}
void NestedResume(Interp& in) { in.ResumeNested(); }

// The loop's own internal operators.
constexpr OpDef kLoop[] = {
  {"@nestedend", NestedEnd, 0},
  {"@nestedresume", NestedResume, 0},
};

bool SameObject(const Obj& a, const Obj& b) {
  return a.type == b.type && a.v.c.ref == b.v.c.ref && a.v.c.off == b.v.c.off && a.len == b.len;
}

}  // namespace

extern const OpGroup kLoopOps = Group(kLoop);

bool Interp::Token(Stream& s, Obj* out, bool* execute) {
  bool eof = false;
  while (true) {
    Stream::ScanPlace place = s.scan_place;
    ScanResult r = ScanToken(*this, s.data(), s.avail(), eof, &s.in_comment, &place);
    switch (r.status) {
      case kScanToken:
        s.Skip(r.used);
        *out = r.obj;
        *execute = r.execute;
        return true;
      case kScanError:
        s.Skip(r.used);
        Throw(static_cast<Err>(r.error));
      case kScanEOF:
        s.Skip(r.used);
        if (s.is_context_input) {
          // The owner's input is over and used up: the job ends here, and
          // the next input starts another.
          end_of_input = false;
          EndJob();
          throw Block{};
        }
        return false;
      case kScanMore: {
        s.Skip(r.used);
        s.scan_place = place;  // the token so far is not scanned again
        int st = s.FillTo(s.avail() + 1);
        if (st == Stream::kData) continue;
        if (st == Stream::kBlock && !(s.is_context_input && end_of_input)) {
          // What is left unread is the start of the token the scanner waits for.
          token_open = s.is_context_input && s.avail() > 0;
          throw Block{};
        }
        if (st == Stream::kCall) throw Call{s.shared_from_this()};
        if (st == Stream::kIOError) Throw(kIOError);
        eof = true;
      }
    }
  }
}

Obj Interp::CurrentFile() {
  for (size_t i = es.size(); i-- > 0;)
    if (es[i].type == T::File) {
      Obj f = es[i];
      f.setExec(false);
      return f;
    }
  // No file is being executed: an invalid file (closed, reading nothing).
  Obj f = local.NewFile(std::make_shared<BytesStream>(std::string()));
  FileB(f).s->closed = true;
  return f;
}

inline void Interp::CallOpInline(const Obj& op) {
  const OpDef& d = ops_[op.v.u];
  cur_op_ = op;
  if (os.size() < d.nargs) Throw(kStackUnderflow);
  ++ops_run;
  reexec_ = true;
  op_depth_ = os.size();
  d.fn(*this);
  reexec_ = false;
}

void Interp::CallOp(const Obj& op) { CallOpInline(op); }

void Interp::Execute(const Obj& o) {
  if (!o.exec()) {
    Push(o);
    return;
  }
  switch (o.type) {
    case T::Operator: CallOpInline(o); return;
    case T::Name: ExecObject(o); return;
    case T::Null: return;
    case T::Array: case T::PackedArray: case T::String: case T::File:
      if (o.access() == kNoAccess) {
        cur_op_ = o;
        Throw(kInvalidAccess);
      }
      EPush(o);
      return;
    default: Push(o);
  }
}

// An executable object met while executing a procedure or a file:
// procedures are pushed (they run only when called), names are looked up.
void Interp::ExecObject(const Obj& o) {
  if (!o.exec()) {
    Push(o);
    return;
  }
  switch (o.type) {
    case T::Name: {
      cur_op_ = o;
      Obj v;
      if (!LoadName(o, &v)) Throw(kUndefined);
      Execute(v);
      return;
    }
    case T::Array: case T::PackedArray: Push(o); return;
    default: Execute(o);
  }
}

// Runs the procedure on top of the execution stack element by element.
// It goes on with the next element in the same call only while nothing
// would happen between two steps of the loop in Run (no freeze, stop,
// interrupt, step bound or due collection), so the result is the same as
// one element per step.
void Interp::RunProcedure() {
  while (true) {
    if (ClockDue()) CheckClock();
    Obj& t = es.back();
    if (t.len == 0) {
      es.pop_back();
      return;
    }
    Obj o = Elems(t)[0];
    // The last element runs with its procedure gone from the stack, so
    // tail calls do not grow it.
    bool last = --t.len == 0;
    if (last) es.pop_back();
    else ++t.v.c.off;
    // The common cases inline: a literal is pushed, an operator called,
    // and an executable name whose value is an operator calls it.
    if (!o.exec()) {
      Push(o);
    } else if (o.type == T::Operator) {
      CallOpInline(o);
    } else if (o.type == T::Name) {
      cur_op_ = o;
      Obj v;
      if (!LoadName(o, &v)) Throw(kUndefined);
      if (v.type == T::Operator && v.exec()) CallOpInline(v);
      else if (!v.exec()) Push(v);
      else Execute(v);
    } else {
      ExecObject(o);
    }
    if (last || es.empty()) return;
    const Obj& next = es.back();
    if ((next.type != T::Array && next.type != T::PackedArray) || !next.exec()) return;
    if (frozen || stop_run || interrupt || step_budget >= 0 ||
        local.since_gc() + global.since_gc() > gc_threshold)
      return;
  }
}

void Interp::CheckClock() {
  clock_tick_ = 0;
  if (!timed_out_) {
    const auto now = std::chrono::steady_clock::now();
    timed_out_ = job_time_ + (now - run_start_) > std::chrono::milliseconds(time_limit_ms);
  }
  // Once over, every later check throws again, so an operator that
  // swallows the error (or a nested run) cannot go on with the job.
  if (timed_out_) Throw(kTimeout);
}

void Interp::EndJob() {
  time_limit_ms = owner_time_limit_ms;
  timed_out_ = false;
  clock_tick_ = 0;
  job_time_ = {};
  run_start_ = std::chrono::steady_clock::now();
}

void Interp::TimedOut() {
  Obj cmd = cur_op_;
  reexec_ = false;
  os.clear();
  es.clear();
  if (ds.size() > 3) ds.resize(3);
  ++ds_epoch;
  input->Clear();
  input->in_comment = false;
  EndJob();
  SetError(NameObj(kErrorNames[kTimeout]), cmd);
  HandleTopLevelStop();
}

void Interp::Step() {
  if (ClockDue()) CheckClock();
  Obj& t = es.back();
  if (!t.exec()) {
    Obj o = t;
    es.pop_back();
    Push(o);
    return;
  }
  switch (t.type) {
    case T::Array: case T::PackedArray: RunProcedure(); return;
    case T::Operator: {
      Obj op = t;
      es.pop_back();
      CallOpInline(op);
      return;
    }
    case T::Name: {
      Obj o = t;
      es.pop_back();
      cur_op_ = o;
      Obj v;
      if (!LoadName(o, &v)) Throw(kUndefined);
      Execute(v);
      return;
    }
    case T::File: {
      Obj f = t;
      cur_op_ = f;
      FileBody& fb = FileB(f);
      Stream& s = *fb.s;
      Obj tok;
      bool now = false;
      if (s.closed || !Token(s, &tok, &now)) {
        if (!s.is_context_input) s.Close();
        es.pop_back();
        return;
      }
      if (now) EPush(tok);
      else ExecObject(tok);
      return;
    }
    case T::String: {
      Obj str = t;
      cur_op_ = str;
      bool in_comment = false;
      ScanResult r = ScanToken(*this, Bytes(str), str.len, true, &in_comment);
      Obj& cur = es.back();
      cur.v.c.off += static_cast<uint32_t>(r.used);
      cur.len -= static_cast<uint32_t>(r.used);
      if (r.status == kScanError) Throw(static_cast<Err>(r.error));
      if (r.status != kScanToken) {
        es.pop_back();
        return;
      }
      if (cur.len == 0) es.pop_back();
      if (r.execute) EPush(r.obj);
      else ExecObject(r.obj);
      return;
    }
    default: {
      Obj o = t;
      es.pop_back();
      if (o.type != T::Null) Push(o);
    }
  }
}

void Interp::Run() {
  blocked = false;
  token_open = false;
  struct Running {
    Interp* in;
    explicit Running(Interp* i) : in(i) {
      ++in->space->running;
      in->run_start_ = std::chrono::steady_clock::now();
    }
    ~Running() {
      --in->space->running;
      in->job_time_ += std::chrono::steady_clock::now() - in->run_start_;
    }
  } running(this);
  while (!frozen && !stop_run) {
    try {
      while (!frozen && !stop_run) {
        if (es.empty()) {
          es.push_back(TopLevelOp());
          Obj in = stdin_file;
          in.setExec(true);
          es.push_back(in);
        }
        if (interrupt) {
          interrupt = false;
          RaiseError(kInterrupt, cur_op_);
          continue;
        }
        // Between steps no operator holds objects of its own: a safe point.
        if (local.since_gc() + global.since_gc() > gc_threshold) Collect();
        if (step_budget >= 0) {
          if (step_budget == 0) {
            stop_run = true;
            break;
          }
          --step_budget;
        }
        Step();
      }
    } catch (const Error& e) {
      if (e.e == kTimeout && timed_out_) TimedOut();
      else Recover(e.e);
    } catch (const Block&) {
      // The operator runs again from the operands it began with: what it
      // pushed for a procedure it ran (a BuildChar's font and code) goes.
      if (reexec_) {
        if (os.size() > op_depth_) os.resize(op_depth_);
        es.push_back(cur_op_);
      }
      reexec_ = false;
      blocked = true;
      return;
    } catch (const Call& c) {
      if (reexec_) es.push_back(cur_op_);
      reexec_ = false;
      try {
        RunDataSource(c.s);
      } catch (...) {
        Recover(kVMError);
      }
    } catch (const VMFull&) {
      Recover(kVMError);
    } catch (const std::bad_alloc&) {
      Recover(kVMError);
    }
  }
}

void Interp::Recover(Err e) {
  reexec_ = false;
  Obj cmd = cur_op_;
  try {
    RaiseError(e, cmd);
  } catch (...) {
    // Not even the error could be raised (memory): back to the top level
    // with empty stacks.
    os.clear();
    es.clear();
    if (ds.size() > 3) ds.resize(3);
    ++ds_epoch;
  }
}

void Interp::RunDataSource(const std::shared_ptr<Stream>& from) {
  std::shared_ptr<Stream> s = CallSource(from);
  Obj proc = HeldObject(*s);
  Obj f = local.NewFile(s);
  EPush(f);
  EPush(Cont(OperatorNamed("@feed"), 1, 0));
  EPush(proc);
}

// The loop's steps above a marker until the marker is on top again; the
// operator that asked keeps its place (cur_op_, reexec_) through it.  Each
// level is a C frame of the operator that asked (a BuildChar that shows
// its own glyph, an image data procedure calling image): past
// limits.nested levels it is limitcheck, long before the C stack ends.
//
// A procedure that meets input not written yet gives up (Block): the
// operator that ran it runs again, whole, once the input comes, so the
// operand stack goes back to what it was when the procedure began.  The
// top kKeptOperands entries are kept for that (a procedure that takes more
// from below itself than that and then waits gets the rest back short).
void Interp::RunNested(const Obj& proc, const std::shared_ptr<Stream>& source, bool resumable) {
  static const Obj marker = OperatorNamed("@nestedend");
  if (resumed_.active) {
    // The operator runs again after its procedure went on and finished.
    resumed_.active = false;
    if (!source && SameObject(proc, resumed_.proc)) {
      os.insert(os.end(), resumed_.results.begin(), resumed_.results.end());
      resumed_.results.clear();
      return;
    }
    resumed_.results.clear();
  }
  if (nested_ >= limits.nested) Throw(kLimitCheck);
  struct Level {
    size_t& n;
    explicit Level(size_t& k) : n(k) { ++n; }
    ~Level() { --n; }
  } level(nested_);
  constexpr size_t kKeptOperands = 32;
  const size_t base = es.size();
  const Obj op = cur_op_;
  const bool reexec = reexec_;
  const size_t op_depth = op_depth_;
  const size_t os_depth = os.size();
  const size_t os_kept_from = os_depth > kKeptOperands ? os_depth - kKeptOperands : 0;
  // Kept where the collector sees them (the procedure may pop them).
  struct Kept {
    std::vector<Obj>& v;
    size_t at;
    ~Kept() { v.resize(at); }
  } kept{nested_operands_, nested_operands_.size()};
  kept.v.insert(kept.v.end(), os.begin() + static_cast<std::ptrdiff_t>(os_kept_from), os.end());
  EPush(marker);
  if (source) RunDataSource(source);
  else EPush(proc);
  auto unwind = [&] {
    if (es.size() > base) es.resize(base);
    cur_op_ = op;
    reexec_ = reexec;
    op_depth_ = op_depth;
  };
  while (es.size() > base) {
    if (es.size() == base + 1 && es.back().type == T::Operator && es.back().v.u == marker.v.u) {
      es.pop_back();
      break;
    }
    try {
      Step();
    } catch (const Call& c) {
      if (reexec_) es.push_back(cur_op_);
      reexec_ = false;
      RunDataSource(c.s);
    } catch (const Block&) {
      if (resumable && op.type == T::Operator && reexec) {
        // The procedure stays where it is on the execution stack, above
        // its operator, the procedure and the operand depth; the
        // operator is not run again before the procedure is done.
        if (reexec_) es.push_back(cur_op_);
        es[base] = Cont(OperatorNamed("@nestedresume"), 3, 0);
        es.insert(es.begin() + static_cast<std::ptrdiff_t>(base),
                  {op, source ? MakeNull() : proc, MakeInt(static_cast<int32_t>(os_depth))});
        cur_op_ = op;
        reexec_ = false;
        throw;
      }
      unwind();
      if (os.size() >= os_kept_from) {
        os.resize(os_kept_from);
        os.insert(os.end(), kept.v.begin() + static_cast<std::ptrdiff_t>(kept.at), kept.v.end());
      }
      throw;
    } catch (...) {
      // An error, or input not written yet: the operator that ran the
      // procedure raises it (or runs again when the input comes).
      unwind();
      throw;
    }
  }
  unwind();
}

void Interp::ResumeNested() {
  const size_t depth = static_cast<size_t>(es.back().v.i);
  es.pop_back();
  resumed_.proc = es.back();
  es.pop_back();
  const Obj op = es.back();
  es.pop_back();
  // What the procedure left goes back on the stack when the operator asks
  // for it; the operator starts from the stack it had.
  const size_t from = std::min(depth, os.size());
  resumed_.results.assign(os.begin() + static_cast<std::ptrdiff_t>(from), os.end());
  os.resize(from);
  resumed_.active = resumed_.proc.type != T::Null;
  struct Done {
    Resumed& r;
    ~Done() {
      r.active = false;
      r.results.clear();
    }
  } done{resumed_};
  CallOp(op);
}

void Interp::RaiseError(Err e, const Obj& command) {
  Obj cmd = err_command.type != T::Null ? err_command : command;
  err_command = MakeNull();
  // Make room where the error came from the limit of a stack.
  if (e == kStackOverflow) os.clear();
  if (e == kDictStackOverflow) {
    ds.resize(3);
    ++ds_epoch;
  }
  if (e == kExecStackOverflow || es.size() + 8 >= limits.estack) {
    size_t i = es.size();
    while (i > 0 && !(es[i - 1].type == T::Operator && (es[i - 1].aux & (kContStopped | kContTop)))) --i;
    es.resize(i);
  }
  if (os.size() >= limits.ostack) os.clear();
  os.push_back(cmd);
  Obj name = NameObj(kErrorNames[e]);
  Obj handler;
  if (errordict.type == T::Dict && DictGet(errordict, name, &handler)) {
    Execute(handler);
    return;
  }
  os.pop_back();
  SetError(name, cmd);
  DoStop();
}

void Interp::SetError(const Obj& name, const Obj& command) {
  bool was_global = alloc_global;
  alloc_global = false;
  Obj d = dollar_error;
  DefName(d, "newerror", MakeBool(true));
  Obj n = name;
  n.setExec(false);
  DefName(d, "errorname", n);
  DefName(d, "command", command);
  DefName(d, "errorinfo", MakeNull());
  Obj rec;
  if (DictGet(d, NameObj("recordstacks"), &rec) && rec.type == T::Boolean && rec.v.i) {
    try {
      auto copy = [&](const std::vector<Obj>& v, size_t drop) {
        size_t k = v.size() > drop ? v.size() - drop : 0;
        Obj a = local.NewArray(static_cast<uint32_t>(k));
        for (size_t i = 0; i < k; ++i) Elems(a)[i] = Visible(v[i]);
        return a;
      };
      DefName(d, "ostack", copy(os, 0));
      DefName(d, "estack", copy(es, 0));
      DefName(d, "dstack", copy(ds, 0));
    } catch (const VMFull&) {
      // the stacks are not recorded when memory is short
    }
  }
  alloc_global = was_global;
}

void Interp::DoStop() {
  for (size_t i = es.size(); i-- > 0;) {
    const Obj& o = es[i];
    if (o.type != T::Operator) continue;
    if (o.aux & kContStopped) {
      es.resize(i);
      Push(MakeBool(true));
      return;
    }
    if (o.aux & kContTop) {
      es.resize(i + 1);
      HandleTopLevelStop();
      return;
    }
  }
  es.clear();
  HandleTopLevelStop();
}

void Interp::HandleTopLevelStop() {
  Obj ne;
  if (DictGet(dollar_error, NameObj("newerror"), &ne) && ne.type == T::Boolean && ne.v.i) {
    Obj name, cmd;
    DictGet(dollar_error, NameObj("errorname"), &name);
    DictGet(dollar_error, NameObj("command"), &cmd);
    DefName(dollar_error, "newerror", MakeBool(false));
    std::string n = ToDisplay(*this, name, false);
    std::string c = ToDisplay(*this, cmd, true);
    if (output) output->FlushOut();
    if (host) host->Error(n.c_str(), c.c_str());
  }
  if (es.empty()) es.push_back(TopLevelOp());
  Obj in = stdin_file;
  in.setExec(true);
  es.push_back(in);
}

void Interp::Print(std::string_view s) {
  if (output) output->Write(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void Interp::CheckRead(const Obj& o) {
  Access a = o.type == T::Dict ? DictB(o).access : o.access();
  if (a >= kExecuteOnly) Throw(kInvalidAccess);
}

Obj Interp::Visible(const Obj& o) {
  if (o.type != T::Operator) return o;
  std::string_view name = Operators()[o.v.u].name;
  if (name.empty() || name[0] != '@') return o;
  name.remove_prefix(1);
  name = name.substr(0, name.find('_'));
  for (std::string_view pub : {"for", "repeat", "loop", "forall", "stopped", "handleerror"})
    if (name == pub) return OperatorNamed(pub);
  return MakeNull();
}

void Interp::StackIntoArray(const std::vector<Obj>& stack) {
  Obj a = top();
  Check(a, M(T::Array));
  CheckWrite(a);
  if (a.len < stack.size()) Throw(kRangeCheck);
  for (const Obj& o : stack) CheckStore(a, o);
  Touch(a);
  std::transform(stack.begin(), stack.end(), Elems(a), Visible);
  a.len = static_cast<uint32_t>(stack.size());
  top() = a;
}

void Interp::CheckWrite(const Obj& o) {
  Access a = o.type == T::Dict ? DictB(o).access : o.access();
  if (a != kUnlimited) Throw(kInvalidAccess);
}

Obj Interp::NewString(std::string_view s) {
  Obj o = AllocVM().NewString(static_cast<uint32_t>(s.size()));
  if (!s.empty()) std::copy(s.begin(), s.end(), Bytes(o));
  return o;
}

}  // namespace vgx
