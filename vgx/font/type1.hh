// type1: the Type 1 font format's encryption and its charstring
// interpreter.
//
// A Type 1 font hides its private dictionary behind eexec encryption and
// each glyph program (charstring) behind a second encryption with another
// key.  The interpreter runs a decrypted-on-the-fly charstring with the
// font's subroutines and emits the outline into a PathSink through a matrix
// (character space, usually 1/1000 em, to wherever the caller wants it).  It
// follows the hint operators without using them: hints matter to a
// rasteriser at small sizes, not to the outline.  Flex is drawn as its two
// curves, and hint replacement (othersubr 3) calls the font's subroutine 3
// as an interpreter without hint replacement does.
#ifndef VGX_FONT_TYPE1_HH
#define VGX_FONT_TYPE1_HH

#include <cstdint>

#include "font/fontmem.hh"
#include "font/outline.hh"
#include "stream/filter.hh"

namespace vgx::font {

inline constexpr std::uint16_t kEexecKey = 55665;
inline constexpr std::uint16_t kCharstringKey = 4330;

// The cipher of both encryptions: plain = cipher ^ (r >> 8), then
// r = (cipher + r) * 52845 + 22719.  Appends the plain bytes to *out;
// false only when memory runs out.
bool Type1Decrypt(ByteView cipher, std::uint16_t key, Bytes* out);
bool Type1Encrypt(ByteView plain, std::uint16_t key, Bytes* out);

// The eexec decryption of a stream, fed in pieces as they arrive, over the
// stream layer's cipher (stream/filter.hh: white space before the cipher
// text is passed over, the first four bytes tell binary from hexadecimal
// text, the four random leading plain bytes are dropped).
class EexecDecoder {
 public:
  // Appends the plain bytes of the next piece of input to *out; false only
  // when memory runs out (nothing is appended then).
  bool Feed(ByteView in, Bytes* out);
  // The hexadecimal form was seen and has ended: later input is not cipher.
  bool ended() const { return cipher_.ended(); }
  // At least the four leading bytes were decrypted.
  bool started() const { return cipher_.started(); }

 private:
  EexecCipher cipher_;
};

// Decrypts a whole eexec part with EexecDecoder.  False on memory
// exhaustion or an eexec part shorter than the four leading bytes.
bool EexecDecrypt(ByteView input, Bytes* out);

// A charstring with its lenIV leading bytes dropped; lenIV -1 means the
// font's charstrings are not encrypted (copied as they are).  False when
// memory runs out or the charstring is shorter than lenIV.
bool CharstringDecrypt(ByteView charstring, int len_iv, Bytes* out);

// What the interpreter reads from the font.  Charstrings and subroutines
// are given encrypted, as the font stores them.
class Type1Glyphs {
 public:
  virtual ~Type1Glyphs() = default;
  // The charstring of a glyph by name (for seac's StandardEncoding names);
  // false when the font has none.
  virtual bool Charstring(const char* name, ByteView* out) = 0;
  // Subroutine n of the Private dictionary; false when there is none.
  virtual bool Subr(int n, ByteView* out) = 0;
  virtual int LenIV() { return 4; }
};

// The character metrics a charstring set with hsbw or sbw, in character
// space.
struct Type1Metrics {
  Point side_bearing;
  Point width;
};

enum class Type1Status {
  kOk,
  kNoMemory,
  kInvalid,      // malformed charstring: stack, operand or structure error
  kUndefined,    // missing subroutine or seac component
  kLimit,        // ran more than kType1GlyphSteps numbers and operators
};

// The work one glyph may do, seac components included.
inline constexpr long kType1GlyphSteps = 100000;

// Runs a glyph's charstring, emitting its outline into sink (may be null to
// take only the metrics) through m.  On an error the sink may have got part
// of the outline; *metrics is set only on success.
Type1Status RunCharstring(Type1Glyphs& font, ByteView charstring, const Matrix& m, PathSink* sink,
                          Type1Metrics* metrics);

}  // namespace vgx::font

#endif  // VGX_FONT_TYPE1_HH
