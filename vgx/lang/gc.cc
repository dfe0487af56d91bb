// gc: the garbage collector — mark and sweep over both VMs of a space.
//
// The roots are the space's own dictionaries, everything each context's
// interpreter holds (stacks, its dictionaries, files, the command of a
// pending error), the imaging states through the painting bridge's mark hook,
// and what the saves keep for restore (snapshot copies and the bodies they
// belong to).  It runs between execution steps, when no operator holds an
// object in a C++ variable, and only when no other context of the space is
// running (one whose callback led here may be in the middle of an
// operator).
#include <algorithm>

#include "lang/interp.hh"
#include "lang/object_streams.hh"

namespace vgx {

namespace {

struct Marker {
  Space& sp;
  std::vector<bool> local, global;
  std::vector<Obj> work;

  explicit Marker(Space& s)
      : sp(s), local(s.local.slots(), false), global(s.global.slots(), false) {}

  void Visit(const Obj& o) {
    if (!o.composite() || o.type == T::Save) return;
    std::vector<bool>& m = o.global() ? global : local;
    uint32_t ref = o.v.c.ref;
    if (ref >= m.size() || m[ref]) return;
    m[ref] = true;
    work.push_back(o);
  }

  static void VisitThunk(void* self, const Obj& o) { static_cast<Marker*>(self)->Visit(o); }

  void Gfx(const void* gfx) {
    if (gfx && vgx::Gfx().mark) vgx::Gfx().mark(gfx, VisitThunk, this);
  }

  void Contents(const Body& b) {
    switch (b.kind) {
      case Kind::Array:
        for (const Obj& e : static_cast<const ArrayBody&>(b).v) Visit(e);
        break;
      case Kind::Dict:
        for (const auto& s : static_cast<const DictBody&>(b).slots) {
          Visit(s.key);
          Visit(s.val);
        }
        break;
      case Kind::File:
        // procedure data sources down the chain of filters
        for (auto s = static_cast<const FileBody&>(b).s; s; s = s->source()) Visit(HeldObject(*s));
        // strings and procedures that encode filters write into, down the
        // chain of targets
        for (auto s = static_cast<const FileBody&>(b).s; s; s = s->target()) Visit(HeldObject(*s));
        break;
      case Kind::GState: Gfx(static_cast<const GStateBody&>(b).g.gfx); break;
      case Kind::String: break;
    }
  }

  void Drain() {
    while (!work.empty()) {
      Obj o = work.back();
      work.pop_back();
      const Body* b = (o.global() ? sp.global : sp.local).Get(o.v.c.ref);
      if (b) Contents(*b);
    }
  }
};

}  // namespace

void Interp::Collect() {
  bool gfx_visible = !Gfx().copy || Gfx().mark;
  if (space->running > 1 || !gfx_visible) {
    // Not now; try again after as much allocation again.
    gc_threshold += gc_threshold / 2;
    return;
  }
  Space& sp = *space;
  ++collections;
  Marker m(sp);
  for (const Obj* o : {&sp.systemdict, &sp.globaldict, &sp.fontdirectory, &sp.resources,
                       &sp.standard_encoding, &sp.isolatin1_encoding})
    m.Visit(*o);
  for (const Interp* in : sp.interps) {
    in->ForEachRoot([&](const Obj& o) { m.Visit(o); });
    m.Gfx(in->gs.gfx);
    for (const auto& g : in->gstack) m.Gfx(g.g.gfx);
  }
  for (VM* vm : {&sp.local, &sp.global}) {
    vm->ForEachSnapshot([&](uint32_t ref, const Body& copy) {
      Obj self;
      self.type = T::Array;  // any composite type: only the reference counts
      self.v.c.ref = ref;
      if (vm == &sp.global) self.attr |= kGlobal;
      m.Visit(self);
      m.Contents(copy);
    });
  }
  m.Drain();
  sp.local.Sweep(m.local);
  sp.global.Sweep(m.global);
  ++sp.dict_epoch;  // nothing cached may point into a freed body
  size_t live = sp.local.used() + sp.global.used();
  gc_threshold = gc_floor < (1u << 20) ? gc_floor : std::max(gc_floor, live);
}

}  // namespace vgx
