// fontstate: all process-wide state of vgx's font machinery in one place.
// Contexts on different threads share it: the FreeType library and the
// resource lookup (krims, which keeps caches of its own) each have a lock,
// the counters and the warning handler are atomic.  Faces and glyph caches
// belong to one context, so one thread at a time.
#ifndef VGX_FONT_FONTSTATE_HH
#define VGX_FONT_FONTSTATE_HH

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <mutex>

#include "zx_memory.hh"

namespace vgx::font {

struct State {
  // Allocation failure injection for tests (fontmem).
  zx::FailHook alloc_failure;

  // The FreeType library every face is opened on (ftface), made on the
  // first open with the allocator above and kept for the process.
  // FreeType wants faces made and done one at a time on a library.
  FT_Library freetype = nullptr;
  FT_MemoryRec_ freetype_memory = {};
  std::mutex freetype_lock;

  // Held around every call of krims (lookup).
  std::mutex krims_lock;

  // The last id given to a font opened from a file (filefont).
  std::atomic<unsigned long long> last_font_id{0};

  // Where font lookup warnings go (lookup); null writes them on stderr.
  std::atomic<void (*)(const char* message)> warning{nullptr};
};

extern State state;

}  // namespace vgx::font

#endif  // VGX_FONT_FONTSTATE_HH
