// op_stack: the operand-stack operators.
#include "lang/interp.hh"

namespace vgx {

// copy for composites lives with the arrays; copy here dispatches.
void CopyComposite(Interp& in);

namespace {

void OpPop(Interp& in) { in.Drop(1); }
void OpExch(Interp& in) { std::swap(in.top(0), in.top(1)); }
void OpDup(Interp& in) { in.Push(in.top()); }
void OpClear(Interp& in) { in.os.clear(); }
void OpCount(Interp& in) { in.Push(MakeInt(static_cast<int32_t>(in.n()))); }
void OpMark(Interp& in) { in.Push(MakeMark()); }

// An integer on top asks for copies of the k objects below it; anything else is left in place for
// CopyComposite.
void OpCopy(Interp& in) {
  if (in.top().type != T::Integer) {
    CopyComposite(in);
    return;
  }
  int32_t k = in.top().v.i;
  if (k < 0) Throw(kRangeCheck);
  if (static_cast<size_t>(k) > in.n() - 1) Throw(kStackUnderflow);
  // Depth once the count is gone and k copies are added: with n() = 5 and k = 3, 4 + 3 = 7.
  // Testing before the Drop leaves the operands in place on an error.
  if (in.n() - 1 + k > in.limits.ostack) Throw(kStackOverflow);
  in.Drop(1);
  size_t base = in.n() - k;
  for (int32_t i = 0; i < k; ++i) in.os.push_back(in.os[base + i]);
}

void OpIndex(Interp& in) {
  int32_t k = in.Int(in.top());
  if (k < 0) Throw(kRangeCheck);
  if (static_cast<size_t>(k) >= in.n() - 1) Throw(kStackUnderflow);
  // The +1 steps over the index itself: for a b 1, top(2) is a, which overwrites the 1.
  in.top() = in.top(static_cast<size_t>(k) + 1);
}

void OpRoll(Interp& in) {
  int32_t j = in.Int(in.top());
  int32_t k = in.Int(in.top(1));
  if (k < 0) Throw(kRangeCheck);
  if (static_cast<size_t>(k) > in.n() - 2) Throw(kStackUnderflow);
  in.Drop(2);
  // Also keeps j % k from dividing by zero.
  if (k == 0) return;
  // C++ remainders take the sign of j, so a negative roll is turned into the equal positive one: j
  // = -1, k = 3 gives shift 2, and a b c becomes b c a.
  int32_t shift = j % k;
  if (shift < 0) shift += k;
  auto first = in.os.end() - k;
  std::rotate(first, in.os.end() - shift, in.os.end());
}

// The mark's distance from the top is also the number of objects above it.
size_t MarkDepth(Interp& in) {
  for (size_t i = 0; i < in.n(); ++i)
    if (in.top(i).type == T::Mark) return i;
  Throw(kUnmatchedMark);
}

void OpClearToMark(Interp& in) { in.Drop(MarkDepth(in) + 1); }
void OpCountToMark(Interp& in) { in.Push(MakeInt(static_cast<int32_t>(MarkDepth(in)))); }

void OpArrayEnd(Interp& in) {
  size_t k = MarkDepth(in);
  Obj a = in.NewArray(static_cast<uint32_t>(k));
  Obj* d = in.Elems(a);
  for (size_t i = 0; i < k; ++i) {
    // Reads from the deepest object up, so the one just above the mark becomes element 0.
    d[i] = in.os[in.n() - k + i];
    in.CheckStore(a, d[i]);
  }
  in.Drop(k + 1);
  in.Push(a);
}

constexpr OpDef kTable[] = {
  {"pop", OpPop, 1}, {"exch", OpExch, 2}, {"dup", OpDup, 1}, {"copy", OpCopy, 1},
  {"index", OpIndex, 1}, {"roll", OpRoll, 2}, {"clear", OpClear, 0}, {"count", OpCount, 0},
  {"mark", OpMark, 0}, {"[", OpMark, 0}, {"]", OpArrayEnd, 0},
  {"cleartomark", OpClearToMark, 0}, {"counttomark", OpCountToMark, 0},
};

}  // namespace

extern const OpGroup kStackOps = Group(kTable);

}  // namespace vgx
