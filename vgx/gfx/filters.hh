// Decoding filters over byte sources: FlateDecode (zlib) and DCTDecode
// (libjpeg).  Each is itself a byte source reading from its upstream, so
// filters chain, and each survives kNeedInput from upstream anywhere in its
// data: it returns kNeedInput too and goes on where it was on the next
// Read.  Corrupt data give kError.
#ifndef VGX_GFX_FILTERS_HH
#define VGX_GFX_FILTERS_HH

#include <memory>

#include "gfx/source.hh"

namespace vgx::gfx {

// zlib-wrapped deflate data, as FlateDecode reads it (no predictor).
// Null when memory runs out.
std::unique_ptr<ByteSource> MakeFlateDecode(ByteSource& upstream);

// A baseline or progressive JPEG; the output is the decoded samples,
// components interleaved, rows top to bottom (a 4-component Adobe file's
// inverted CMYK is put right).  Null when memory runs out.
std::unique_ptr<ByteSource> MakeDCTDecode(ByteSource& upstream);

// The predictor of FlateDecode's DecodeParms over the decoded bytes:
// 2 (TIFF horizontal differencing, 8 bits per component) or 10 to 15 (PNG,
// each row led by its filter type byte).  Colors, BitsPerComponent and
// Columns give the row length.  Null for a predictor, bit depth or row
// length it cannot take, or when memory runs out; a predictor of 1 is no
// filter at all and should not be asked for.
std::unique_ptr<ByteSource> MakePredictorDecode(ByteSource& upstream, int predictor, int colors, int bits,
                                                int columns);

}  // namespace vgx::gfx

#endif  // VGX_GFX_FILTERS_HH
