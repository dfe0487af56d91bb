// save: save and restore, and the graphics-state stack they share with
// gsave and grestore.
//
// save makes a save level in local VM and an implicit gsave marked with
// that level; restore checks that the save is still valid and that no
// stack holds a local composite made since, then puts back the local VM
// (lang/vm.cc undoes the changes), the graphics state and the allocation
// mode.
#include "lang/interp.hh"

namespace vgx {

GfxHooks& Gfx() {
  static GfxHooks hooks;
  return hooks;
}

namespace {

GStateData CopyGS(const GStateData& g) {
  GStateData c = g;
  c.gfx = Gfx().copy ? Gfx().copy(g.gfx) : nullptr;
  return c;
}

void FreeGS(GStateData& g) {
  if (g.gfx && Gfx().free) Gfx().free(g.gfx);
  g.gfx = nullptr;
}

}  // namespace

GStateBody::~GStateBody() { FreeGS(g); }

std::unique_ptr<Body> GStateBody::Snapshot() const {
  auto b = std::make_unique<GStateBody>();
  b->g = CopyGS(g);
  return b;
}

void GStateBody::Restore(Body& b) {
  FreeGS(g);
  g = CopyGS(static_cast<GStateBody&>(b).g);
}

void Interp::GSave(int save_level) {
  gstack.push_back(GSaved{CopyGS(gs), save_level});
}

void Interp::GRestore(bool all) {
  while (!gstack.empty()) {
    GSaved& g = gstack.back();
    FreeGS(gs);
    gs = CopyGS(g.g);
    // A save's own entry stays: only restore removes it.
    if (g.save_level > 0) return;
    FreeGS(g.g);
    gstack.pop_back();
    if (!all) return;
  }
}

Obj Interp::DoSave() {
  if (local.level() >= 15000) Throw(kLimitCheck);
  uint32_t serial = local.Save();
  int level = local.level();
  GSave(level);
  save_global_.resize(level);
  save_global_[level - 1] = alloc_global;
  Obj o;
  o.type = T::Save;
  o.v.c.ref = static_cast<uint32_t>(level);
  o.v.c.off = serial;
  return o;
}

void Interp::DoRestore(const Obj& save) {
  int level = static_cast<int>(save.v.c.ref);
  if (level < 1 || level > local.level() || local.serialAt(level) != save.v.c.off)
    Throw(kInvalidRestore);
  auto newer = [&](const Obj& o) {
    return o.composite() && o.type != T::Save && !o.global() &&
           local.NewerThan(o.v.c.ref, level);
  };
  for (const auto* stack : {&os, &es, &ds})
    for (const Obj& o : *stack)
      if (newer(o)) Throw(kInvalidRestore);
  // The graphics state as it was at the save.
  while (!gstack.empty()) {
    GSaved g = gstack.back();
    gstack.pop_back();
    if (g.save_level == level) {
      FreeGS(gs);
      gs = g.g;
      break;
    }
    FreeGS(g.g);
  }
  alloc_global = save_global_[level - 1];
  save_global_.resize(level - 1);
  local.RestoreTo(level);
  ++space->dict_epoch;  // dictionaries changed under the name cache
}

}  // namespace vgx
