// composite_font: composite (FontType 0) fonts — their check at definefont
// and the decoding of shown strings into base-font characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/gfx.hh"
#include "lang/interp.hh"

namespace vgx {

// A base font reached through a composite font, with the product of the
// composite font matrices above it.
struct Type0Leaf {
  Obj font;
  gfx::Matrix m;
};

// One character of a shown string: the leaf it is drawn with and its code.
struct Type0Char {
  uint32_t leaf;
  int code;
};

// Checks a FontType 0 dictionary (invalidfont when it cannot be used).
void CheckType0Font(Interp& in, const Obj& font);

// Decodes a string shown through the composite font `root` (rangecheck for
// a character cut short or a font number outside the Encoding).
void DecodeType0(Interp& in, const Obj& root, const uint8_t* s, size_t n, std::vector<Type0Leaf>* leaves,
                 std::vector<Type0Char>* chars);

}  // namespace vgx
