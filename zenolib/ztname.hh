// Internal font-name functions: the canonical object names, the converter
// of one value's text, the tokenizer and the writers of font names, shared
// with the configuration reader and the cache files.  Not exported: hidden
// in the shared object.
#ifndef ZENOLIB_ZTNAME_HH
#define ZENOLIB_ZTNAME_HH

#include <zenolib/zenolib.h>

namespace zt {

// The canonical object names: the strings of the base object-type table.
// Patterns keep element names by pointer, so modules that build patterns
// pass these (one address each for the whole program).
inline constexpr char kObjFamily[] = "family";
inline constexpr char kObjStyle[] = "style";
inline constexpr char kObjSlant[] = "slant";
inline constexpr char kObjWeight[] = "weight";
inline constexpr char kObjSize[] = "size";
inline constexpr char kObjAspect[] = "aspect";
inline constexpr char kObjPixelSize[] = "pixelsize";
inline constexpr char kObjSpacing[] = "spacing";
inline constexpr char kObjFoundry[] = "foundry";
inline constexpr char kObjAntialias[] = "antialias";
inline constexpr char kObjFile[] = "file";
inline constexpr char kObjIndex[] = "index";
inline constexpr char kObjRasterizer[] = "rasterizer";
inline constexpr char kObjOutline[] = "outline";
inline constexpr char kObjScalable[] = "scalable";
inline constexpr char kObjRgba[] = "rgba";
inline constexpr char kObjScale[] = "scale";
inline constexpr char kObjMinSpace[] = "minspace";
inline constexpr char kObjCharWidth[] = "charwidth";
inline constexpr char kObjCharHeight[] = "charheight";
inline constexpr char kObjMatrix[] = "matrix";
inline constexpr char kObjCharSet[] = "charset";
inline constexpr char kObjLang[] = "lang";

}  // namespace zt

extern "C" {

// The value that the text of one value stands for as the given type: an
// integer constant's value or the decimal number, a double, the text itself
// (borrowed, for the caller to copy), a boolean word (false when not one),
// a matrix of four numbers read into *scratch (coefficients that are not
// given keep those of the identity), or a shared charset from its text form
// (null when malformed).  Void for the void, face and unknown types, and for
// a matrix without scratch.
ZtValue ZtNameConvert(ZtType type, const char* text, ZtMatrix* scratch);

// Copies the token at cur into save (which must hold strlen(cur) + 1
// bytes) up to the end or the first byte of delimiters; a backslash makes
// the byte after it literal and is dropped at the very end.  *last receives
// the delimiter (NUL at the end); returns the position behind it.
const char* ZtNameFindNext(const char* cur, const char* delimiters, char* save, char* last);

// The writers of font names, appending to buf; false when it cannot grow.
// UnparseString writes a backslash (the first byte of escape) before every
// byte of text found in escape; escape may be null.  UnparseValue writes
// one value (strings and numbers escaped, charsets, whose text holds no
// delimiter, as they are; nothing for void values and faces) and fails for
// an unknown type; UnparseValueList writes the values separated by ",".
ZtBool ZtNameUnparseString(ZtStrBuf* buf, const char* text, const char* escape);
ZtBool ZtNameUnparseValue(ZtStrBuf* buf, ZtValue value, const char* escape);
ZtBool ZtNameUnparseValueList(ZtStrBuf* buf, const ZtValueList* list, const char* escape);

}  // extern "C"

#endif  // ZENOLIB_ZTNAME_HH
