// type42: the sfnts array of a Type 42 font put back together as the
// TrueType file it was cut from, so FreeType can read it from memory.
#ifndef VGX_FONT_TYPE42_HH
#define VGX_FONT_TYPE42_HH

#include "font/fontmem.hh"

namespace vgx::font {

enum class Type42Status {
  kOk,
  kNoMemory,
  kInvalid,  // not an sfnt, or a table lies outside the data
};

// Joins the strings of an sfnts array into *out.  A string of odd length
// that ends in a zero byte carries that byte as padding (writers add it
// because strings must break at table or glyph boundaries, which are
// even), and it is dropped.  The result is checked to be an sfnt whose table directory
// and tables lie inside it; bytes after the last table are cut off.
Type42Status AssembleSfnts(const ByteView* strings, std::size_t count, Bytes* out);

}  // namespace vgx::font

#endif  // VGX_FONT_TYPE42_HH
