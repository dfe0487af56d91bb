// op_resource: named resources by category.
//
// Each category is a dictionary of instances, one in local VM (per
// context) and one in global VM (per space); an instance defined while the
// allocation mode is global goes in the global one.  findresource looks in
// local VM first.  Fonts are also entered in FontDirectory, and a Font not
// defined in VM may come from the font half through its hook.
#include <string>

#include "lang/interp.hh"

namespace vgx {

// The names `filter` knows (op_file.cc).
std::vector<std::string_view> FilterNamesOf();

namespace {

// The categories the language defines.  A regular category keeps the
// instances programs define (and, for Encoding and Font, those the
// interpreter has); an implicit one names what the interpreter can do, and
// its instances are built in: findresource gives the key itself back, and
// no program can add to them.
struct Category {
  const char* name;
  bool implicit;
  const char* const* names;  // built-in instances named (or null)
  const int* numbers;        // built-in instances numbered (or null), -1 ends
};

constexpr const char* kNoNames[] = {nullptr};
constexpr const char* kColorSpaceFamilies[] = {
  "DeviceGray", "DeviceRGB", "DeviceCMYK", "CIEBasedA", "CIEBasedABC", "Pattern", "Indexed",
  "Separation", nullptr};
constexpr int kFontTypes[] = {0, 1, 3, 42, -1};
constexpr int kOne[] = {1, -1};
constexpr int kPatternTypes[] = {1, 2, -1};
constexpr int kShadingTypes[] = {1, 2, 3, -1};
constexpr int kFunctionTypes[] = {0, 2, 3, -1};
constexpr int kFMapTypes[] = {2, 3, 4, 5, 6, 7, 8, -1};

constexpr Category kCategories[] = {
  {"Category", false, nullptr, nullptr},
  {"Generic", false, nullptr, nullptr},
  {"ProcSet", false, nullptr, nullptr},
  {"Encoding", false, nullptr, nullptr},
  {"Font", false, nullptr, nullptr},
  {"Form", false, nullptr, nullptr},
  {"Pattern", false, nullptr, nullptr},
  {"ColorSpace", false, nullptr, nullptr},
  {"Halftone", false, nullptr, nullptr},
  {"ColorRendering", false, nullptr, nullptr},
  {"Filter", true, nullptr, nullptr},  // the names `filter` knows
  {"ColorSpaceFamily", true, kColorSpaceFamilies, nullptr},
  {"Emulator", true, kNoNames, nullptr},
  {"IODevice", true, kNoNames, nullptr},
  {"ColorRenderingType", true, nullptr, kOne},
  {"FMapType", true, nullptr, kFMapTypes},
  {"FontType", true, nullptr, kFontTypes},
  {"FormType", true, nullptr, kOne},
  {"HalftoneType", true, nullptr, kOne},
  {"ImageType", true, nullptr, kOne},
  {"PatternType", true, nullptr, kPatternTypes},
  {"ShadingType", true, nullptr, kShadingTypes},
  {"FunctionType", true, nullptr, kFunctionTypes},
};

const Category* StandardCategory(const Obj& category) {
  if (category.type != T::Name) return nullptr;
  for (const Category& c : kCategories)
    if (NameText(category.v.u) == c.name) return &c;
  return nullptr;
}

// Calls f with each built-in instance of an implicit category.
template <typename F> void ForEachImplicit(Interp& in, const Category& c, F f) {
  if (std::string_view(c.name) == "Filter") {
    for (std::string_view n : FilterNamesOf()) f(in.NameObj(n));
    return;
  }
  if (c.names)
    for (const char* const* n = c.names; *n; ++n) f(in.NameObj(*n));
  if (c.numbers)
    for (const int* k = c.numbers; *k >= 0; ++k) f(MakeInt(*k));
}

Obj CategoryDict(Interp& in, const Obj& category, bool global, bool make) {
  Obj where = global ? in.space->resources : in.local_resources;
  Obj d;
  if (in.DictGet(where, category, &d) && d.type == T::Dict) return d;
  if (!make) return MakeNull();
  d = (global ? in.global : in.local).NewDict(16);
  in.DictPutRaw(where, category, d);
  return d;
}

// A category of the language's, or one a program defined as an instance
// of Category, in local VM or global.
bool KnownCategory(Interp& in, const Obj& category) {
  if (category.type != T::Name) return false;
  if (StandardCategory(category)) return true;
  Obj cat = in.NameObj("Category");
  for (bool global : {false, true}) {
    Obj d = CategoryDict(in, cat, global, false);
    if (d.type == T::Dict && in.DictGet(d, category, nullptr)) return true;
  }
  return false;
}

// Built-in instances: the encodings, the fonts the font half finds, the
// standard categories and the instances of the implicit ones.
bool Builtin(Interp& in, const Obj& key, const Obj& category, Obj* out) {
  std::string_view c = NameText(category.v.u);
  if (const Category* cat = StandardCategory(category); cat && cat->implicit) {
    bool found = false;
    ForEachImplicit(in, *cat, [&](const Obj& k) {
      if (k.type == key.type && k.v.u == key.v.u) found = true;
    });
    if (found) *out = key;
    return found;
  }
  if (key.type != T::Name) return false;
  std::string_view k = NameText(key.v.u);
  if (c == "Encoding") {
    if (k == "StandardEncoding") *out = in.space->standard_encoding;
    else if (k == "ISOLatin1Encoding") *out = in.space->isolatin1_encoding;
    else return false;
    return true;
  }
  if (c == "Font") {
    if (in.DictGet(in.space->fontdirectory, key, out)) return true;
    return Gfx().find_font && Gfx().find_font(in, key, out);
  }
  if (c == "Category") {
    if (!StandardCategory(key)) return false;
    *out = CategoryDict(in, key, true, true);
    return true;
  }
  return false;
}

bool Find(Interp& in, const Obj& key, const Obj& category, Obj* out) {
  for (bool global : {false, true}) {
    Obj d = CategoryDict(in, category, global, false);
    if (d.type == T::Dict && in.DictGet(d, key, out)) return true;
  }
  return Builtin(in, key, category, out);
}

void OpFindResource(Interp& in) {
  Obj category = in.top(), key = in.top(1);
  if (!KnownCategory(in, category)) Throw(kUndefined);
  Obj v;
  if (!Find(in, key, category, &v)) Throw(kUndefinedResource);
  in.Drop(2);
  in.os.push_back(v);
}

void OpDefineResource(Interp& in) {
  Obj category = in.top(), inst = in.top(1), key = in.top(2);
  if (!KnownCategory(in, category)) Throw(kUndefined);
  if (key.type == T::Null) Throw(kTypeCheck);
  if (const Category* c = StandardCategory(category); c && c->implicit) Throw(kInvalidAccess);
  bool global = in.alloc_global;
  if (global && inst.composite() && !inst.global()) Throw(kInvalidAccess);
  Obj d = CategoryDict(in, category, global, true);
  in.DictPutRaw(d, key, inst);
  if (NameText(category.v.u) == "Font" && (inst.global() || !inst.composite()))
    in.DictPutRaw(in.space->fontdirectory, key, inst);
  in.Drop(3);
  in.os.push_back(inst);
}

void OpUndefineResource(Interp& in) {
  Obj category = in.top(), key = in.top(1);
  if (!KnownCategory(in, category)) Throw(kUndefined);
  for (bool global : {false, true}) {
    Obj d = CategoryDict(in, category, global, false);
    if (d.type == T::Dict) in.DictUndef(d, key);
  }
  if (NameText(category.v.u) == "Font") in.DictUndef(in.space->fontdirectory, key);
  in.Drop(2);
}

void OpResourceStatus(Interp& in) {
  Obj category = in.top(), key = in.top(1);
  if (!KnownCategory(in, category)) Throw(kUndefined);
  Obj v;
  int status = 0;
  bool found = false;
  for (bool global : {false, true}) {
    Obj d = CategoryDict(in, category, global, false);
    if (!found && d.type == T::Dict && in.DictGet(d, key, &v)) {
      found = true;
      status = global ? 0 : 1;
    }
  }
  // Built in: as if defined in global VM.
  if (!found) found = Builtin(in, key, category, &v);
  in.Drop(2);
  if (found) {
    in.Push(MakeInt(status));
    in.Push(MakeInt(0));
  }
  in.Push(MakeBool(found));
}

// Template matching with '*' and '?'.
bool Match(std::string_view pat, std::string_view s) {
  size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && (pat[p] == '?' || pat[p] == s[i])) {
      ++p;
      ++i;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

void OpResourceForall(Interp& in) {
  Obj category = in.top(), scratch = in.top(1), proc = in.top(2), tmpl = in.top(3);
  in.Check(tmpl, M(T::String));
  in.Check(proc, kProc);
  in.Check(scratch, M(T::String));
  if (!KnownCategory(in, category)) Throw(kUndefined);
  std::vector<std::string> keys;
  auto add = [&](const Obj& k) {
    std::string text = k.type == T::Name ? std::string(NameText(k.v.u))
                     : k.type == T::String ? std::string(in.SV(k))
                     : k.type == T::Integer ? std::to_string(k.v.i) : std::string();
    if (text.empty() || !Match(in.SV(tmpl), text)) return;
    for (const auto& have : keys)
      if (have == text) return;
    keys.push_back(text);
  };
  for (bool global : {false, true}) {
    Obj d = CategoryDict(in, category, global, false);
    if (d.type != T::Dict) continue;
    for (const auto& s : in.DictB(d).slots)
      if (s.key.type != T::Null) add(s.key);
  }
  std::string_view c = NameText(category.v.u);
  if (c == "Encoding") {
    add(in.NameObj("StandardEncoding"));
    add(in.NameObj("ISOLatin1Encoding"));
  } else if (c == "Category") {
    for (const Category& cat : kCategories) add(in.NameObj(cat.name));
  } else if (const Category* cat = StandardCategory(category); cat && cat->implicit) {
    ForEachImplicit(in, *cat, add);
  } else if (c == "Font") {
    for (const auto& s : in.DictB(in.space->fontdirectory).slots)
      if (s.key.type != T::Null) add(s.key);
  }
  // The keys run through the forall loop over an array of strings.
  Obj a = in.local.NewArray(static_cast<uint32_t>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    bool was = in.alloc_global;
    in.alloc_global = false;
    in.Elems(a)[i] = in.NewString(keys[i]);
    in.alloc_global = was;
  }
  in.Drop(4);
  in.EPush(a);
  in.EPush(proc);
  static const Obj cont = Cont(OperatorNamed("@forall_s"), 2, kContLoop);
  in.EPush(cont);
}

constexpr OpDef kTable[] = {
  {"findresource", OpFindResource, 2}, {"defineresource", OpDefineResource, 3},
  {"undefineresource", OpUndefineResource, 2}, {"resourcestatus", OpResourceStatus, 2},
  {"resourceforall", OpResourceForall, 4},
};

}  // namespace

extern const OpGroup kResourceOps = Group(kTable);

}  // namespace vgx
