// op_control: control operators and the continuations they push.
//
// Each loop pushes its state and then its continuation on the execution
// stack; the continuation runs when the body returns, decides whether to go
// round again and, if so, pushes itself and the body once more.  exit,
// stop and errors unwind by looking down the stack for the continuation
// flags (kContLoop, kContStopped, kContTop).
#include "lang/interp.hh"

namespace vgx {

namespace {

Obj ContOp(const char* name, unsigned state, uint16_t flags) {
  return Cont(OperatorNamed(name), state, flags);
}

void OpExec(Interp& in) {
  Obj o = in.Pop();
  in.Execute(o);
}

void RunProc(Interp& in, const Obj& proc) {
  if (proc.exec() && (proc.type == T::Array || proc.type == T::PackedArray)) in.EPush(proc);
  else in.Execute(proc);
}

void OpIf(Interp& in) {
  bool c = in.Boolean(in.top(1));
  in.Check(in.top(), kProc);
  Obj proc = in.top();
  in.Drop(2);
  if (c) RunProc(in, proc);
}

void OpIfElse(Interp& in) {
  bool c = in.Boolean(in.top(2));
  in.Check(in.top(1), kProc);
  in.Check(in.top(), kProc);
  Obj proc = c ? in.top(1) : in.top();
  in.Drop(3);
  RunProc(in, proc);
}

void OpFor(Interp& in) {
  Obj init = in.top(3), incr = in.top(2), limit = in.top(1), proc = in.top();
  in.Check(init, kNum);
  in.Check(incr, kNum);
  in.Check(limit, kNum);
  in.Check(proc, kProc);
  if (in.es.size() + 6 > in.limits.estack) Throw(kExecStackOverflow);
  in.Drop(4);
  if (init.type == T::Integer && incr.type == T::Integer) {
    if (limit.type == T::Real) limit = MakeReal(limit.v.r);
  } else {
    init = MakeReal(static_cast<float>(NumVal(init)));
    incr = MakeReal(static_cast<float>(NumVal(incr)));
    limit = MakeReal(static_cast<float>(NumVal(limit)));
  }
  in.es.push_back(init);
  in.es.push_back(incr);
  in.es.push_back(limit);
  in.es.push_back(proc);
  static const Obj cont = ContOp("@for", 4, kContLoop);
  in.es.push_back(cont);
}

void ContFor(Interp& in) {
  size_t b = in.es.size() - 4;
  Obj& cur = in.es[b];
  const Obj& incr = in.es[b + 1];
  const Obj& limit = in.es[b + 2];
  bool done;
  if (cur.type == T::Integer) {
    double l = NumVal(limit);
    done = incr.v.i >= 0 ? cur.v.i > l : cur.v.i < l;
  } else {
    done = incr.v.r >= 0 ? cur.v.r > NumVal(limit) : cur.v.r < NumVal(limit);
  }
  if (done) {
    in.es.resize(b);
    return;
  }
  in.Push(cur);
  if (cur.type == T::Integer) {
    int64_t next = static_cast<int64_t>(cur.v.i) + incr.v.i;
    if (next > INT32_MAX || next < INT32_MIN) {
      in.es.resize(b);  // the counter would overflow: the loop is over
      return;
    }
    cur.v.i = static_cast<int32_t>(next);
  } else {
    cur.v.r += incr.v.r;
  }
  Obj proc = in.es[b + 3];
  in.es.push_back(in.op_obj());
  in.EPush(proc);
}

void OpRepeat(Interp& in) {
  int32_t k = in.Int(in.top(1));
  in.Check(in.top(), kProc);
  if (k < 0) Throw(kRangeCheck);
  Obj proc = in.top();
  in.Drop(2);
  in.EPush(MakeInt(k));
  in.EPush(proc);
  static const Obj cont = ContOp("@repeat", 2, kContLoop);
  in.EPush(cont);
}

void ContRepeat(Interp& in) {
  size_t b = in.es.size() - 2;
  Obj& k = in.es[b];
  if (k.v.i <= 0) {
    in.es.resize(b);
    return;
  }
  --k.v.i;
  Obj proc = in.es[b + 1];
  in.es.push_back(in.op_obj());
  in.EPush(proc);
}

void OpLoop(Interp& in) {
  in.Check(in.top(), kProc);
  Obj proc = in.Pop();
  in.EPush(proc);
  static const Obj cont = ContOp("@loop", 1, kContLoop);
  in.EPush(cont);
}

void ContLoop(Interp& in) {
  Obj proc = in.es.back();
  in.es.push_back(in.op_obj());
  in.EPush(proc);
}

void OpExit(Interp& in) {
  for (size_t i = in.es.size(); i-- > 0;) {
    const Obj& o = in.es[i];
    if (o.type == T::File || (o.type == T::Operator && (o.aux & (kContStopped | kContTop))))
      Throw(kInvalidExit);
    if (o.type == T::Operator && (o.aux & kContLoop)) {
      in.es.resize(i - (o.aux & kContState));
      return;
    }
  }
  Throw(kInvalidExit);
}

void OpStop(Interp& in) { in.DoStop(); }

void OpStopped(Interp& in) {
  Obj proc = in.Pop();
  static const Obj cont = ContOp("@stopped", 0, kContStopped);
  in.EPush(cont);
  in.Execute(proc);
}

void ContStopped(Interp& in) { in.Push(MakeBool(false)); }

void OpCountExecStack(Interp& in) { in.Push(MakeInt(static_cast<int32_t>(in.es.size()))); }

void OpExecStack(Interp& in) { in.StackIntoArray(in.es); }

void OpQuit(Interp& in) {
  in.es.clear();
  in.quit = true;
  in.frozen = true;
}

// The top-level loop: reached only when the input was taken off the
// execution stack; it goes back to reading it.
void ContTopLevel(Interp& in) {
  in.es.push_back(in.op_obj());
  Obj f = in.stdin_file;
  f.setExec(true);
  in.es.push_back(f);
}

// After a procedure data source ran: its string goes to the stream.
void ContFeed(Interp& in) {
  Obj f = in.es.back();
  in.es.pop_back();
  if (in.n() < 1) Throw(kStackUnderflow);
  Obj s = in.top();
  in.Check(s, M(T::String));
  in.FileB(f).s->Feed(in.Bytes(s), s.len);
  in.Drop(1);
}

// The standard error handler: command name -> records and stops.
void ContSetError(Interp& in) {
  Obj name = in.top();
  Obj cmd = in.n() >= 2 ? in.top(1) : MakeNull();
  in.Drop(in.n() >= 2 ? 2 : 1);
  in.SetError(name, cmd);
  in.DoStop();
}

void OpHandleError(Interp& in) {
  Obj ne;
  if (!in.DictGet(in.dollar_error, in.NameObj("newerror"), &ne) || ne.type != T::Boolean ||
      !ne.v.i)
    return;
  Obj name, cmd;
  in.DictGet(in.dollar_error, in.NameObj("errorname"), &name);
  in.DictGet(in.dollar_error, in.NameObj("command"), &cmd);
  in.DefName(in.dollar_error, "newerror", MakeBool(false));
  in.Print("%%[ Error: " + ToDisplay(in, name, false) + "; OffendingCommand: " +
           ToDisplay(in, cmd, true) + " ]%%\n");
}

constexpr OpDef kTable[] = {
  {"exec", OpExec, 1}, {"if", OpIf, 2}, {"ifelse", OpIfElse, 3}, {"for", OpFor, 4},
  {"repeat", OpRepeat, 2}, {"loop", OpLoop, 1}, {"exit", OpExit, 0}, {"stop", OpStop, 0},
  {"stopped", OpStopped, 1}, {"countexecstack", OpCountExecStack, 0},
  {"execstack", OpExecStack, 1}, {"quit", OpQuit, 0}, {"handleerror", OpHandleError, 0},
  {"@for", ContFor, 0}, {"@repeat", ContRepeat, 0}, {"@loop", ContLoop, 0},
  {"@stopped", ContStopped, 0}, {"@toplevel", ContTopLevel, 0}, {"@feed", ContFeed, 0},
  {"@seterror", ContSetError, 0}, {"@handleerror", OpHandleError, 0},
};

}  // namespace

extern const OpGroup kControlOps = Group(kTable);

}  // namespace vgx
