// Graphics state records behind opaque pointers (see gstate.hh).
#include "gfx/gstate.hh"

#include <new>

namespace vgx::gfx {

void* NewGStateCopy(const void* from) {
  try {
    return from ? new GState(*static_cast<const GState*>(from)) : new GState();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void DeleteGState(void* gs) { delete static_cast<GState*>(gs); }

}  // namespace vgx::gfx
