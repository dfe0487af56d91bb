// op_convert: types, attributes and conversions — and the text forms of
// objects that =, ==, cvs and the text contexts write.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "lang/interp.hh"
#include "lang/scanner.hh"

namespace vgx {

namespace {

// Indexed by the numeric value of T, so the order here must follow the order in which T declares
// its members. The assertion below catches a missing or surplus name, but not two names swapped.
constexpr const char* kTypeNames[] = {
  "nulltype", "integertype", "realtype", "booleantype", "nametype", "operatortype",
  "marktype", "arraytype", "packedarraytype", "stringtype", "dicttype", "filetype",
  "savetype", "gstatetype", "fontidtype",
};
static_assert(std::size(kTypeNames) == static_cast<size_t>(T::Count));

// Deeper nesting prints as "..." (arrays may contain themselves).
constexpr int kMaxPrintDepth = 100;

// Gives a finite real a decimal point, so that its text cannot be taken for an integer: 3 prints
// as "3" and becomes "3.0", while 1e10 prints as "1e+10" and becomes "1.0e+10". NaN and the
// infinities return early and get no such suffix.
std::string RealText(float r) {
  if (std::isnan(r)) return "nan";
  if (std::isinf(r)) return r > 0 ? "inf" : "-inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(r));
  std::string s = buf;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  else if (s.find('.') == std::string::npos && s.find('e') != std::string::npos)
    s.insert(s.find('e'), ".0");
  return s;
}

void QuoteString(std::string_view s, std::string* out) {
  *out += '(';
  // The bytes are taken as unsigned, so values from 128 up reach the octal branch as positive
  // numbers of at most three digits.
  for (unsigned char c : s) {
    if (c == '(' || c == ')' || c == '\\') {
      *out += '\\';
      *out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char buf[8];
      // Three digits are written each time, so a digit that follows in the string cannot be read
      // as part of the escape: byte 10 followed by "7" gives \0127.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      *out += buf;
    } else {
      *out += static_cast<char>(c);
    }
  }
  *out += ')';
}

// Appends to out instead of returning text, so nested arrays build up one string and whatever was
// written before an exception is still there for ToDisplay. With eqeq set the form shows syntax
// and type; without it, objects that have no plain text become --nostringval--.
void Display(Interp& in, const Obj& o, bool eqeq, int depth, std::string* out) {
  switch (o.type) {
    case T::Integer: *out += std::to_string(o.v.i); return;
    case T::Real: *out += RealText(o.v.r); return;
    case T::Boolean: *out += o.v.i ? "true" : "false"; return;
    case T::Null: *out += eqeq ? "null" : "--nostringval--"; return;
    case T::Mark: *out += eqeq ? "-mark-" : "--nostringval--"; return;
    case T::Name:
      if (eqeq && !o.exec()) *out += '/';
      *out += NameText(o.v.u);
      return;
    case T::Operator: {
      const char* n = Operators()[o.v.u].name;
      if (*n == '@') ++n;  // a continuation shows as the operator that pushed it
      if (eqeq) {
        *out += "--";
        *out += n;
        *out += "--";
      } else {
        *out += n;
      }
      return;
    }
    case T::String:
      // Access is tested before the bytes are fetched, so an execute-only or noaccess string shows
      // a placeholder and not its contents.
      if (o.access() >= kExecuteOnly) {
        *out += eqeq ? "-string-" : "--nostringval--";
        return;
      }
      if (eqeq) QuoteString(in.SV(o), out);
      else *out += in.SV(o);
      return;
    case T::Array: case T::PackedArray: {
      if (!eqeq) {
        *out += "--nostringval--";
        return;
      }
      if (o.access() >= kExecuteOnly) {
        *out += o.type == T::Array ? "-array-" : "-packedarray-";
        return;
      }
      // The caller's starting depth counts too: starting from 0, arrays at depths 0 to 99 are
      // written out and one at depth 100 becomes "...". This is what ends the recursion for an
      // array that contains itself.
      if (depth >= kMaxPrintDepth) {
        *out += "...";
        return;
      }
      *out += o.exec() ? '{' : '[';
      const Obj* e = in.Elems(o);
      for (uint32_t i = 0; i < o.len; ++i) {
        if (i) *out += ' ';
        // Elements are shown in the == form; the array case has already returned when eqeq is
        // false.
        Display(in, e[i], true, depth + 1, out);
      }
      *out += o.exec() ? '}' : ']';
      return;
    }
    case T::Dict: *out += eqeq ? "-dict-" : "--nostringval--"; return;
    case T::File: *out += eqeq ? "-file-" : "--nostringval--"; return;
    case T::Save: *out += eqeq ? "-save-" : "--nostringval--"; return;
    case T::GState: *out += eqeq ? "-gstate-" : "--nostringval--"; return;
    case T::FontID: *out += eqeq ? "-fontid-" : "--nostringval--"; return;
    default: *out += "--nostringval--";
  }
}

// ---- operators ---------------------------------------------------------------

void OpType(Interp& in) {
  // The name is made executable, so == shows it without a slash.
  in.top() = MakeName(Intern(kTypeNames[static_cast<int>(in.top().type)]), true);
}

void OpCvlit(Interp& in) { in.top().setExec(false); }
void OpCvx(Interp& in) { in.top().setExec(true); }
void OpXcheck(Interp& in) { in.top() = MakeBool(in.top().exec()); }

// Access changes: only ever tighter.
template <Access A>
void SetAccess(Interp& in) {
  // A dictionary keeps its access in the shared body, so a change is seen through every reference
  // to it. For the other types it sits in the object itself, and only the copy on the operand
  // stack changes.
  Obj& o = in.top();
  if (o.type == T::Dict) {
    if (A == kExecuteOnly) Throw(kTypeCheck);
    DictBody& d = in.DictB(o);
    // Asking for looser access than the body has is an error, and repeating the present level
    // passes: readonly on a noaccess dictionary throws, readonly on a readonly one changes
    // nothing.
    if (d.access > A && A != kNoAccess) Throw(kInvalidAccess);
    in.Touch(o);
    if (A > d.access) d.access = A;
    return;
  }
  if (!(M(o.type) & (kArr | M(T::String) | M(T::File)))) Throw(kTypeCheck);
  if (o.access() > A) Throw(kInvalidAccess);
  o.setAccess(A);
}

void OpRcheck(Interp& in) {
  Obj o = in.top();
  if (!(M(o.type) & (kArr | M(T::String) | M(T::File) | M(T::Dict)))) Throw(kTypeCheck);
  Access a = o.type == T::Dict ? in.DictB(o).access : o.access();
  in.top() = MakeBool(a <= kReadOnly);
}

void OpWcheck(Interp& in) {
  Obj o = in.top();
  if (!(M(o.type) & (kArr | M(T::String) | M(T::File) | M(T::Dict)))) Throw(kTypeCheck);
  Access a = o.type == T::Dict ? in.DictB(o).access : o.access();
  in.top() = MakeBool(a == kUnlimited);
}

// A number from a string, as the scanner reads it.
Obj StringNumber(Interp& in, const Obj& s) {
  in.CheckRead(s);
  bool c = false;
  // Only the first token is used and r.used is not looked at, so text after the number does not
  // matter here. A string with no token, or whose token is not a number, is a typecheck.
  ScanResult r = ScanToken(in, in.Bytes(s), s.len, true, &c);
  if (r.status == kScanError) Throw(static_cast<Err>(r.error));
  if (r.status != kScanToken || !(M(r.obj.type) & kNum)) Throw(kTypeCheck);
  return r.obj;
}

void OpCvi(Interp& in) {
  Obj o = in.top();
  if (o.type == T::String) o = StringNumber(in, o);
  in.Check(o, kNum);
  if (o.type == T::Real) {
    double t = std::trunc(o.v.r);
    // The test is negated so that NaN, for which both comparisons are false, is rejected before
    // the cast. Truncation goes toward zero: -2.7 gives -2.
    if (!(t >= INT32_MIN && t <= INT32_MAX)) Throw(kRangeCheck);
    o = MakeInt(static_cast<int32_t>(t));
  }
  // The operand is replaced only after the checks, so an error leaves the original on the stack.
  in.top() = o;
}

void OpCvr(Interp& in) {
  Obj o = in.top();
  if (o.type == T::String) o = StringNumber(in, o);
  in.Check(o, kNum);
  in.top() = MakeReal(static_cast<float>(NumVal(o)));
}

void OpCvn(Interp& in) {
  Obj s = in.top();
  in.Check(s, M(T::String));
  in.CheckRead(s);
  // The name takes over the string's executable attribute.
  in.top() = MakeName(InternChecked(in.SV(s)), s.exec());
}

// Writes text into the string operand on top, replaces the k operands with
// the part written.
void IntoString(Interp& in, const std::string& text, size_t k) {
  // k counts the string itself along with the operands below it. The checks come before the copy,
  // so text that is too long leaves the string untouched. The result shares the string's bytes and
  // only its own length is cut: 3 characters written into a string of 10 return an object of
  // length 3, while other references keep length 10.
  Obj s = in.top();
  in.Check(s, M(T::String));
  in.CheckWrite(s);
  if (text.size() > s.len) Throw(kRangeCheck);
  in.Touch(s);
  std::memcpy(in.Bytes(s), text.data(), text.size());
  s.len = static_cast<uint32_t>(text.size());
  in.Drop(k);
  in.os.push_back(s);
}

void OpCvs(Interp& in) {
  in.Check(in.top(), M(T::String));
  IntoString(in, ToDisplay(in, in.top(1), false), 2);
}

void OpCvrs(Interp& in) {
  Obj num = in.top(2);
  int32_t radix = in.Int(in.top(1));
  in.Check(num, kNum);
  in.Check(in.top(), M(T::String));
  if (radix < 2 || radix > 36) Throw(kRangeCheck);
  std::string text;
  // Radix 10 uses the ordinary text form, so a real keeps its fraction and a negative number its
  // sign. Other radices work on the truncated 32-bit value taken as unsigned: -1 in radix 16 gives
  // FFFFFFFF.
  if (radix == 10) {
    text = ToDisplay(in, num, false);
  } else {
    double v = NumVal(num);
    if (num.type == T::Real && !(std::trunc(v) >= INT32_MIN && std::trunc(v) <= INT32_MAX))
      Throw(kRangeCheck);
    uint32_t u = static_cast<uint32_t>(num.type == T::Integer ? num.v.i : static_cast<int32_t>(v));
    // Digits come out lowest first and are inserted at the front: 255 in radix 16 yields F, then F
    // again. The test is at the end so that 0 still gives one digit.
    do {
      text.insert(text.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[u % radix]);
      u /= radix;
    } while (u);
  }
  IntoString(in, text, 3);
}

void OpToken(Interp& in) {
  Obj src = in.top();
  if (src.type == T::File) {
    in.CheckRead(src);
    Obj tok;
    bool now;
    if (!in.Token(*in.FileB(src).s, &tok, &now)) {
      in.top() = MakeBool(false);
      return;
    }
    in.top() = tok;
    in.Push(MakeBool(true));
    return;
  }
  in.Check(src, M(T::String));
  in.CheckRead(src);
  bool c = false;
  ScanResult r = ScanToken(in, in.Bytes(src), src.len, true, &c);
  if (r.status == kScanError) Throw(static_cast<Err>(r.error));
  if (r.status != kScanToken) {
    in.top() = MakeBool(false);
    return;
  }
  // The remainder is a view of the same bytes, not a copy: when 3 bytes of a 7-byte string are
  // used, the offset rises by 3 and the length falls to 4.
  Obj post = src;
  post.v.c.off += static_cast<uint32_t>(r.used);
  post.len -= static_cast<uint32_t>(r.used);
  // One operand becomes three results, a net growth of two. Room is checked before the top is
  // overwritten, which also lets the pushes below go straight to the vector.
  if (in.n() + 2 > in.limits.ostack) Throw(kStackOverflow);
  in.top() = post;
  in.os.push_back(r.obj);
  in.os.push_back(MakeBool(true));
}

constexpr OpDef kTable[] = {
  {"type", OpType, 1}, {"cvlit", OpCvlit, 1}, {"cvx", OpCvx, 1}, {"xcheck", OpXcheck, 1},
  {"executeonly", SetAccess<kExecuteOnly>, 1}, {"noaccess", SetAccess<kNoAccess>, 1},
  {"readonly", SetAccess<kReadOnly>, 1}, {"rcheck", OpRcheck, 1}, {"wcheck", OpWcheck, 1},
  {"cvi", OpCvi, 1}, {"cvr", OpCvr, 1}, {"cvn", OpCvn, 1}, {"cvs", OpCvs, 2},
  {"cvrs", OpCvrs, 3}, {"token", OpToken, 1},
};

}  // namespace

const char* TypeName(T t) { return kTypeNames[static_cast<int>(t)]; }

std::string ToDisplay(Interp& in, const Obj& o, bool eqeq, int depth) {
  std::string s;
  // An Error raised part way through an array keeps the text so far and adds the placeholder, with
  // no closing bracket: "[1 --nostringval--".
  try {
    Display(in, o, eqeq, depth, &s);
  } catch (const Error&) {
    s += "--nostringval--";  // a body a restore discarded
  }
  return s;
}

extern const OpGroup kConvOps = Group(kTable);

}  // namespace vgx
