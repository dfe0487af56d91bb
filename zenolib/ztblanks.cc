// Blanks: the code points whose glyphs may legitimately draw nothing, such
// as spaces, as the configuration file names them.  Font coverage accepts
// an empty outline for these only, so that a font whose broken glyphs are
// empty does not claim characters it cannot show.
//
// The list is short (a few dozen entries at most) and read once per glyph
// check, so it is an unsorted array searched linearly, grown 32 slots at a
// time.  It is not part of the memory accounting.
#include "ztint.hh"

namespace zt {
namespace {

constexpr int kBlanksGrowth = 32;

}  // namespace
}  // namespace zt

using namespace zt;

extern "C" ZtBlanks* ZtBlanksCreate(void) {
  auto* b = static_cast<ZtBlanks*>(Malloc(sizeof(ZtBlanks)));
  if (!b) return nullptr;
  b->nblank = 0;
  b->sblank = 0;
  b->blanks = nullptr;
  return b;
}

extern "C" void ZtBlanksDestroy(ZtBlanks* b) {
  if (!b) return;
  Free(b->blanks);
  Free(b);
}

extern "C" ZtBool ZtBlanksAdd(ZtBlanks* b, uint32_t ucs4) {
  if (ZtBlanksIsMember(b, ucs4)) return ZtTrue;
  if (b->nblank == b->sblank) {
    const int size = b->sblank + kBlanksGrowth;
    auto* blanks = static_cast<uint32_t*>(Realloc(b->blanks, static_cast<std::size_t>(size) * sizeof(uint32_t)));
    if (!blanks) return ZtFalse;
    b->blanks = blanks;
    b->sblank = size;
  }
  b->blanks[b->nblank++] = ucs4;
  return ZtTrue;
}

extern "C" ZtBool ZtBlanksIsMember(const ZtBlanks* b, uint32_t ucs4) {
  for (int i = 0; i < b->nblank; i++)
    if (b->blanks[i] == ucs4) return ZtTrue;
  return ZtFalse;
}
