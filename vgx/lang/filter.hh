// filter: the streams under file objects other than the context's input
// and output — procedure data sources and the standard filters.
//
// A decode filter reads its source through the source's own buffer and
// decodes incrementally: Underflow takes what the source has, keeps any
// unfinished group (a half-read run, a partial base-85 group, the bits of an
// LZW code) in its own state, and passes on the source's reason when the
// source has nothing (input not written yet, a procedure to run).  It
// consumes source bytes only up to its end-of-data mark, so what follows
// stays in the source for whoever reads it next.
#ifndef VGX_LANG_FILTER_HH
#define VGX_LANG_FILTER_HH

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lang/stream.hh"

namespace vgx {

// A procedure data source: Underflow asks for the procedure to be run and
// Feed takes its string (empty: the end of the data).
class ProcStream : public Stream {
 public:
  explicit ProcStream(Obj proc) : proc_(proc) { readable = true; }
  Obj Proc() const override { return proc_; }
  void Feed(const uint8_t* p, size_t n) override;

 protected:
  int Underflow() override;

 private:
  Obj proc_;
  bool ended_ = false;
};

// The decode filters.
enum class DecodeKind { kASCIIHex, kASCII85, kRunLength, kLZW, kFlate, kSubFile, kDCT };

struct FilterParams {
  int early_change = 1;      // LZWDecode
  long eod_count = 0;        // SubFileDecode
  std::string eod_string;    // SubFileDecode
};

// Makes a decode filter over src; null when memory or zlib fails.
std::shared_ptr<Stream> MakeDecodeFilter(DecodeKind kind, std::shared_ptr<Stream> src,
                                         const FilterParams& params);

enum class EncodeKind { kASCIIHex, kASCII85, kRunLength };

// An output stream writing into the bytes of a string object of vm, from
// its start: writing past its end writes what fits and is an ioerror, and
// so is writing after restore has discarded the string.
class StringTarget : public Stream {
 public:
  StringTarget(VM& vm, Obj str) : vm_(vm), str_(str) { writable = true; }
  int Write(const uint8_t* p, size_t n) override;
  Obj Held() const override { return str_; }

 private:
  VM& vm_;
  Obj str_;
  size_t used_ = 0;
};
// A procedure data target: the encoded bytes gather in a buffer, and each
// time it fills (and at flush) run is called with them; at the end of the
// data it is called once more with nothing.  run calls the procedure, so an
// error inside it propagates out of the write, flush or close.
class ProcTarget : public Stream {
 public:
  static constexpr size_t kChunk = 256;
  using Runner = std::function<void(const Obj& proc, std::string_view bytes)>;
  ProcTarget(Obj proc, Runner run) : proc_(proc), run_(std::move(run)) { writable = true; }
  int Write(const uint8_t* p, size_t n) override;
  int FlushOut() override;
  void Close() override;
  Obj Held() const override { return proc_; }

 private:
  Obj proc_;
  Runner run_;
  std::string out_;
};

// An encode filter writing to target.
std::shared_ptr<Stream> MakeEncodeFilter(EncodeKind kind, std::shared_ptr<Stream> target);

// Appends the k - 1 bytes of a base-85 group of k digits (2 to 5; missing
// digits count as 'u'); false when the group is out of range.  The scanner's
// <~ ~> strings and the ASCII85Decode filter share it.
bool A85Group(const uint32_t digits[5], int k, std::string* out);

// The stream whose procedure must run when `s` reported kCall.
std::shared_ptr<Stream> CallTarget(const std::shared_ptr<Stream>& s);

}  // namespace vgx

#endif  // VGX_LANG_FILTER_HH
