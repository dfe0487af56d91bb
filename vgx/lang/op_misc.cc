// op_misc: virtual memory, printing, bind, the product's identity, user
// objects, results, and the extension operators' language side.
#include <unordered_set>

#include "lang/interp.hh"

namespace vgx {

namespace {

// ---- VM -------------------------------------------------------------------------

void OpSave(Interp& in) { in.Push(in.DoSave()); }

// The save object is copied and popped before DoRestore runs, and pushed back if that throws an
// Error, so a failed restore leaves its operand in place.
void OpRestore(Interp& in) {
  in.Check(in.top(), M(T::Save));
  Obj s = in.top();
  in.Drop(1);
  try {
    in.DoRestore(s);
  } catch (const Error&) {
    in.os.push_back(s);
    throw;
  }
}

void OpSetGlobal(Interp& in) {
  in.alloc_global = in.Boolean(in.top());
  in.Drop(1);
}
void OpCurrentGlobal(Interp& in) { in.Push(MakeBool(in.alloc_global)); }
// Simple objects count as global: the integer 3 gives true, an array in local VM gives false.
void OpGcheck(Interp& in) {
  const Obj& o = in.top();
  in.top() = MakeBool(!o.composite() || o.global());
}

// Pushes the save level, the bytes used in local and global VM together, and the local limit,
// which ends on top. Sizes are clamped because size_t can exceed an integer object: 3 GB reports
// as 2147483647.
void OpVMStatus(Interp& in) {
  in.Push(MakeInt(in.local.level()));
  in.Push(MakeInt(static_cast<int32_t>(std::min<size_t>(in.local.used() + in.global.used(), INT32_MAX))));
  in.Push(MakeInt(static_cast<int32_t>(std::min<size_t>(in.local.limit(), INT32_MAX))));
}
void OpNoop1(Interp& in) { in.Drop(1); }
void OpDefineUserName(Interp& in) {
  int32_t index = in.Int(in.top(1));
  in.Check(in.top(), M(T::Name));
  if (index < 0) Throw(kRangeCheck);
  // A negative return is an error code, mapped here to the language's errors. The operands are
  // dropped only once the definition has succeeded.
  int r = DefineUserName(static_cast<uint32_t>(index), in.top().v.u);
  if (r == -1) Throw(kRangeCheck);
  if (r == -2) Throw(kInvalidAccess);
  in.Drop(2);
}
void OpVMReclaim(Interp& in) {
  int32_t k = in.Int(in.top());
  in.Drop(1);
  // Zero and the positive values all run the same collection.
  if (k >= 0) in.Collect();  // negative: automatic collection stays as it is
}

// ---- printing -------------------------------------------------------------------

void OpPrint(Interp& in) {
  in.Check(in.top(), M(T::String));
  in.CheckRead(in.top());
  in.Print(in.SV(in.top()));
  in.Drop(1);
}

// The text is built and printed before the drop, so an error on the way leaves the operand on the
// stack. OpEqEq differs only in the flag handed to ToDisplay.
void OpEqual(Interp& in) {
  in.Print(ToDisplay(in, in.top(), false) + "\n");
  in.Drop(1);
}
void OpEqEq(Interp& in) {
  in.Print(ToDisplay(in, in.top(), true) + "\n");
  in.Drop(1);
}

void PrintStack(Interp& in, bool eqeq) {
  // Runs from the last element of os, the top of the stack, down to the bottom and pops nothing.
  // The decrement inside the test keeps the unsigned index from wrapping, and an empty stack
  // prints nothing.
  for (size_t i = in.n(); i-- > 0;) in.Print(ToDisplay(in, in.os[i], eqeq) + "\n");
}
void OpStack(Interp& in) { PrintStack(in, false); }
void OpPstack(Interp& in) { PrintStack(in, true); }

// ---- bind -------------------------------------------------------------------------

// Replaces executable names whose values are operators by the operators,
// in the procedure and the writable procedures inside it; those are made
// read-only once bound.  An explicit work list and a set of the procedures
// seen make cycles and deep nesting harmless.
void OpBind(Interp& in) {
  // A copy to work from; the operand itself stays on the stack and is the operator's result.
  Obj proc = in.top();
  in.Check(proc, kProc);
  std::vector<Obj> work{proc};
  std::unordered_set<uint64_t> seen;
  while (!work.empty()) {
    Obj p = work.back();
    work.pop_back();
    // Packs the identity of a procedure into one key: ref from bit 33 up, the global flag in bit
    // 32, the offset below. Without the flag, a local and a global array with equal ref and offset
    // would be taken for one.
    uint64_t id = static_cast<uint64_t>(p.v.c.ref) << 33 | static_cast<uint64_t>(p.global()) << 32 | p.v.c.off;
    if (!seen.insert(id).second) continue;
    // Packed arrays and arrays with reduced access are still walked, to reach the procedures
    // inside them, but their own elements are not replaced.
    bool writable = p.type == T::Array && p.access() == kUnlimited;
    Obj* e = in.Elems(p);
    for (uint32_t i = 0; i < p.len; ++i) {
      const Obj& o = e[i];
      if (o.type == T::Name && o.exec()) {
        Obj v;
        // A name that is undefined, or whose value is not an operator, stays a name and is looked
        // up when the procedure runs.
        if (writable && in.Load(o, &v) && v.type == T::Operator) {
          in.Touch(p);
          // The element pointer is fetched again after Touch instead of reusing the one from
          // before it.
          e = in.Elems(p);
          e[i] = v;
        }
      } else if ((o.type == T::Array || o.type == T::PackedArray) && o.exec() &&
                 o.access() <= kReadOnly) {
        // The copy is queued before the element is made read-only. Access belongs to the object,
        // so the queued copy still says unlimited and the nested procedure gets bound when its
        // turn comes; queued afterwards, it would be skipped as not writable.
        work.push_back(o);
        if (o.type == T::Array && o.access() == kUnlimited && writable) {
          in.Touch(p);
          e = in.Elems(p);
          e[i].setAccess(kReadOnly);
        }
      }
    }
  }
}

// ---- identity --------------------------------------------------------------------

void OpVersion(Interp& in) { in.Push(in.NewString("2017")); }
void OpProduct(Interp& in) { in.Push(in.NewString("vgx")); }
void OpRevision(Interp& in) { in.Push(MakeInt(1)); }
void OpSerialNumber(Interp& in) { in.Push(MakeInt(0)); }

// ---- user objects ---------------------------------------------------------------------

Obj UserObjects(Interp& in) {
  Obj a;
  // The table is found by name in userdict on each call. A value there that is not an array counts
  // as no table, and the caller gets null.
  if (in.DictGet(in.userdict, in.NameObj("UserObjects"), &a) && a.type == T::Array) return a;
  return MakeNull();
}

void OpDefineUserObject(Interp& in) {
  int32_t index = in.Int(in.top(1));
  if (index < 0 || index > 0xffffff) Throw(kRangeCheck);
  Obj val = in.top();
  Obj a = UserObjects(in);
  bool was = in.alloc_global;
  // The table is made in local VM whatever the current allocation mode, which is put back on the
  // failing path as well as the normal one.
  in.alloc_global = false;
  if (a.type != T::Array || static_cast<uint32_t>(index) >= a.len) {
    // Grows to at least double, or further if the index asks for it. With no table, index 3 makes
    // 16 slots; with 16 slots, index 20 makes 32 and index 100 makes 101.
    uint32_t len = std::max<uint32_t>(static_cast<uint32_t>(index) + 1, a.type == T::Array ? a.len * 2 : 16);
    Obj b;
    try {
      b = in.local.NewArray(len);
    } catch (...) {
      in.alloc_global = was;
      throw;
    }
    if (a.type == T::Array) std::copy(in.Elems(a), in.Elems(a) + a.len, in.Elems(b));
    in.DefName(in.userdict, "UserObjects", b);
    a = b;
  }
  in.alloc_global = was;
  // Touch comes before the element is written, and Elems is called after it, as in
  // OpUndefineUserObject.
  in.Touch(a);
  in.Elems(a)[index] = val;
  in.Drop(2);
}

// An index the table does not reach is rangecheck; one inside it that was
// never defined holds null, which executes as itself.
Obj UserObject(Interp& in, int32_t index) {
  Obj a = UserObjects(in);
  // The order decides the error: a negative index is rangecheck even when there is no table, and
  // it must be gone before the cast to unsigned below.
  if (index < 0) Throw(kRangeCheck);
  if (a.type != T::Array) Throw(kUndefined);
  if (static_cast<uint32_t>(index) >= a.len) Throw(kRangeCheck);
  return in.Elems(a)[index];
}

void OpExecUserObject(Interp& in) {
  Obj o = UserObject(in, in.Int(in.top()));
  // The index goes before the object is executed, so a procedure finds the stack as it was beneath
  // the index.
  in.Drop(1);
  in.Execute(o);
}

void OpUndefineUserObject(Interp& in) {
  int32_t index = in.Int(in.top());
  // Called for its checks alone: once it returns, the table is an array and the index lies inside
  // it. The slot is then set to null and the table keeps its length.
  UserObject(in, index);
  Obj a = UserObjects(in);
  in.Touch(a);
  in.Elems(a)[index] = MakeNull();
  in.Drop(1);
}

// ---- results ---------------------------------------------------------------------------

void Result(Interp& in, const Obj& o, int32_t tag) {
  if (tag < 0 || tag > 255) Throw(kRangeCheck);
  // Without a host the object is silently discarded, though a tag outside 0 to 255 has already
  // thrown.
  if (in.host) in.host->Result(in, tag, o);
}

void OpPrintObject(Interp& in) {
  int32_t tag = in.Int(in.top());
  Result(in, in.top(1), tag);
  in.Drop(2);
}

void OpWriteObject(Interp& in) {
  // From the bottom, the operands are the file, the object and the tag.
  in.Check(in.top(2), M(T::File));
  int32_t tag = in.Int(in.top());
  Result(in, in.top(1), tag);
  in.Drop(3);
}

void OpSetObjectFormat(Interp& in) {
  int32_t f = in.Int(in.top());
  if (f < 0 || f > 4) Throw(kRangeCheck);
  in.Drop(1);
}
void OpCurrentObjectFormat(Interp& in) { in.Push(MakeInt(1)); }

// ---- extension operators --------------------------------------------------------------

void OpClientSync(Interp& in) {
  in.frozen = true;
  in.stop_run = true;
}

// base is the number of operands lying above the four read here: 0 for setXgcdrawable, 1 for the
// colour form, whose array is on top. All four are read before gs is changed, so a wrong type
// leaves the state as it was.
void SetDrawable(Interp& in, size_t base) {
  int32_t gc = in.Int(in.top(base + 3)), d = in.Int(in.top(base + 2));
  int32_t x = in.Int(in.top(base + 1)), y = in.Int(in.top(base));
  in.gs.gc = static_cast<uint32_t>(gc);
  in.gs.drawable = static_cast<uint32_t>(d);
  in.gs.x = x;
  in.gs.y = y;
}

void OpSetXgcdrawable(Interp& in) {
  for (size_t i = 0; i < 4; ++i) in.Int(in.top(i));
  SetDrawable(in, 0);
  in.Drop(4);
  // The hook is optional. It runs last, when gs holds the new values and the operands are gone.
  if (Gfx().drawable_changed) Gfx().drawable_changed(in);
}

void OpCurrentXgcdrawable(Interp& in) {
  // Room for all four is checked first, so an overflow cannot leave some of them pushed: with a
  // limit of 500 and 497 objects, this throws at once.
  if (in.n() + 4 > in.limits.ostack) Throw(kStackOverflow);
  in.Push(MakeInt(static_cast<int32_t>(in.gs.gc)));
  in.Push(MakeInt(static_cast<int32_t>(in.gs.drawable)));
  in.Push(MakeInt(in.gs.x));
  in.Push(MakeInt(in.gs.y));
}

void OpSetXgcdrawablecolor(Interp& in) {
  Obj info = in.top();
  in.Check(info, kArr);
  in.CheckRead(info);
  if (info.len != 12) Throw(kRangeCheck);
  for (size_t i = 1; i < 5; ++i) in.Int(in.top(i));
  // The twelve values are collected here first, so one that is not an integer throws before the
  // drawable or colorinfo has changed.
  int32_t ci[12];
  for (int i = 0; i < 12; ++i) ci[i] = in.Int(in.Elems(info)[i]);
  SetDrawable(in, 1);
  std::copy(ci, ci + 12, in.gs.colorinfo);
  in.Drop(5);
  if (Gfx().drawable_changed) Gfx().drawable_changed(in);
}

void OpCurrentXgcdrawablecolor(Interp& in) {
  if (in.n() + 5 > in.limits.ostack) Throw(kStackOverflow);
  // The array is made and filled before anything is pushed, so a failed allocation leaves the
  // stack alone. It goes on top of the other four, the order setXgcdrawablecolor takes them in.
  Obj a = in.NewArray(12);
  for (int i = 0; i < 12; ++i) in.Elems(a)[i] = MakeInt(in.gs.colorinfo[i]);
  OpCurrentXgcdrawable(in);
  in.Push(a);
}

// ---- graphics state (the language side) -----------------------------------------------

void OpGsave(Interp& in) { in.GSave(0); }
void OpGrestore(Interp& in) { in.GRestore(false); }
void OpGrestoreAll(Interp& in) { in.GRestore(true); }

void OpGstate(Interp& in) {
  Obj g = in.AllocVM().NewGState(in.gs);
  in.SetGStateBody(g, in.gs);  // a copy of the imaging state too
  in.Push(g);
}

// Overwrites the gstate object it is given with the current state and leaves it on the stack as
// the result, hence the write check and no drop.
void OpCurrentGstate(Interp& in) {
  Obj g = in.top();
  in.Check(g, M(T::GState));
  in.CheckWrite(g);
  in.Touch(g);
  in.SetGStateBody(g, in.gs);
}

void OpSetGstate(Interp& in) {
  Obj g = in.top();
  in.Check(g, M(T::GState));
  in.CheckRead(g);
  // Copies the saved state into the current one. The gstate object is only read, so read access is
  // enough.
  AssignGState(in.gs, in.GStateB(g).g);
  in.Drop(1);
}

// The number after each handler is its operand count. Some names share a handler: setshared acts
// as setglobal and scheck as gcheck, while setvmthreshold and echo just discard their operand.
constexpr OpDef kMisc[] = {
  {"save", OpSave, 0}, {"restore", OpRestore, 1}, {"setglobal", OpSetGlobal, 1},
  {"currentglobal", OpCurrentGlobal, 0}, {"gcheck", OpGcheck, 1},
  {"setshared", OpSetGlobal, 1}, {"currentshared", OpCurrentGlobal, 0},
  {"scheck", OpGcheck, 1},
  {"vmstatus", OpVMStatus, 0}, {"vmreclaim", OpVMReclaim, 1}, {"setvmthreshold", OpNoop1, 1},
  {"print", OpPrint, 1}, {"=", OpEqual, 1}, {"==", OpEqEq, 1}, {"stack", OpStack, 0},
  {"pstack", OpPstack, 0}, {"echo", OpNoop1, 1}, {"bind", OpBind, 1},
  {"version", OpVersion, 0}, {"product", OpProduct, 0}, {"revision", OpRevision, 0},
  {"serialnumber", OpSerialNumber, 0},
  {"defineusername", OpDefineUserName, 2},
  {"defineuserobject", OpDefineUserObject, 2}, {"execuserobject", OpExecUserObject, 1},
  {"undefineuserobject", OpUndefineUserObject, 1}, {"printobject", OpPrintObject, 2},
  {"writeobject", OpWriteObject, 3}, {"setobjectformat", OpSetObjectFormat, 1},
  {"currentobjectformat", OpCurrentObjectFormat, 0}, {"clientsync", OpClientSync, 0},
  {"setXgcdrawable", OpSetXgcdrawable, 4}, {"currentXgcdrawable", OpCurrentXgcdrawable, 0},
  {"setXgcdrawablecolor", OpSetXgcdrawablecolor, 5},
  {"currentXgcdrawablecolor", OpCurrentXgcdrawablecolor, 0},
};

constexpr OpDef kState[] = {
  {"gsave", OpGsave, 0}, {"grestore", OpGrestore, 0}, {"grestoreall", OpGrestoreAll, 0},
  {"gstate", OpGstate, 0}, {"currentgstate", OpCurrentGstate, 1},
  {"setgstate", OpSetGstate, 1},
};

}  // namespace

extern const OpGroup kMiscOps = Group(kMisc);
extern const OpGroup kStateOps = Group(kState);

}  // namespace vgx
