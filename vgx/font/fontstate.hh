// fontstate: all process-wide state of vgx's font machinery in one place.
// Like the rest of vgx it is unlocked: fonts are used from one thread.
#ifndef VGX_FONT_FONTSTATE_HH
#define VGX_FONT_FONTSTATE_HH

#include <ft2build.h>
#include FT_FREETYPE_H

#include "zx_memory.hh"

namespace vgx::font {

struct State {
  // Allocation failure injection for tests (fontmem).
  zx::FailHook alloc_failure;

  // The FreeType library every face is opened on (ftface), made on the
  // first open with the allocator above and kept for the process.
  FT_Library freetype = nullptr;
  FT_MemoryRec_ freetype_memory = {};

  // The last id given to a font opened from a file (filefont).
  unsigned long long last_font_id = 0;

  // Where font lookup warnings go (lookup); null writes them on stderr.
  void (*warning)(const char* message) = nullptr;
};

extern State state;

}  // namespace vgx::font

#endif  // VGX_FONT_FONTSTATE_HH
