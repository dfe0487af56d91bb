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

GStateData CopyGState(const GStateData& g) {
  GStateData c = g;
  c.gfx = Gfx().copy ? Gfx().copy(g.gfx) : nullptr;
  return c;
}

void FreeGState(GStateData& g) {
  if (g.gfx && Gfx().free) Gfx().free(g.gfx);
  g.gfx = nullptr;
}

void AssignGState(GStateData& to, const GStateData& from) {
  if (&to == &from) return;
  GStateData c = CopyGState(from);  // may throw: `to` is still whole then
  FreeGState(to);
  to = c;
}

size_t GStateBytes(const GStateData& g) {
  return sizeof(GStateData) + (g.gfx && Gfx().size ? Gfx().size(g.gfx) : 0);
}

GStateBody::~GStateBody() { FreeGState(g); }

std::unique_ptr<Body> GStateBody::Snapshot() const {
  auto b = std::make_unique<GStateBody>();
  b->g = CopyGState(g);
  b->bytes = bytes;
  return b;
}

void GStateBody::Restore(Body& b) {
  auto& from = static_cast<GStateBody&>(b);
  AssignGState(g, from.g);
  bytes = from.bytes;
}

void Interp::GSave(int save_level) {
  // Each saved state is counted against local VM: a program cannot keep
  // copies of a large path past the VM limit by saving in a loop.
  if (gstack.size() >= limits.gsave) Throw(kLimitCheck);
  const size_t bytes = GStateBytes(gs);
  local.Charge(static_cast<ptrdiff_t>(bytes));
  GStateData c;
  try {
    c = CopyGState(gs);
    gstack.push_back(GSaved{c, save_level, bytes});
  } catch (...) {
    FreeGState(c);
    local.Charge(-static_cast<ptrdiff_t>(bytes));
    throw;
  }
}

void Interp::SetGStateBody(const Obj& o, const GStateData& from) {
  GStateBody& b = GStateB(o);
  VM& vm = VMOf(o);
  const size_t bytes = GStateBytes(from);
  const ptrdiff_t delta = static_cast<ptrdiff_t>(bytes) - static_cast<ptrdiff_t>(b.bytes);
  vm.Charge(delta);
  try {
    AssignGState(b.g, from);
  } catch (...) {
    vm.Charge(-delta);
    throw;
  }
  b.bytes = bytes;
}

void Interp::DropSaved() {
  GSaved& g = gstack.back();
  FreeGState(g.g);
  local.Charge(-static_cast<ptrdiff_t>(g.bytes));
  gstack.pop_back();
}

void Interp::GRestore(bool all) {
  while (!gstack.empty()) {
    GSaved& g = gstack.back();
    AssignGState(gs, g.g);
    // A save's own entry stays: only restore removes it.
    if (g.save_level > 0) return;
    DropSaved();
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
    GSaved& g = gstack.back();
    if (g.save_level == level) {
      // The saved state itself becomes the current one: nothing to copy.
      FreeGState(gs);
      gs = g.g;
      g.g.gfx = nullptr;
      DropSaved();
      break;
    }
    DropSaved();
  }
  alloc_global = save_global_[level - 1];
  save_global_.resize(level - 1);
  local.RestoreTo(level);
  ++space->dict_epoch;  // dictionaries changed under the name cache
}

}  // namespace vgx
