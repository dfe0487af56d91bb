// op_math: arithmetic, mathematical, relational, boolean and bitwise
// operators.  Integer results that overflow become reals, as the language
// says; a division by zero is undefinedresult.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "lang/interp.hh"

namespace vgx {

namespace {

// Degrees per radian. Multiplying by it turns the radians of atan2 into degrees; OpSin and OpCos
// divide by it to go the other way.
constexpr double kDeg = 180.0 / 3.14159265358979323846;

// A number result: an integer when asked and representable.
Obj Num(double v) { return MakeReal(static_cast<float>(v)); }
// The argument is 64 bits wide so that a 32-bit overflow is still visible here: 2147483647 + 1
// arrives as 2147483648, fails the range test and leaves as a real.
Obj IntOrReal(int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) return MakeInt(static_cast<int32_t>(v));
  return MakeReal(static_cast<float>(v));
}

// An infinity or a NaN throws undefinedresult. Callers run this before Replace, so their operands
// are still on the stack when it throws.
Obj CheckedReal(double v) {
  if (!std::isfinite(v)) Throw(kUndefinedResult);
  return Num(v);
}

// IntF is used only when both operands are integers; one real operand sends both through RealF as
// doubles. a and b refer to stack slots, so the result is built in r before Replace overwrites
// them.
template <int64_t (*IntF)(int64_t, int64_t), double (*RealF)(double, double)>
void Arith(Interp& in) {
  const Obj& a = in.top(1);
  const Obj& b = in.top(0);
  Obj r;
  if (a.type == T::Integer && b.type == T::Integer) {
    r = IntOrReal(IntF(a.v.i, b.v.i));
  } else {
    r = CheckedReal(RealF(in.Num(a), in.Num(b)));
  }
  in.Replace(2, r);
}

int64_t IAdd(int64_t a, int64_t b) { return a + b; }
int64_t ISub(int64_t a, int64_t b) { return a - b; }
// The largest product of two 32-bit operands is 2^62 (-2147483648 squared), so the 64-bit
// multiplication cannot overflow.
int64_t IMul(int64_t a, int64_t b) { return a * b; }
double RAdd(double a, double b) { return a + b; }
double RSub(double a, double b) { return a - b; }
double RMul(double a, double b) { return a * b; }

// The result is a real even for two integers: 6 and 2 give 3.0. The zero test comes first and also
// covers 0 / 0.
void OpDiv(Interp& in) {
  double a = in.Num(in.top(1)), b = in.Num(in.top());
  if (b == 0) Throw(kUndefinedResult);
  Obj r = CheckedReal(a / b);
  in.Replace(2, r);
}

void IntDiv(Interp& in, bool mod) {
  int32_t a = in.Int(in.top(1)), b = in.Int(in.top());
  if (b == 0) Throw(kUndefinedResult);
  // The 64-bit division keeps -2147483648 / -1 defined: it gives 2147483648, which IntOrReal turns
  // into a real. C++ truncates toward zero, so -5 idiv 3 is -1 and -5 mod 3 is -2, with the sign
  // of the dividend.
  int64_t r = mod ? static_cast<int64_t>(a) % b : static_cast<int64_t>(a) / b;
  in.Replace(2, IntOrReal(r));
}
void OpIdiv(Interp& in) { IntDiv(in, false); }
void OpMod(Interp& in) { IntDiv(in, true); }

// An integer is already rounded and stays an integer. Once that case has returned, the kNum check
// leaves a real, so v.r is the member to read.
template <double (*F)(double)>
void Round(Interp& in) {
  Obj& a = in.top();
  if (a.type == T::Integer) return;
  in.Check(a, kNum);
  a = Num(F(a.v.r));
}
// Halves go up, not away from zero: 6.5 gives 7 and -6.5 gives -6, where std::round would give -7.
double RoundHalfUp(double v) { return std::floor(v + 0.5); }

void OpAbs(Interp& in) {
  Obj& a = in.top();
  // Widening first matters for -2147483648, whose absolute value does not fit 32 bits; it becomes
  // the real 2147483648. OpNeg widens for the same reason.
  if (a.type == T::Integer) a = IntOrReal(std::llabs(static_cast<int64_t>(a.v.i)));
  else a = Num(std::fabs(in.Num(a)));
}
void OpNeg(Interp& in) {
  Obj& a = in.top();
  if (a.type == T::Integer) a = IntOrReal(-static_cast<int64_t>(a.v.i));
  else a = Num(-in.Num(a));
}

void OpSqrt(Interp& in) {
  double v = in.Num(in.top());
  if (v < 0) Throw(kRangeCheck);
  in.top() = Num(std::sqrt(v));
}
void OpAtan(Interp& in) {
  double num = in.Num(in.top(1)), den = in.Num(in.top());
  if (num == 0 && den == 0) Throw(kUndefinedResult);
  // atan2 answers between -180 and 180 degrees, and negative angles are moved up a full turn: num
  // -1 with den 0 gives -90, hence 270.
  double d = std::atan2(num, den) * kDeg;
  if (d < 0) d += 360;
  in.Replace(2, Num(d));
}
void OpCos(Interp& in) { in.top() = Num(std::cos(in.Num(in.top()) / kDeg)); }
void OpSin(Interp& in) { in.top() = Num(std::sin(in.Num(in.top()) / kDeg)); }
void OpExp(Interp& in) {
  double base = in.Num(in.top(1)), e = in.Num(in.top());
  // A negative base needs a whole exponent: -2 with 3 gives -8, while -2 with 0.5 throws. Zero to
  // a negative power passes this test, but pow returns infinity and CheckedReal throws.
  if (base < 0 && e != std::floor(e)) Throw(kUndefinedResult);
  Obj r = CheckedReal(std::pow(base, e));
  in.Replace(2, r);
}
template <double (*F)(double)>
void Log(Interp& in) {
  double v = in.Num(in.top());
  if (v <= 0) Throw(kRangeCheck);
  in.top() = Num(F(v));
}

// rand: the minimal standard generator, seeded per thread (contexts on
// different threads each draw their own sequence).
uint32_t& RandState() {
  thread_local uint32_t s = 1;
  return s;
}
void OpRand(Interp& in) {
  uint32_t& s = RandState();
  // The product needs 64 bits before the modulo. From state 1 the sequence starts 16807,
  // 282475249. State 0 would repeat forever, which is why OpSrand replaces it with 1.
  s = static_cast<uint32_t>((static_cast<uint64_t>(s) * 16807) % 2147483647);
  in.Push(MakeInt(static_cast<int32_t>(s)));
}
void OpSrand(Interp& in) {
  uint32_t v = static_cast<uint32_t>(in.Int(in.top())) % 2147483647u;
  RandState() = v ? v : 1;
  in.Drop(1);
}
// Reports the state without advancing it. Giving that number to srand later replays the same
// sequence, since a state from 1 to 2147483646 passes through srand's modulo unchanged.
void OpRrand(Interp& in) { in.Push(MakeInt(static_cast<int32_t>(RandState()))); }

// ---- relational --------------------------------------------------------------

void OpEq(Interp& in);
void OpNe(Interp& in);

// Reduces both operands to a three-way result c, negative, zero or positive, and lets Cmp judge
// its sign. Strings compare character by character and a proper prefix comes first, so "ab" is
// less than "abc".
template <bool (*Cmp)(int)>
void Compare(Interp& in) {
  const Obj& a = in.top(1);
  const Obj& b = in.top(0);
  int c;
  if (M(a.type) & kNum && M(b.type) & kNum) {
    double x = NumVal(a), y = NumVal(b);
    c = x < y ? -1 : x > y ? 1 : 0;
  } else if (a.type == T::String && b.type == T::String) {
    in.CheckRead(a);
    in.CheckRead(b);
    c = in.SV(a).compare(in.SV(b));
  } else {
    Throw(kTypeCheck);
  }
  in.Replace(2, MakeBool(Cmp(c)));
}
bool Ge(int c) { return c >= 0; }
bool Gt(int c) { return c > 0; }
bool Le(int c) { return c <= 0; }
bool Lt(int c) { return c < 0; }

template <int (*F)(int, int)>
void Logic(Interp& in) {
  const Obj& a = in.top(1);
  const Obj& b = in.top(0);
  Obj r;
  if (a.type == T::Boolean && b.type == T::Boolean) r = MakeBool(F(a.v.i, b.v.i));
  else if (a.type == T::Integer && b.type == T::Integer) r = MakeInt(F(a.v.i, b.v.i));
  else Throw(kTypeCheck);
  in.Replace(2, r);
}
int And(int a, int b) { return a & b; }
int Or(int a, int b) { return a | b; }
int Xor(int a, int b) { return a ^ b; }

void OpNot(Interp& in) {
  Obj& a = in.top();
  // Booleans need the logical operator: ~1 is -2, which still counts as true.
  if (a.type == T::Boolean) a.v.i = !a.v.i;
  else if (a.type == T::Integer) a.v.i = ~a.v.i;
  else Throw(kTypeCheck);
}
void OpBitshift(Interp& in) {
  uint32_t v = static_cast<uint32_t>(in.Int(in.top(1)));
  int32_t s = in.Int(in.top());
  // Counts of 32 or more either way are settled first, because C++ leaves such shifts undefined;
  // that also keeps -2147483648 from being negated. v is unsigned, so right shifts fill with
  // zeros: -1 shifted by -28 gives 15.
  uint32_t r = s >= 32 || s <= -32 ? 0 : s >= 0 ? v << s : v >> -s;
  in.Replace(2, MakeInt(static_cast<int32_t>(r)));
}

}  // namespace

