// system_dicts: a new space's systemdict and the other global dictionaries, and
// a new context's own dictionaries and stacks.
#include <algorithm>

#include "lang/interp.hh"

namespace vgx {

void EncodingNames(bool latin1, const char* out[256]);
void DefineSystemCompat(Interp& in);
void DefineContextCompat(Interp& in);

Space::Space() = default;
Space::~Space() = default;

namespace {

// The read-only access is set on the array object after its 256 elements are filled, so the copies
// handed out from the returned object carry it.
Obj Encoding(Interp& in, bool latin1) {
  const char* names[256];
  EncodingNames(latin1, names);
  Obj a = in.global.NewArray(256);
  for (int i = 0; i < 256; ++i) in.Elems(a)[i] = in.NameObj(names[i]);
  a.setAccess(kReadOnly);
  return a;
}

}  // namespace

void BuildSystemDict(Interp& in) {
  Space& sp = *in.space;
  const auto& ops = Operators();
  // The room beyond the operators is for the constants, dictionaries and compatibility entries
  // added below. NewDict rounds its table up to a power of two at least twice this: 300 operators
  // give 364 entries, hence 1024 slots.
  sp.systemdict = in.global.NewDict(static_cast<uint32_t>(ops.size() + 64));
  Obj sd = sp.systemdict;
  // An operator's value is its index in the table, so the loop keeps i even for the names it
  // skips. Those starting with '@' stay out of programs' reach by name and are fetched with
  // OperatorNamed instead.
  for (uint32_t i = 0; i < ops.size(); ++i)
    if (ops[i].name[0] != '@') in.DefName(sd, ops[i].name, MakeOp(i));
  in.DefName(sd, "true", MakeBool(true));
  in.DefName(sd, "false", MakeBool(false));
  in.DefName(sd, "null", MakeNull());
  sp.globaldict = in.global.NewDict(64);
  sp.fontdirectory = in.global.NewDict(64);
  sp.resources = in.global.NewDict(32);
  sp.standard_encoding = Encoding(in, false);
  sp.isolatin1_encoding = Encoding(in, true);
  in.DefName(sd, "systemdict", sd);
  in.DefName(sd, "globaldict", sp.globaldict);
  in.DefName(sd, "shareddict", sp.globaldict);  // the Display PostScript name
  in.DefName(sd, "FontDirectory", sp.fontdirectory);
  in.DefName(sd, "GlobalFontDirectory", sp.fontdirectory);
  in.DefName(sd, "SharedFontDirectory", sp.fontdirectory);
  in.DefName(sd, "StandardEncoding", sp.standard_encoding);
  in.DefName(sd, "ISOLatin1Encoding", sp.isolatin1_encoding);
  DefineSystemCompat(in);
  // Unlike an array's, a dictionary's access is kept in its body, so this also covers the
  // references already stored, systemdict's own entry among them. It comes last, after every
  // definition.
  in.DictB(sd).access = kReadOnly;
}

void BuildContextDicts(Interp& in) {
  in.userdict = in.local.NewDict(200);
  in.errordict = in.local.NewDict(40);
  in.dollar_error = in.local.NewDict(20);
  in.statusdict = in.local.NewDict(64);
  // The standard handlers: each records the error and stops.
  Obj seterror = OperatorNamed("@seterror");
  // Each handler is a two-element procedure, the error's name and then @seterror. It is marked
  // executable before it is stored, as the mark belongs to the object h.
  for (int e = 0; e < kErrCount; ++e) {
    Obj h = in.local.NewArray(2);
    in.Elems(h)[0] = in.NameObj(kErrorNames[e]);
    in.Elems(h)[1] = seterror;
    h.setExec(true);
    in.DefName(in.errordict, kErrorNames[e], h);
  }
  in.DefName(in.errordict, "handleerror", OperatorNamed("@handleerror"));
  in.DefName(in.dollar_error, "newerror", MakeBool(false));
  in.DefName(in.dollar_error, "recordstacks", MakeBool(true));
  in.DefName(in.dollar_error, "errorname", MakeNull());
  in.DefName(in.dollar_error, "command", MakeNull());
  in.DefName(in.statusdict, "product", in.NewString("vgx"));
  in.local_resources = in.local.NewDict(16);
  DefineContextCompat(in);
}

Interp::Interp(Space* sp, std::shared_ptr<InputStream> in, Host* h)
    : space(sp), local(sp->local), global(sp->global), input(std::move(in)), host(h) {
  ops_ = Operators().data();
  dict_epoch_ = &space->dict_epoch;
  os.reserve(256);
  es.reserve(256);
  ds.reserve(32);
  // Only the first context of a space finds no systemdict and builds the shared dictionaries;
  // later ones reuse them.
  if (space->systemdict.type != T::Dict) {
    alloc_global = true;
    BuildSystemDict(*this);
    alloc_global = false;
  }
  BuildContextDicts(*this);
  // The sink looks at host on each call, so text written while there is none is dropped.
  output = std::make_shared<SinkStream>([this](const char* p, size_t n) {
    if (host) host->Text(p, n);
  });
  stdin_file = local.NewFile(input);
  stdout_file = local.NewFile(output);
  // Bottom to top: names are looked up in userdict first and systemdict last.
  ds = {space->systemdict, space->globaldict, userdict};
  space->interps.push_back(this);
}

// The space must outlive its contexts. Imaging states are owned here, both the stacked ones and
// the current one, and go back through the hook if one is set.
Interp::~Interp() {
  auto& v = space->interps;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  for (auto& g : gstack)
    if (g.g.gfx && Gfx().free) Gfx().free(g.g.gfx);
  if (gs.gfx && Gfx().free) Gfx().free(gs.gfx);
}

}  // namespace vgx
