// filter: the makers of the standard filters, for the filter operator,
// images and fonts alike.  Each filter is a Stream over another Stream (a
// decode filter reads its source, an encode filter writes its target), so
// filters chain.
//
// A decode filter decodes incrementally: it takes what its source has,
// keeps any unfinished group (half a run, part of a base-85 group, the bits
// of an LZW code, a partial predictor row, zlib's or libjpeg's state) in
// its own state, and passes on its source's reason when the source has
// nothing (kBlock, kCall), going on exactly where it was on the next Fill.
// It consumes source bytes only up to its end-of-data mark, so what follows
// stays in the source for whoever reads it next.  Bad data are kIOError.
//
// The makers return null when memory runs out (or zlib cannot start).
#ifndef VGX_STREAM_FILTER_HH
#define VGX_STREAM_FILTER_HH

#include <cstdint>
#include <memory>
#include <string>

#include "stream/stream.hh"

namespace vgx {

using StreamPtr = std::shared_ptr<Stream>;

// ---- decode filters ----

// ASCIIHexDecode and ASCII85Decode (filter_ascii.cc).
StreamPtr MakeASCIIHexDecode(StreamPtr src);
StreamPtr MakeASCII85Decode(StreamPtr src);
// Appends the k - 1 bytes of a base-85 group of k digits (2 to 5; missing
// digits count as 'u'); false when the group is out of range.  The
// scanner's <~ ~> strings and ASCII85Decode share it.
bool A85Group(const uint32_t digits[5], int k, std::string* out);

// RunLengthDecode (filter_runlength.cc).
StreamPtr MakeRunLengthDecode(StreamPtr src);

// The predictor of LZWDecode's and FlateDecode's DecodeParms: 1 (none), 2
// (TIFF horizontal differencing) or 10 to 15 (PNG, each row led by its
// filter type byte).  Colors, BitsPerComponent and Columns give the row.
struct PredictorParams {
  int predictor = 1;
  int colors = 1;
  int bits = 8;  // 1, 2, 4, 8 or 16
  int columns = 1;
};
// Whether the parameters are ones a predictor takes (a row of at most 16 MB).
bool PredictorParamsValid(const PredictorParams& p);
// The predictor over src (filter_predict.cc); src itself for predictor 1,
// null for parameters PredictorParamsValid refuses.
StreamPtr MakePredictorDecode(StreamPtr src, const PredictorParams& p);

// LZWDecode (filter_lzw.cc); early_change 1 (the default) or 0.
StreamPtr MakeLZWDecode(StreamPtr src, int early_change, const PredictorParams& p = {});

// FlateDecode (filter_flate.cc): zlib-wrapped deflate data.  Data cut
// short end where they stop.
StreamPtr MakeFlateDecode(StreamPtr src, const PredictorParams& p = {});

// DCTDecode (filter_dct.cc): a baseline or progressive JPEG decoded to its
// samples, components interleaved, rows top to bottom (a 4-component Adobe
// file's inverted CMYK is put right).  Data that end before the image does
// are kIOError after the rows they gave.  A JPEG whose samples would take
// more than kDCTMaxSampleBytes (the imaging core's image limit), or whose
// decoding needs more than kDCTMaxMemory of libjpeg's own memory (a
// progressive file keeps every coefficient of the image), is refused as
// kIOError before anything that size is allocated.
constexpr uint64_t kDCTMaxSampleBytes = uint64_t{1} << 30;
constexpr long kDCTMaxMemory = 256L << 20;
StreamPtr MakeDCTDecode(StreamPtr src);

// SubFileDecode (filter_subfile.cc): the source up to the count-th
// occurrence of eod_string, or with an empty string the next count bytes;
// count 0 with an empty string is the whole source.  The mark is consumed
// and not passed on.
StreamPtr MakeSubFileDecode(StreamPtr src, long count, std::string eod_string);

// The eexec decryption (filter_eexec.cc).  White space before the cipher
// text is passed over; the first four bytes after it tell the form: all
// hexadecimal digits mean hexadecimal text (white space between digits
// allowed, ended by any other character, which is left in the source),
// else binary.  The four random leading plain bytes are dropped.
class EexecCipher {
 public:
  // Decrypts the next n bytes of input into out, which has room for n
  // bytes: the count of plain bytes written.  *used (if given) gets how
  // many input bytes were taken: all of them, except where the
  // hexadecimal form ends.
  size_t Feed(const uint8_t* in, size_t n, uint8_t* out, size_t* used = nullptr);
  // The hexadecimal form was seen and has ended: later input is not cipher.
  bool ended() const { return ended_; }
  // At least the four leading bytes were decrypted.
  bool started() const { return skip_ == 0; }

 private:
  size_t Decrypt(const uint8_t* cipher, size_t n, uint8_t* out);

  uint8_t head_[4] = {};  // the first bytes, kept until the form is known
  int nhead_ = 0;
  bool decided_ = false, hex_ = false, ended_ = false;
  int high_ = -1;  // a hexadecimal digit waiting for its pair
  uint16_t r_ = 55665;
  int skip_ = 4;
};
// The plain text of an eexec section over src, read in small pieces: the
// text is ended by closefile, and what follows it in the source (a font's
// trailer) must still be there for the outer file.
StreamPtr MakeEexecDecode(StreamPtr src);

// ---- encode filters ----

// ASCIIHexEncode and ASCII85Encode (filter_ascii.cc).
StreamPtr MakeASCIIHexEncode(StreamPtr target);
StreamPtr MakeASCII85Encode(StreamPtr target);
// RunLengthEncode (filter_runlength.cc).
StreamPtr MakeRunLengthEncode(StreamPtr target);
// NullEncode (filter_null.cc): the bytes unchanged.
StreamPtr MakeNullEncode(StreamPtr target);

}  // namespace vgx

#endif  // VGX_STREAM_FILTER_HH