// Equality as eq compares: numbers by value, strings by contents, names
// and strings by text, other composites by identity.
bool ObjEq(Interp& in, const Obj& a, const Obj& b) {
  if (M(a.type) & kNum && M(b.type) & kNum) return NumVal(a) == NumVal(b);
  auto text = [&](const Obj& o) -> std::string_view {
    if (o.type == T::Name) return NameText(o.v.u);
    in.CheckRead(o);
    return in.SV(o);
  };
  if ((a.type == T::String || a.type == T::Name) && (b.type == T::String || b.type == T::Name)) {
    if (a.type == T::Name && b.type == T::Name) return a.v.u == b.v.u;
    return text(a) == text(b);
  }
  if (a.type != b.type) return false;
  switch (a.type) {
    case T::Null: case T::Mark: return true;
    case T::Boolean: case T::Operator: case T::FontID: return a.v.u == b.v.u;
    case T::Save: return a.v.c.ref == b.v.c.ref && a.v.c.off == b.v.c.off;
    default:
      // The global flag is compared along with ref. Dictionaries, files and gstates need no more;
      // for the rest, offset and length must match too, so two intervals of one array are equal
      // only when they cover the same elements.
      return a.v.c.ref == b.v.c.ref && a.global() == b.global() &&
             (a.type == T::Dict || a.type == T::File || a.type == T::GState ||
              (a.v.c.off == b.v.c.off && a.len == b.len));
  }
}

