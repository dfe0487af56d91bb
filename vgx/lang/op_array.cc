// op_array: arrays, packed arrays and strings, and the operators that
// apply to several composite types (length, get, put, getinterval,
// putinterval, copy, forall).
#include <cstring>

#include "lang/interp.hh"

namespace vgx {

namespace {

// Implements the PostScript operators on arrays and strings, including the forms of length, get,
// put, copy and forall that accept dictionaries or gstates. Operands stay on the operand stack
// in.os while they are checked, and results replace them afterwards. Intervals share their body
// and differ in offset and length, while writes to existing arrays and strings call Touch first so
// restore can undo them. Forall keeps its state on the execution stack in.es, where a continuation
// performs one step per call. The table at the end binds operator names to these functions.
constexpr uint32_t kSeq = kArr | M(T::String);
constexpr uint32_t kMaxLen = 65535u * 1024u;  // array and string lengths beyond are limitcheck

void CheckIndex(int32_t i, uint32_t len) {
  if (i < 0 || static_cast<uint32_t>(i) >= len) Throw(kRangeCheck);
}

// A negative size is a rangecheck, one above kMaxLen a limitcheck. The size operand is overwritten
// after the array exists, so a throw from the allocation leaves it in place.
void OpArray(Interp& in) {
  int32_t k = in.Int(in.top());
  if (k < 0) Throw(kRangeCheck);
  if (static_cast<uint32_t>(k) > kMaxLen) Throw(kLimitCheck);
  Obj a = in.NewArray(static_cast<uint32_t>(k));
  in.top() = a;
}

void OpString(Interp& in) {
  int32_t k = in.Int(in.top());
  if (k < 0) Throw(kRangeCheck);
  if (static_cast<uint32_t>(k) > kMaxLen) Throw(kLimitCheck);
  in.top() = in.AllocVM().NewString(static_cast<uint32_t>(k));
}

void OpPackedArray(Interp& in) {
  int32_t k = in.Int(in.top());
  if (k < 0) Throw(kRangeCheck);
  // n() - 1 leaves out the count itself: with 4 entries on the stack, k may be at most 3.
  if (static_cast<size_t>(k) > in.n() - 1) Throw(kStackUnderflow);
  Obj a = in.AllocVM().NewArray(static_cast<uint32_t>(k), T::PackedArray);
  for (int32_t i = 0; i < k; ++i) {
    // The deepest operand becomes element 0. With n() = 4 and k = 3 this reads os[0], os[1] and
    // os[2]. The body is new and nothing else refers to it yet, so no Touch is needed, and an
    // element that CheckStore refuses spoils no existing data.
    in.Elems(a)[i] = in.os[in.n() - 1 - k + i];
    in.CheckStore(a, in.Elems(a)[i]);
  }
  a.setAccess(kReadOnly);
  in.Drop(static_cast<size_t>(k) + 1);
  in.Push(a);
}

void OpSetPacking(Interp& in) {
  in.packing = in.Boolean(in.top());
  in.Drop(1);
}
void OpCurrentPacking(Interp& in) { in.Push(MakeBool(in.packing)); }

void OpLength(Interp& in) {
  const Obj& o = in.top();
  int32_t len;
  switch (o.type) {
    case T::Array: case T::PackedArray: case T::String:
      in.CheckRead(o);
      len = static_cast<int32_t>(o.len);
      break;
    case T::Dict:
      in.CheckRead(o);
      // Counts the entries in use, not maxlen or the slots of the table.
      len = static_cast<int32_t>(in.DictB(o).count);
      break;
    case T::Name: len = static_cast<int32_t>(NameText(o.v.u).size()); break;
    default: Throw(kTypeCheck);
  }
  in.top() = MakeInt(len);
}

void OpGet(Interp& in) {
  const Obj& c = in.top(1);
  const Obj& k = in.top();
  Obj r;
  switch (c.type) {
    case T::Array: case T::PackedArray: {
      in.CheckRead(c);
      int32_t i = in.Int(k);
      CheckIndex(i, c.len);
      r = in.Elems(c)[i];
      break;
    }
    case T::String: {
      in.CheckRead(c);
      int32_t i = in.Int(k);
      CheckIndex(i, c.len);
      r = MakeInt(in.Bytes(c)[i]);
      break;
    }
    case T::Dict:
      in.CheckRead(c);
      if (!in.DictGet(c, k, &r)) Throw(kUndefined);
      break;
    default: Throw(kTypeCheck);
  }
  // r is a copy, because c and k refer to the stack slots that are replaced here.
  in.Replace(2, r);
}

void OpPut(Interp& in) {
  const Obj& c = in.top(2);
  const Obj& k = in.top(1);
  const Obj& v = in.top();
  switch (c.type) {
    case T::Array: {
      in.CheckWrite(c);
      int32_t i = in.Int(k);
      CheckIndex(i, c.len);
      // The index and the value are checked before Touch, so a refused put neither changes the
      // array nor costs a snapshot.
      in.CheckStore(c, v);
      in.Touch(c);
      in.Elems(c)[i] = v;
      break;
    }
    case T::PackedArray: Throw(kInvalidAccess);
    case T::String: {
      in.CheckWrite(c);
      int32_t i = in.Int(k);
      CheckIndex(i, c.len);
      int32_t b = in.Int(v);
      if (b < 0 || b > 255) Throw(kRangeCheck);
      in.Touch(c);
      in.Bytes(c)[i] = static_cast<uint8_t>(b);
      break;
    }
    case T::Dict:
      in.CheckWrite(c);
      in.DictPut(c, k, v);
      break;
    default: Throw(kTypeCheck);
  }
  in.Drop(3);
}

void OpGetInterval(Interp& in) {
  Obj c = in.top(2);
  in.Check(c, kSeq);
  in.CheckRead(c);
  int32_t i = in.Int(in.top(1)), k = in.Int(in.top());
  // Comparing k with len - i, after i is known to be at most len, avoids the wrap that i + k could
  // have. For length 10, i = 4 and k = 3 give offset + 4 and length 3; i = 10 with k = 0 is a
  // valid empty interval.
  if (i < 0 || k < 0 || static_cast<uint32_t>(i) > c.len ||
      static_cast<uint32_t>(k) > c.len - static_cast<uint32_t>(i))
    Throw(kRangeCheck);
  c.v.c.off += static_cast<uint32_t>(i);
  c.len = static_cast<uint32_t>(k);
  in.Replace(3, c);
}

// Copies the elements of `from` into `to` at index (both checked).
void PutElements(Interp& in, const Obj& to, uint32_t index, const Obj& from) {
  if (from.len == 0) return;  // nothing to move (an empty value may have no storage)
  if (to.type == T::String) {
    in.Touch(to);
    std::memmove(in.Bytes(to) + index, in.Bytes(from), from.len);
    return;
  }
  Obj* src = in.Elems(from);
  // All elements are checked before the first one moves, so a refused element leaves the target
  // unchanged.
  for (uint32_t j = 0; j < from.len; ++j) in.CheckStore(to, src[j]);
  in.Touch(to);
  // Source and target may be overlapping intervals of one body, hence memmove. The element
  // pointers are fetched again after Touch rather than reusing src.
  std::memmove(in.Elems(to) + index, in.Elems(from), from.len * sizeof(Obj));
}

void OpPutInterval(Interp& in) {
  const Obj& to = in.top(2);
  const Obj& from = in.top();
  if (to.type == T::PackedArray) Throw(kInvalidAccess);
  in.Check(to, M(T::Array) | M(T::String));
  in.Check(from, to.type == T::String ? M(T::String) : kArr);
  in.CheckWrite(to);
  in.CheckRead(from);
  int32_t i = in.Int(in.top(1));
  if (i < 0 || static_cast<uint32_t>(i) > to.len || from.len > to.len - static_cast<uint32_t>(i))
    Throw(kRangeCheck);
  PutElements(in, to, static_cast<uint32_t>(i), from);
  in.Drop(3);
}

void OpAload(Interp& in) {
  Obj a = in.top();
  in.Check(a, kArr);
  in.CheckRead(a);
  // The sum is the depth after the operator: the array leaves, its elements arrive and the array
  // returns. With n() = 3 and 4 elements that is 2 + 4 + 1 = 7.
  if (in.n() - 1 + a.len + 1 > in.limits.ostack) Throw(kStackOverflow);
  in.Drop(1);
  Obj* e = in.Elems(a);
  in.os.insert(in.os.end(), e, e + a.len);
  in.os.push_back(a);
}

void OpAstore(Interp& in) {
  Obj a = in.top();
  if (a.type == T::PackedArray) Throw(kInvalidAccess);
  in.Check(a, M(T::Array));
  in.CheckWrite(a);
  if (in.n() - 1 < a.len) Throw(kStackUnderflow);
  // With n() = 5 and 3 elements, base is 1: os[1] to os[3] go into the array, and the stack ends
  // as os[0] followed by the array.
  size_t base = in.n() - 1 - a.len;
  for (uint32_t j = 0; j < a.len; ++j) in.CheckStore(a, in.os[base + j]);
  in.Touch(a);
  for (uint32_t j = 0; j < a.len; ++j) in.Elems(a)[j] = in.os[base + j];
  in.os.resize(base);
  in.os.push_back(a);
}

// ---- forall ---------------------------------------------------------------------

// State beneath @forall_a / @forall_s: the rest of the array or string and
// the procedure; beneath @forall_d: the dictionary, the next slot and the
// procedure.
void ContForallSeq(Interp& in) {
  Obj& rest = in.es[in.es.size() - 2];
  const Obj proc = in.es.back();
  if (rest.len == 0) {
    in.es.resize(in.es.size() - 2);
    return;
  }
  Obj e = rest.type == T::String ? MakeInt(in.Bytes(rest)[0]) : in.Elems(rest)[0];
  ++rest.v.c.off;
  --rest.len;
  in.Push(e);
  Obj self = in.op_obj();
  // The continuation goes under the procedure, so it runs again once the procedure has finished.
  // The reference rest must not be used from here on, as the push may reallocate in.es.
  in.es.push_back(self);
  in.EPush(proc);
}

// Walks the table in slot order, skipping empty slots. With 8 slots and keys in 1 and 5, the
// rounds store next as 2 and then 6, and the third reaches 8 and removes the three state entries.
void ContForallDict(Interp& in) {
  size_t b = in.es.size() - 3;
  const Obj d = in.es[b];
  Obj& next = in.es[b + 1];
  const Obj proc = in.es[b + 2];
  DictBody& body = in.DictB(d);
  uint32_t i = static_cast<uint32_t>(next.v.i);
  while (i < body.slots.size() && body.slots[i].key.type == T::Null) ++i;
  if (i >= body.slots.size()) {
    in.es.resize(b);
    return;
  }
  next.v.i = static_cast<int32_t>(i + 1);
  // Tests room for key and value together, so a key is never pushed without its value.
  if (in.n() + 2 > in.limits.ostack) Throw(kStackOverflow);
  in.os.push_back(body.slots[i].key);
  in.os.push_back(body.slots[i].val);
  Obj self = in.op_obj();
  in.es.push_back(self);
  in.EPush(proc);
}

void OpForall(Interp& in) {
  Obj c = in.top(1);
  Obj proc = in.top();
  in.Check(proc, kProc);
  in.CheckRead(c);
  if (c.type == T::Dict) {
    in.Drop(2);
    in.EPush(c);
    in.EPush(MakeInt(0));
    in.EPush(proc);
    // The 3 matches the entries pushed beneath the continuation: dictionary, next slot and
    // procedure. The sequence form below has 2.
    static const Obj cont = Cont(OperatorNamed("@forall_d"), 3, kContLoop);
    in.EPush(cont);
    return;
  }
  in.Check(c, kSeq);
  in.Drop(2);
  c.setExec(false);
  in.EPush(c);
  in.EPush(proc);
  static const Obj cont = Cont(OperatorNamed("@forall_s"), 2, kContLoop);
  in.EPush(cont);
}

// ---- search ------------------------------------------------------------------------

void OpAnchorSearch(Interp& in) {
  Obj s = in.top(1), seek = in.top();
  in.CheckReadable(s, M(T::String));
  in.CheckReadable(seek, M(T::String));
  // The length test comes first so that memcmp stays within s. For (abcd) and (ab), match is (ab)
  // and post is (cd), both sharing the bytes of s. On failure s stays and false replaces seek.
  if (seek.len <= s.len && std::memcmp(in.Bytes(s), in.Bytes(seek), seek.len) == 0) {
    Obj post = s, match = s;
    post.v.c.off += seek.len;
    post.len -= seek.len;
    match.len = seek.len;
    in.Drop(2);
    in.os.push_back(post);
    in.os.push_back(match);
    in.Push(MakeBool(true));
  } else {
    in.top() = MakeBool(false);
  }
}

void OpSearch(Interp& in) {
  Obj s = in.top(1), seek = in.top();
  in.CheckReadable(s, M(T::String));
  in.CheckReadable(seek, M(T::String));
  std::string_view hay = in.SV(s), needle = in.SV(seek);
  // Finds the first occurrence; an empty needle matches at 0, giving empty pre and match and the
  // whole string as post.
  size_t at = hay.find(needle);
  if (at == std::string_view::npos) {
    in.top() = MakeBool(false);
    return;
  }
  // For (hello) and (ll), at is 2: pre is (he), match starts at 2 with length 2, and post starts
  // at 4 with length 1.
  Obj post = s, match = s, pre = s;
  pre.len = static_cast<uint32_t>(at);
  match.v.c.off += static_cast<uint32_t>(at);
  match.len = seek.len;
  post.v.c.off += static_cast<uint32_t>(at + seek.len);
  post.len -= static_cast<uint32_t>(at + seek.len);
  // Two operands become four results, so two more places are needed; testing before the Drop keeps
  // the operands on overflow.
  if (in.n() + 2 > in.limits.ostack) Throw(kStackOverflow);
  in.Drop(2);
  in.os.push_back(post);
  in.os.push_back(match);
  in.os.push_back(pre);
  in.os.push_back(MakeBool(true));
}

// The number is how many operands a function reads at fixed positions. Functions that need a
// variable number, such as packedarray and astore, test for the rest themselves.
constexpr OpDef kTable[] = {
  {"array", OpArray, 1}, {"string", OpString, 1}, {"packedarray", OpPackedArray, 1},
  {"setpacking", OpSetPacking, 1}, {"currentpacking", OpCurrentPacking, 0},
  {"length", OpLength, 1}, {"get", OpGet, 2}, {"put", OpPut, 3},
  {"getinterval", OpGetInterval, 3}, {"putinterval", OpPutInterval, 3},
  {"aload", OpAload, 1}, {"astore", OpAstore, 1}, {"forall", OpForall, 2},
  {"@forall_s", ContForallSeq, 0}, {"@forall_d", ContForallDict, 0},
  {"anchorsearch", OpAnchorSearch, 2}, {"search", OpSearch, 2},
};

}  // namespace

// `copy` of composites: array, string, dictionary and gstate forms.
void CopyComposite(Interp& in) {
  if (in.n() < 2) Throw(kStackUnderflow);
  Obj from = in.top(1), to = in.top();
  switch (to.type) {
    case T::Array: case T::String: {
      in.Check(from, to.type == T::String ? M(T::String) : kArr);
      in.CheckRead(from);
      in.CheckWrite(to);
      if (from.len > to.len) Throw(kRangeCheck);
      PutElements(in, to, 0, from);
      // The result sees just the copied prefix; later elements of the target body keep their
      // values.
      to.len = from.len;
      break;
    }
    case T::PackedArray: Throw(kInvalidAccess);
    case T::Dict: {
      in.Check(from, M(T::Dict));
      in.CheckRead(from);
      in.CheckWrite(to);
      DictBody& f = in.DictB(from);
      for (size_t i = 0; i < f.slots.size(); ++i) {
        // The slot is copied out and the body looked up anew each round, so no reference into the
        // table is held across DictPut, which may grow a table. Keys found only in the target stay
        // there.
        DictBody::Slot s = in.DictB(from).slots[i];
        if (s.key.type != T::Null) in.DictPut(to, s.key, s.val);
      }
      break;
    }
    case T::GState: {
      in.Check(from, M(T::GState));
      in.CheckWrite(to);
      in.Touch(to);
      in.SetGStateBody(to, in.GStateB(from).g);
      break;
    }
    default: Throw(kTypeCheck);
  }
  in.Drop(2);
  in.os.push_back(to);
}

// A const at namespace scope has internal linkage by default; extern makes the group visible to
// other source files.
extern const OpGroup kArrayOps = Group(kTable);

}  // namespace vgx
