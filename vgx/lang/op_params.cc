// op_params: the interpreter's parameters — system, user and device — with
// internaldict, and the compatibility names printers provide that prologs
// written for printers take for granted.
//
// Parameters live in dictionaries of their own (system parameters per space
// in global VM, user parameters per context in local VM); the `current`
// operators hand out copies, the `set` operators merge what they are given
// into them.  A key the table does not know is ignored, as printers do; a
// read-only parameter given a value keeps its own; a value of the wrong type
// is typecheck and one out of range rangecheck, before anything changes.
// The three stack sizes are real: they bound the context's stacks, never
// beyond what the context was made with.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "lang/interp.hh"

namespace vgx {

namespace {

// ---- the parameter tables ----------------------------------------------------

enum class PKind : uint8_t { kInt, kBool, kString };

struct Param {
  const char* name;
  PKind kind;
  bool writable;
  int32_t value;      // integers and booleans
  const char* text;   // strings
};

// System parameters of the language, with the values of this interpreter.
// The passwords are write-only: they are never reported.
constexpr Param kSystemParams[] = {
  {"BuildTime", PKind::kInt, false, 0, nullptr},
  {"ByteOrder", PKind::kBool, false, 0, nullptr},  // low-order byte first
  {"RealFormat", PKind::kString, false, 0, "IEEE"},
  {"Revision", PKind::kInt, false, 1, nullptr},
  {"PageCount", PKind::kInt, false, 0, nullptr},
  {"PrinterName", PKind::kString, true, 0, "vgx"},
  {"FontResourceDir", PKind::kString, false, 0, "/Resource/Font/"},
  {"GenericResourceDir", PKind::kString, false, 0, "/Resource/"},
  {"GenericResourcePathSep", PKind::kString, false, 0, "/"},
  {"StartupMode", PKind::kInt, true, 0, nullptr},
  {"MaxFontCache", PKind::kInt, true, 8 << 20, nullptr},
  {"CurFontCache", PKind::kInt, false, 0, nullptr},
  {"MaxFormCache", PKind::kInt, true, 1 << 20, nullptr},
  {"CurFormCache", PKind::kInt, false, 0, nullptr},
  {"MaxPatternCache", PKind::kInt, true, 1 << 20, nullptr},
  {"CurPatternCache", PKind::kInt, false, 0, nullptr},
  {"MaxUPathCache", PKind::kInt, true, 1 << 20, nullptr},
  {"CurUPathCache", PKind::kInt, false, 0, nullptr},
  {"MaxScreenStorage", PKind::kInt, true, 1 << 20, nullptr},
  {"CurScreenStorage", PKind::kInt, false, 0, nullptr},
  {"MaxDisplayList", PKind::kInt, true, 1 << 20, nullptr},
  {"CurDisplayList", PKind::kInt, false, 0, nullptr},
  {"MaxOutlineCache", PKind::kInt, true, 1 << 20, nullptr},
  {"CurOutlineCache", PKind::kInt, false, 0, nullptr},
  {"MaxSourceList", PKind::kInt, true, 1 << 20, nullptr},
  {"CurSourceList", PKind::kInt, false, 0, nullptr},
  {"MaxStoredScreenCache", PKind::kInt, true, 1 << 20, nullptr},
  {"CurStoredScreenCache", PKind::kInt, false, 0, nullptr},
};
constexpr const char* kPasswords[] = {"SystemParamsPassword", "StartJobPassword"};

// User parameters; the stack sizes are filled in from the context.
constexpr Param kUserParams[] = {
  {"AccurateScreens", PKind::kBool, true, 0, nullptr},
  {"HalftoneMode", PKind::kInt, true, 0, nullptr},
  {"IdiomRecognition", PKind::kBool, true, 0, nullptr},
  {"JobName", PKind::kString, true, 0, ""},
  {"MaxDictStack", PKind::kInt, true, 0, nullptr},
  {"MaxExecStack", PKind::kInt, true, 0, nullptr},
  {"MaxOpStack", PKind::kInt, true, 0, nullptr},
  {"MaxFontItem", PKind::kInt, true, 12500, nullptr},
  {"MaxFormItem", PKind::kInt, true, 100000, nullptr},
  {"MaxPatternItem", PKind::kInt, true, 20000, nullptr},
  {"MaxScreenItem", PKind::kInt, true, 48000, nullptr},
  {"MaxUPathItem", PKind::kInt, true, 5000, nullptr},
  {"MaxSuperScreen", PKind::kInt, true, 1016, nullptr},
  {"MaxLocalVM", PKind::kInt, true, 0, nullptr},
  // The running time a job may take, in milliseconds (0: no bound); within
  // the bound the context's owner set, if it set one.
  {"MaxJobTime", PKind::kInt, true, 0, nullptr},
  {"MinFontCompress", PKind::kInt, true, 100000, nullptr},
  {"VMReclaim", PKind::kInt, true, 0, nullptr},
  {"VMThreshold", PKind::kInt, true, 0, nullptr},
};

// Device parameters: the devices of the file system this interpreter has
// (the standard files and the line editors) and what each reports.
constexpr const char* kDevices[] = {"%stdin%", "%stdout%", "%stderr%", "%lineedit%",
                                    "%statementedit%"};

const Param* FindParam(const Param* table, size_t n, std::string_view key) {
  for (size_t i = 0; i < n; ++i)
    if (key == table[i].name) return &table[i];
  return nullptr;
}

Obj InitialValue(Interp& in, const Param& p) {
  switch (p.kind) {
    case PKind::kInt: return MakeInt(p.value);
    case PKind::kBool: return MakeBool(p.value != 0);
    case PKind::kString: {
      Obj s = in.NewString(p.text);
      s.setAccess(kReadOnly);
      return s;
    }
  }
  return MakeNull();
}

bool KindMatches(const Param& p, const Obj& v) {
  switch (p.kind) {
    case PKind::kInt: return v.type == T::Integer;
    case PKind::kBool: return v.type == T::Boolean;
    case PKind::kString: return v.type == T::String;
  }
  return false;
}

// The dictionary a table's values are kept in, made on first use in the VM
// given: every key has a value, so the current... operators copy it whole.
Obj ParamDict(Interp& in, const Obj& home, std::string_view key, const Param* table, size_t n,
              bool global) {
  Obj d;
  if (in.DictGet(home, in.NameObj(key), &d) && d.type == T::Dict) return d;
  bool was = in.alloc_global;
  in.alloc_global = global;
  try {
    d = in.NewDict(static_cast<uint32_t>(n + 4));
    for (size_t i = 0; i < n; ++i) in.DefName(d, table[i].name, InitialValue(in, table[i]));
  } catch (...) {
    in.alloc_global = was;
    throw;
  }
  in.alloc_global = was;
  in.DictPutRaw(home, in.NameObj(key), d);
  return d;
}

Obj SystemParams(Interp& in) {
  return ParamDict(in, in.space->resources, "@systemparams", kSystemParams,
                   std::size(kSystemParams), true);
}

Obj UserParams(Interp& in) {
  Obj d = ParamDict(in, in.statusdict, "@userparams", kUserParams, std::size(kUserParams), false);
  // The stack sizes and the VM limit are the context's own.
  in.DefName(d, "MaxOpStack", MakeInt(static_cast<int32_t>(std::min<size_t>(in.limits.ostack, INT32_MAX))));
  in.DefName(d, "MaxDictStack", MakeInt(static_cast<int32_t>(std::min<size_t>(in.limits.dstack, INT32_MAX))));
  in.DefName(d, "MaxExecStack", MakeInt(static_cast<int32_t>(std::min<size_t>(in.limits.estack, INT32_MAX))));
  in.DefName(d, "MaxLocalVM", MakeInt(static_cast<int32_t>(std::min<size_t>(in.local.limit(), INT32_MAX))));
  in.DefName(d, "MaxJobTime", MakeInt(static_cast<int32_t>(std::min<unsigned long>(in.time_limit_ms, INT32_MAX))));
  return d;
}

// A copy of a parameter dictionary, in the current allocation VM.
void PushCopy(Interp& in, const Obj& d) {
  Obj copy = in.NewDict(in.DictB(d).count + 1);
  for (const auto& s : in.DictB(d).slots)
    if (s.key.type != T::Null) in.DictPutRaw(copy, s.key, s.val);
  in.Push(copy);
}

// The entries of `req` that set parameters of the table: checked first
// (typecheck, rangecheck for a negative size), then handed to `set` one by
// one.  Keys the table does not know and read-only parameters are passed
// over.
template <typename F>
void MergeParams(Interp& in, const Obj& req, const Param* table, size_t n, F set) {
  struct Entry { const Param* p; Obj v; };
  std::vector<Entry> entries;
  for (const auto& s : in.DictB(req).slots) {
    if (s.key.type != T::Name) continue;
    const Param* p = FindParam(table, n, NameText(s.key.v.u));
    if (!p || !p->writable) continue;
    if (!KindMatches(*p, s.val)) Throw(kTypeCheck);
    if (p->kind == PKind::kInt && s.val.v.i < 0) Throw(kRangeCheck);
    entries.push_back({p, s.val});
  }
  for (const Entry& e : entries) set(*e.p, e.v);
}

// A string parameter keeps a copy of its own, read-only, in the VM of the
// dictionary that holds it.
Obj OwnedValue(Interp& in, const Obj& d, const Obj& v) {
  if (v.type != T::String) return v;
  bool was = in.alloc_global;
  in.alloc_global = d.global();
  Obj s = in.NewString(in.SV(v));
  in.alloc_global = was;
  s.setAccess(kReadOnly);
  return s;
}

void OpSetSystemParams(Interp& in) {
  Obj req = in.top();
  in.Check(req, M(T::Dict));
  in.CheckRead(req);
  Obj d = SystemParams(in);
  // Once a system parameter password is set, a change must give it.
  Obj pw, given;
  if (in.DictGet(d, in.NameObj("SystemParamsPassword"), &pw) && pw.type == T::String && pw.len > 0) {
    if (!in.DictGet(req, in.NameObj("Password"), &given) || given.type != T::String ||
        in.SV(given) != in.SV(pw))
      Throw(kInvalidAccess);
  }
  for (const char* name : kPasswords) {
    Obj v;
    if (in.DictGet(req, in.NameObj(name), &v) && v.type != T::String) Throw(kTypeCheck);
  }
  MergeParams(in, req, kSystemParams, std::size(kSystemParams),
              [&](const Param& p, const Obj& v) { in.DefName(d, p.name, OwnedValue(in, d, v)); });
  // The passwords are kept out of the reported table, beside it.
  for (const char* name : kPasswords) {
    Obj v;
    if (in.DictGet(req, in.NameObj(name), &v)) in.DefName(d, name, OwnedValue(in, d, v));
  }
  in.Drop(1);
}

void OpCurrentSystemParams(Interp& in) {
  Obj d = SystemParams(in);
  Obj copy = in.NewDict(in.DictB(d).count + 1);
  for (const auto& s : in.DictB(d).slots) {
    if (s.key.type == T::Null) continue;
    std::string_view k = NameText(s.key.v.u);
    if (k == kPasswords[0] || k == kPasswords[1]) continue;
    in.DictPutRaw(copy, s.key, s.val);
  }
  in.Push(copy);
}

void OpCurrentUserParams(Interp& in) { PushCopy(in, UserParams(in)); }

void OpSetUserParams(Interp& in) {
  Obj req = in.top();
  in.Check(req, M(T::Dict));
  in.CheckRead(req);
  Obj d = UserParams(in);
  // The stacks: none may be made smaller than it is deep now (limitcheck,
  // checked first), nor larger than the interpreter's own bound (a larger
  // request gets that).
  const struct { const char* name; size_t Limits::*limit; size_t depth; } stacks[] = {
    {"MaxOpStack", &Limits::ostack, in.n()},
    {"MaxDictStack", &Limits::dstack, in.ds.size()},
    {"MaxExecStack", &Limits::estack, in.es.size()},
  };
  for (const auto& st : stacks) {
    Obj v;
    if (in.DictGet(req, in.NameObj(st.name), &v) && v.type == T::Integer && v.v.i >= 0 &&
        static_cast<size_t>(v.v.i) < st.depth)
      Throw(kLimitCheck);
  }
  MergeParams(in, req, kUserParams, std::size(kUserParams), [&](const Param& p, const Obj& v) {
    for (const auto& st : stacks)
      if (std::string_view(p.name) == st.name) {
        size_t& limit = in.limits.*st.limit;
        limit = std::min(static_cast<size_t>(v.v.i), std::max(Limits{}.*st.limit, limit));
        return;
      }
    if (std::string_view(p.name) == "MaxLocalVM") return;  // the VM limit is the owner's
    if (std::string_view(p.name) == "MaxJobTime") {
      // A document may shorten its own budget, never lengthen the owner's.
      unsigned long want = static_cast<unsigned long>(v.v.i), owner = in.owner_time_limit_ms;
      in.time_limit_ms = owner == 0 ? want : want == 0 ? owner : std::min(want, owner);
      return;
    }
    in.DefName(d, p.name, OwnedValue(in, d, v));
  });
  in.Drop(1);
}

bool KnownDevice(Interp& in, const Obj& name) {
  for (const char* dev : kDevices)
    if (in.SV(name) == dev) return true;
  return false;
}

void OpCurrentDevParams(Interp& in) {
  Obj name = in.top();
  in.CheckReadable(name, M(T::String));
  if (!KnownDevice(in, name)) Throw(kUndefined);
  Obj d = in.NewDict(8);
  bool input = in.SV(name) != "%stdout%" && in.SV(name) != "%stderr%";
  in.DefName(d, "Type", in.NameObj("Communications"));
  in.DefName(d, "HasNames", MakeBool(false));
  in.DefName(d, "Writeable", MakeBool(!input));
  in.DefName(d, "Searchable", MakeBool(false));
  in.Drop(1);
  in.Push(d);
}

// The standard files have no parameter that can be changed: every key is
// passed over once the device is known.
void OpSetDevParams(Interp& in) {
  Obj d = in.top(), name = in.top(1);
  in.CheckReadable(name, M(T::String));
  in.CheckReadable(d, M(T::Dict));
  if (!KnownDevice(in, name)) Throw(kUndefined);
  in.Drop(2);
}

// internaldict: the dictionary of the interpreter's own, behind the
// language's fixed password.  It is the context's, in local VM, since font
// programs keep their own procedures in it (the flex procedures of Type 1
// fonts) and those are made in local VM.
void OpInternalDict(Interp& in) {
  int32_t pw = in.Int(in.top());
  if (pw != 1183615869) Throw(kInvalidAccess);
  Obj d;
  if (!in.DictGet(in.statusdict, in.NameObj("@internaldict"), &d) || d.type != T::Dict) {
    d = in.local.NewDict(16);
    in.DictPutRaw(in.statusdict, in.NameObj("@internaldict"), d);
  }
  in.top() = d;
}

// deviceinfo (of the display extension): what the current drawable can
// show, from its colorinfo ramps (gray max, gray mult, first gray, red max,
// red mult, green max, green mult, blue max, blue mult, first color, ...).
void OpDeviceInfo(Interp& in) {
  const int32_t* ci = in.gs.colorinfo;
  int32_t gray = std::max(ci[0], 1) + 1;
  bool color = ci[3] > 0 && ci[5] > 0 && ci[7] > 0;
  int32_t r = color ? ci[3] + 1 : 1, g = color ? ci[5] + 1 : 1, b = color ? ci[7] + 1 : 1;
  Obj d = in.NewDict(8);
  in.DefName(d, "Colors", MakeInt(color ? 3 : 1));
  in.DefName(d, "GrayValues", MakeInt(gray));
  in.DefName(d, "RedValues", MakeInt(r));
  in.DefName(d, "GreenValues", MakeInt(g));
  in.DefName(d, "BlueValues", MakeInt(b));
  in.DefName(d, "ColorValues", MakeInt(color ? r * g * b : gray));
  in.Push(d);
}

constexpr OpDef kTable[] = {
  {"currentsystemparams", OpCurrentSystemParams, 0},
  {"setsystemparams", OpSetSystemParams, 1},
  {"currentuserparams", OpCurrentUserParams, 0}, {"setuserparams", OpSetUserParams, 1},
  {"currentdevparams", OpCurrentDevParams, 1}, {"setdevparams", OpSetDevParams, 2},
  {"internaldict", OpInternalDict, 1}, {"deviceinfo", OpDeviceInfo, 0},
};

// ---- compatibility names -------------------------------------------------------

// A procedure of the given operators and values, made in the current VM.
Obj Proc(Interp& in, std::initializer_list<Obj> body) {
  Obj a = in.NewArray(static_cast<uint32_t>(body.size()));
  std::copy(body.begin(), body.end(), in.Elems(a));
  a.setExec(true);
  return a;
}

}  // namespace

extern const OpGroup kParamOps = Group(kTable);

// systemdict's plain values: languagelevel as an integer (executing the
// name pushes it all the same) and =string, the buffer of = and friends.
void DefineSystemCompat(Interp& in) {
  Obj sd = in.space->systemdict;
  in.DefName(sd, "languagelevel", MakeInt(2));
  in.DefName(sd, "=string", in.global.NewString(128));
}

// The names of a printer's statusdict and userdict that prologs use.  None
// changes the page device: a display has one size, the drawable's.
void DefineContextCompat(Interp& in) {
  Obj pop = OperatorNamed("pop");
  Obj sd = in.statusdict;
  in.DefName(sd, "setjobtimeout", Proc(in, {pop}));
  in.DefName(sd, "jobtimeout", Proc(in, {MakeInt(0)}));
  in.DefName(sd, "setwaittimeout", Proc(in, {pop}));
  in.DefName(sd, "waittimeout", MakeInt(0));
  in.DefName(sd, "setpageparams", Proc(in, {pop, pop, pop, pop}));
  in.DefName(sd, "pageparams", Proc(in, {MakeInt(612), MakeInt(792), MakeInt(0), MakeInt(0)}));
  in.DefName(sd, "processcolors", Proc(in, {MakeInt(4)}));
  in.DefName(sd, "manualfeed", MakeBool(false));
  in.DefName(sd, "setmanualfeed", Proc(in, {pop}));
  in.DefName(sd, "setduplexmode", Proc(in, {pop}));
  in.DefName(sd, "duplexmode", Proc(in, {MakeBool(false)}));
  in.DefName(sd, "setpapertray", Proc(in, {pop}));
  in.DefName(sd, "papertray", Proc(in, {MakeInt(1)}));
  in.DefName(sd, "setdefaulttimeouts", Proc(in, {pop, pop, pop}));
  in.DefName(sd, "defaulttimeouts", Proc(in, {MakeInt(0), MakeInt(0), MakeInt(0)}));
  in.DefName(sd, "revision", MakeInt(1));
  static constexpr const char* kPageSizes[] = {
    "letter", "legal", "a4", "a3", "a5", "b5", "note", "11x17", "ledger",
    "lettertray", "legaltray", "a4tray", "a3tray", "a5tray", "b5tray", "11x17tray", "ledgertray",
  };
  for (const char* size : kPageSizes) in.DefName(sd, size, Proc(in, {}));
  for (const char* size : {"letter", "legal", "a4", "note"}) in.DefName(in.userdict, size, Proc(in, {}));
}

}  // namespace vgx