namespace {

void OpEq(Interp& in) {
  bool r = ObjEq(in, in.top(1), in.top());
  in.Replace(2, MakeBool(r));
}
void OpNe(Interp& in) {
  bool r = !ObjEq(in, in.top(1), in.top());
  in.Replace(2, MakeBool(r));
}

void OpRealtime(Interp& in) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // The mask keeps the low 31 bits, so the integer is never negative and wraps to 0 after about
  // 24.8 days. Only differences between readings mean something.
  in.Push(MakeInt(static_cast<int32_t>(ms & 0x7fffffff)));
}
void OpUsertime(Interp& in) {
  // Set once, on the first call, and shared by all contexts in the process; that first call
  // therefore reports about 0.
  static const auto start = std::chrono::steady_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start).count();
  in.Push(MakeInt(static_cast<int32_t>(ms & 0x7fffffff)));
}

constexpr OpDef kTable[] = {
  {"add", Arith<IAdd, RAdd>, 2}, {"sub", Arith<ISub, RSub>, 2},
  {"mul", Arith<IMul, RMul>, 2}, {"div", OpDiv, 2}, {"idiv", OpIdiv, 2}, {"mod", OpMod, 2},
  {"abs", OpAbs, 1}, {"neg", OpNeg, 1}, {"ceiling", Round<std::ceil>, 1},
  {"floor", Round<std::floor>, 1}, {"round", Round<RoundHalfUp>, 1},
  {"truncate", Round<std::trunc>, 1}, {"sqrt", OpSqrt, 1}, {"atan", OpAtan, 2},
  {"cos", OpCos, 1}, {"sin", OpSin, 1}, {"exp", OpExp, 2}, {"ln", Log<std::log>, 1},
  {"log", Log<std::log10>, 1}, {"rand", OpRand, 0}, {"srand", OpSrand, 1},
  {"rrand", OpRrand, 0},
  {"eq", OpEq, 2}, {"ne", OpNe, 2}, {"ge", Compare<Ge>, 2}, {"gt", Compare<Gt>, 2},
  {"le", Compare<Le>, 2}, {"lt", Compare<Lt>, 2}, {"and", Logic<And>, 2},
  {"or", Logic<Or>, 2}, {"xor", Logic<Xor>, 2}, {"not", OpNot, 1},
  {"bitshift", OpBitshift, 2}, {"realtime", OpRealtime, 0}, {"usertime", OpUsertime, 0},
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets other source files link
// to the group.
extern const OpGroup kMathOps = Group(kTable);

}  // namespace vgx
