// Text to glyph indices.
//
// Every text entry point (drawing, Render text requests, extents) maps its
// characters to glyph indices of the font through the character map, into
// a buffer that holds 1024 indices on the stack and moves to the heap for
// longer texts.  Fixed-width encodings know their length at once; UTF-8 is
// decoded until its bytes are used or a malformed sequence ends it, the
// buffer doubling as it fills.
#include "vynint.hh"

#include <cstring>

namespace vyn {

bool GlyphBuffer::reserve(int n) {
  if (n <= capacity_) return true;
  auto* grown = static_cast<unsigned*>(Malloc(static_cast<std::size_t>(n) * sizeof(unsigned)));
  if (!grown) return false;
  std::memcpy(grown, data(), static_cast<std::size_t>(count) * sizeof(unsigned));
  Free(heap_);
  heap_ = grown;
  capacity_ = n;
  return true;
}

namespace {

// The code point of unit i of a fixed-width text.
uint32_t vynstr_unit(const void* string, int i, TextUnit unit) {
  const auto* b = static_cast<const unsigned char*>(string);
  switch (unit) {
    case TextUnit::k8:
      return b[i];
    case TextUnit::k16:
      return static_cast<const unsigned short*>(string)[i];
    case TextUnit::k16BE:
      return static_cast<uint32_t>(b[2 * i]) << 8 | b[2 * i + 1];
    case TextUnit::k16LE:
      return b[2 * i] | static_cast<uint32_t>(b[2 * i + 1]) << 8;
    case TextUnit::k32:
      return static_cast<const unsigned int*>(string)[i];
    case TextUnit::k32BE:
      return static_cast<uint32_t>(b[4 * i]) << 24 | static_cast<uint32_t>(b[4 * i + 1]) << 16 |
             static_cast<uint32_t>(b[4 * i + 2]) << 8 | b[4 * i + 3];
    case TextUnit::k32LE:
      return b[4 * i] | static_cast<uint32_t>(b[4 * i + 1]) << 8 | static_cast<uint32_t>(b[4 * i + 2]) << 16 |
             static_cast<uint32_t>(b[4 * i + 3]) << 24;
    case TextUnit::kUtf8:
      break;
  }
  return 0;
}

}  // namespace

bool VynstrGlyphs(Display* dpy, VynFont* font, const void* string, int len, TextUnit unit, GlyphBuffer* out) {
  out->count = 0;
  if (len <= 0) return true;
  if (unit != TextUnit::kUtf8) {
    if (!out->reserve(len)) return false;
    unsigned* g = out->data();
    for (int i = 0; i < len; i++) g[i] = VynCharIndex(dpy, font, vynstr_unit(string, i, unit));
    out->count = len;
    return true;
  }
  const char* s = static_cast<const char*>(string);
  int capacity = kLocalGlyphs;
  while (len > 0) {
    int ucs4;
    const int used = ZtUtf8ToUcs4(s, &ucs4, len);
    if (used <= 0) break;
    s += used;
    len -= used;
    if (out->count == capacity) {
      capacity *= 2;
      if (!out->reserve(capacity)) return false;
    }
    out->data()[out->count++] = VynCharIndex(dpy, font, static_cast<uint32_t>(ucs4));
  }
  return true;
}

}  // namespace vyn
