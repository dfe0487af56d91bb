// op_dict: dictionaries and the dictionary stack.  The bottom three
// entries of the stack (systemdict, globaldict, userdict) are permanent.
#include "lang/interp.hh"

namespace vgx {

namespace {

constexpr size_t kPermanent = 3;

void OpDict(Interp& in) {
  int32_t k = in.Int(in.top());
  if (k < 0) Throw(kRangeCheck);
  // The largest size accepted is 16777215; a negative size is a rangecheck, one above this a
  // limitcheck.
  if (k > 0xffffff) Throw(kLimitCheck);
  in.top() = in.NewDict(static_cast<uint32_t>(k));
}

void OpDictEnd(Interp& in) {
  // k ends as the number of objects above the nearest mark. For a mark followed by /a 1 /b 2 it is
  // 4, which gives a dictionary of size 2 filled from the lower pair up. An odd count is a
  // rangecheck.
  size_t k = 0;
  while (k < in.n() && in.top(k).type != T::Mark) ++k;
  if (k == in.n()) Throw(kUnmatchedMark);
  if (k % 2) Throw(kRangeCheck);
  Obj d = in.NewDict(static_cast<uint32_t>(k / 2));
  size_t base = in.n() - k;
  for (size_t i = base; i < in.n(); i += 2) {
    if (in.os[i].type == T::Null) Throw(kTypeCheck);
    in.DictPut(d, in.os[i], in.os[i + 1]);
  }
  // The extra one is the mark. The operands stay on the stack until all pairs are stored, so an
  // error in the loop leaves them there.
  in.Drop(k + 1);
  in.Push(d);
}

void OpMaxLength(Interp& in) {
  in.Check(in.top(), M(T::Dict));
  in.CheckRead(in.top());
  in.top() = MakeInt(static_cast<int32_t>(in.DictB(in.top()).maxlen));
}

void OpBegin(Interp& in) {
  in.Check(in.top(), M(T::Dict));
  in.CheckRead(in.top());
  // Checked before the Pop, so on overflow the dictionary is still on the operand stack.
  if (in.ds.size() >= in.limits.dstack) Throw(kDictStackOverflow);
  in.ds.push_back(in.Pop());
  // Each operator here that changes the dictionary stack also advances ds_epoch; a new one that
  // pushes or pops must do the same.
  ++in.ds_epoch;
}

void OpEnd(Interp& in) {
  if (in.ds.size() <= kPermanent) Throw(kDictStackUnderflow);
  in.ds.pop_back();
  ++in.ds_epoch;
}

void OpDefine(Interp& in) {
  const Obj& d = in.ds.back();
  in.CheckWrite(d);
  in.DictPut(d, in.top(1), in.top());
  in.Drop(2);
}

void OpLoad(Interp& in) {
  Obj v;
  if (!in.Load(in.top(), &v)) Throw(kUndefined);
  in.top() = v;
}

void OpStore(Interp& in) {
  Obj v, where;
  const Obj& key = in.top(1);
  // An existing key is replaced in the dictionary where Load found it; an unknown one is defined
  // in the current dictionary. The key is a reference into the operand stack, so the Drop has to
  // come last.
  if (!in.Load(key, &v, &where)) where = in.ds.back();
  in.CheckWrite(where);
  in.DictPut(where, key, in.top());
  in.Drop(2);
}

void OpUndef(Interp& in) {
  in.Check(in.top(1), M(T::Dict));
  in.CheckWrite(in.top(1));
  in.DictUndef(in.top(1), in.top());
  in.Drop(2);
}

void OpKnown(Interp& in) {
  in.Check(in.top(1), M(T::Dict));
  in.CheckRead(in.top(1));
  // Only the presence of the key matters, so no place for the value is passed.
  bool k = in.DictGet(in.top(1), in.top(), nullptr);
  in.Drop(2);
  in.os.push_back(MakeBool(k));
}

void OpWhere(Interp& in) {
  Obj v, where;
  // A key that is found leaves two results, the dictionary and true; one that is not leaves just
  // false.
  if (in.Load(in.top(), &v, &where)) {
    in.top() = where;
    in.Push(MakeBool(true));
  } else {
    in.top() = MakeBool(false);
  }
}

void OpCurrentDict(Interp& in) { in.Push(in.ds.back()); }
void OpCountDictStack(Interp& in) { in.Push(MakeInt(static_cast<int32_t>(in.ds.size()))); }

void OpDictStack(Interp& in) { in.StackIntoArray(in.ds); }

void OpClearDictStack(Interp& in) {
  // Cuts the stack back to the permanent entries, however many dictionaries were begun.
  in.ds.resize(kPermanent);
  ++in.ds_epoch;
}
void OpUserDict(Interp& in) { in.Push(in.userdict); }
void OpErrorDict(Interp& in) { in.Push(in.errordict); }
void OpDollarError(Interp& in) { in.Push(in.dollar_error); }
void OpStatusDict(Interp& in) { in.Push(in.statusdict); }

constexpr OpDef kTable[] = {
  {"dict", OpDict, 1}, {"<<", [](Interp& in) { in.Push(MakeMark()); }, 0},
  {">>", OpDictEnd, 0}, {"maxlength", OpMaxLength, 1}, {"begin", OpBegin, 1},
  {"end", OpEnd, 0}, {"def", OpDefine, 2}, {"load", OpLoad, 1}, {"store", OpStore, 2},
  {"undef", OpUndef, 2}, {"known", OpKnown, 2}, {"where", OpWhere, 1},
  {"currentdict", OpCurrentDict, 0}, {"countdictstack", OpCountDictStack, 0},
  {"dictstack", OpDictStack, 1}, {"cleardictstack", OpClearDictStack, 0},
  {"userdict", OpUserDict, 0}, {"errordict", OpErrorDict, 0},
  {"$error", OpDollarError, 0}, {"statusdict", OpStatusDict, 0},
};

}  // namespace

extern const OpGroup kDictOps = Group(kTable);

}  // namespace vgx
