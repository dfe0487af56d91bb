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

namespace {

constexpr const char* kCategories[] = {
  "Category", "Generic", "ProcSet", "Encoding", "Font", "Filter", "ColorSpaceFamily",
};

Obj CategoryDict(Interp& in, const Obj& category, bool global, bool make) {
  Obj where = global ? in.space->resources : in.local_resources;
  Obj d;
  if (in.DictGet(where, category, &d) && d.type == T::Dict) return d;
  if (!make) return MakeNull();
  d = (global ? in.global : in.local).NewDict(16);
  in.DictPutRaw(where, category, d);
  return d;
}

bool KnownCategory(Interp& in, const Obj& category) {
  if (category.type != T::Name) return false;
  for (const char* c : kCategories)
    if (NameText(category.v.u) == c) return true;
  Obj d;
  return in.DictGet(in.space->resources, in.NameObj("Category"), &d) &&
         d.type == T::Dict && in.DictGet(d, category, nullptr);
}

// Built-in instances: the encodings and the filters.
bool Builtin(Interp& in, const Obj& key, const Obj& category, Obj* out) {
  if (key.type != T::Name) return false;
  std::string_view c = NameText(category.v.u), k = NameText(key.v.u);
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
    for (const char* name : kCategories)
      if (k == name) {
        *out = CategoryDict(in, key, true, true);
        return true;
      }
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
  bool found = Find(in, key, category, &v);
  in.Drop(2);
  if (found) {
    in.Push(MakeInt(v.global() ? 0 : 1));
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
                     : k.type == T::String ? std::string(in.SV(k)) : std::string();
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
    for (const char* name : kCategories) add(in.NameObj(name));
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
