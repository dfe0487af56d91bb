// FlateDecode and DCTDecode (see filters.hh).
//
// Both keep their own input buffer filled from upstream and hand the
// decoder only what is there; libjpeg runs with a suspending source, so a
// JPEG may arrive in any number of pieces.
#include "gfx/filters.hh"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <algorithm>
#include <setjmp.h>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace vgx::gfx {

namespace {

constexpr size_t kFilterChunk = 4096;

// A decoder that makes its output a row at a time: Read hands out the
// current row and asks NextRow for another once it is used up.
class RowDecoder : public ByteSource {
 public:
  long Read(uint8_t* buf, size_t n) final {
    size_t made = 0;
    while (made < n) {
      if (pos_ < row_.size()) {
        const size_t k = std::min(n - made, row_.size() - pos_);
        std::memcpy(buf + made, row_.data() + pos_, k);
        pos_ += k;
        made += k;
        continue;
      }
      const long step = NextRow();
      if (step != 1) return made > 0 ? static_cast<long>(made) : step;
      pos_ = 0;
    }
    return static_cast<long>(made);
  }

 protected:
  // Fills row_ with the next row and says 1, or says why not (kNeedInput,
  // kEnd, kError).
  virtual long NextRow() = 0;

  std::vector<uint8_t> row_;
  size_t pos_ = 0;  // row_.size() while no row has been made
};

class FlateDecode final : public ByteSource {
 public:
  explicit FlateDecode(ByteSource& up) : up_(up) {}
  ~FlateDecode() override {
    if (ready_) inflateEnd(&z_);
  }
  bool Init() {
    std::memset(&z_, 0, sizeof z_);
    ready_ = inflateInit(&z_) == Z_OK;
    return ready_;
  }

  long Read(uint8_t* buf, size_t n) override {
    if (state_ != kRun) return state_ == kDone ? kEnd : kError;
    z_.next_out = buf;
    z_.avail_out = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0) {
        const long got = up_.Read(in_, sizeof in_);
        if (got == kNeedInput || got == kEnd || got == kError) {
          const size_t made = Made(n);
          if (made > 0) return static_cast<long>(made);
          if (got == kEnd) state_ = kDone;  // a stream cut short ends where it stops
          if (got == kError) state_ = kFailed;
          return got;
        }
        z_.next_in = in_;
        z_.avail_in = static_cast<uInt>(got);
      }
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        // What follows the stream belongs to whoever reads upstream next.
        up_.PutBack(z_.next_in, z_.avail_in);
        z_.avail_in = 0;
        state_ = kDone;
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        state_ = kFailed;
        break;
      }
    }
    const size_t made = Made(n);
    if (made > 0) return static_cast<long>(made);
    return state_ == kDone ? kEnd : kError;
  }

 private:
  enum State { kRun, kDone, kFailed };
  size_t Made(size_t n) const { return std::min<size_t>(n, 1u << 30) - z_.avail_out; }

  ByteSource& up_;
  z_stream z_;
  bool ready_ = false;
  State state_ = kRun;
  uint8_t in_[kFilterChunk];
};

// libjpeg reports fatal errors by longjmp back into the call that met them.
struct DctError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void dct_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<DctError*>(cinfo->err);
  longjmp(err->jump, 1);
}
void dct_output_message(j_common_ptr) {}

void dct_init_source(j_decompress_ptr) {}
boolean dct_fill_input_buffer(j_decompress_ptr) { return FALSE; }  // suspend
void dct_term_source(j_decompress_ptr) {}

class DCTDecode final : public RowDecoder {
 public:
  explicit DCTDecode(ByteSource& up) : up_(up) {}
  ~DCTDecode() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  bool Init() {
    cinfo_.err = jpeg_std_error(&err_.mgr);
    err_.mgr.error_exit = dct_error_exit;
    err_.mgr.output_message = dct_output_message;
    if (setjmp(err_.jump)) return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    src_.init_source = dct_init_source;
    src_.fill_input_buffer = dct_fill_input_buffer;
    src_.skip_input_data = SkipInput;
    src_.resync_to_restart = jpeg_resync_to_restart;
    src_.term_source = dct_term_source;
    src_.next_input_byte = nullptr;
    src_.bytes_in_buffer = 0;
    cinfo_.src = &src_;
    cinfo_.client_data = this;
    return true;
  }

 private:
  enum State { kHeader, kStart, kRows, kFinish, kDone, kFailed };

  static void SkipInput(j_decompress_ptr cinfo, long count) {
    auto* self = static_cast<DCTDecode*>(cinfo->client_data);
    if (count <= 0) return;
    auto c = static_cast<size_t>(count);
    if (c <= self->src_.bytes_in_buffer) {
      self->src_.next_input_byte += c;
      self->src_.bytes_in_buffer -= c;
    } else {
      self->skip_ += c - self->src_.bytes_in_buffer;
      self->src_.next_input_byte += self->src_.bytes_in_buffer;
      self->src_.bytes_in_buffer = 0;
    }
  }

  // Brings more upstream bytes into the buffer libjpeg reads: 1 when some
  // came, else what upstream said.
  long Fill() {
    const size_t used = static_cast<size_t>(src_.next_input_byte ? src_.next_input_byte - in_.data() : 0);
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(used));
    uint8_t chunk[kFilterChunk];
    long got;
    for (;;) {
      got = up_.Read(chunk, sizeof chunk);
      if (got <= 0) break;
      size_t k = static_cast<size_t>(got), off = 0;
      if (skip_ > 0) {
        off = std::min(skip_, k);
        skip_ -= off;
      }
      in_.insert(in_.end(), chunk + off, chunk + k);
      if (off < k) break;
    }
    src_.next_input_byte = in_.data();
    src_.bytes_in_buffer = in_.size();
    return got > 0 ? 1 : got;
  }

  // Decodes up to the next row: 1 when row_ holds it, else kNeedInput, kEnd
  // or kError.
  long NextRow() override {
    if (state_ == kDone) return kEnd;
    if (state_ == kFailed) return kError;
    if (setjmp(err_.jump)) {
      state_ = kFailed;
      return kError;
    }
    for (;;) {
      bool suspended = false;
      switch (state_) {
        case kHeader:
          if (jpeg_read_header(&cinfo_, TRUE) == JPEG_SUSPENDED) {
            suspended = true;
            break;
          }
          state_ = kStart;
          continue;
        case kStart:
          if (!jpeg_start_decompress(&cinfo_)) {
            suspended = true;
            break;
          }
          row_.resize(static_cast<size_t>(cinfo_.output_width) * static_cast<size_t>(cinfo_.output_components));
          pos_ = row_.size();  // no row decoded yet
          state_ = kRows;
          continue;
        case kRows: {
          if (cinfo_.output_scanline >= cinfo_.output_height) {
            state_ = kFinish;
            continue;
          }
          JSAMPROW rows[1] = {row_.data()};
          if (jpeg_read_scanlines(&cinfo_, rows, 1) != 1) {
            suspended = true;
            break;
          }
          // Adobe's CMYK JPEGs store the inks inverted.
          if (cinfo_.out_color_space == JCS_CMYK && cinfo_.saw_Adobe_marker)
            for (uint8_t& b : row_) b = static_cast<uint8_t>(255 - b);
          return 1;
        }
        case kFinish:
          if (!jpeg_finish_decompress(&cinfo_)) {
            suspended = true;
            break;
          }
          up_.PutBack(src_.next_input_byte, src_.bytes_in_buffer);
          src_.bytes_in_buffer = 0;
          state_ = kDone;
          return kEnd;
        case kDone: return kEnd;
        case kFailed: return kError;
      }
      if (!suspended) continue;
      const long got = Fill();
      if (got == 1) continue;
      if (got == kEnd) {
        // The data stop before the image does: what was decoded stands.
        state_ = state_ == kFinish ? kDone : kFailed;
        return state_ == kDone ? kEnd : kError;
      }
      if (got == kError) state_ = kFailed;
      return got;
    }
  }

  ByteSource& up_;
  jpeg_decompress_struct cinfo_{};
  DctError err_{};
  jpeg_source_mgr src_{};
  bool created_ = false;
  State state_ = kHeader;
  std::vector<uint8_t> in_;
  size_t skip_ = 0;
};

// Undoes PNG row filters or TIFF differencing one row at a time.
class PredictorDecode final : public RowDecoder {
 public:
  PredictorDecode(ByteSource& up, bool png, size_t row, size_t bpp)
      : up_(up), png_(png), bpp_(bpp), in_(row + (png ? 1 : 0), 0), corner_(bpp, 0) {
    row_.assign(row, 0);
    pos_ = row;
  }

 private:
  // Gathers the next encoded row and decodes it; a partial last row is
  // dropped, as the data end there.
  long NextRow() override {
    if (failed_) return kError;
    while (have_ < in_.size()) {
      const long got = up_.Read(in_.data() + have_, in_.size() - have_);
      if (got <= 0) return got;
      have_ += static_cast<size_t>(got);
    }
    have_ = 0;
    failed_ = !Decode();
    return failed_ ? kError : 1;
  }

  // Decodes in_ over row_, which holds the row above until then (zeros
  // before the first row); decoding left to right, row_[i - bpp] is
  // already this row's and row_[i] still the row above's.
  bool Decode() {
    const size_t n = row_.size();
    if (!png_) {
      for (size_t i = 0; i < n; ++i) row_[i] = static_cast<uint8_t>(in_[i] + (i >= bpp_ ? row_[i - bpp_] : 0));
      return true;
    }
    const uint8_t type = in_[0];
    if (type > 4) return false;
    for (size_t i = 0; i < n; ++i) {
      const int a = i >= bpp_ ? row_[i - bpp_] : 0;
      const int b = row_[i];
      const int c = i >= bpp_ ? corner_[i % bpp_] : 0;
      int pred = 0;
      switch (type) {
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
          break;
        }
        default: break;
      }
      // The byte above, kept for the pixel to the right (its upper left).
      corner_[i % bpp_] = static_cast<uint8_t>(b);
      row_[i] = static_cast<uint8_t>(in_[1 + i] + pred);
    }
    return true;
  }

  ByteSource& up_;
  bool png_;
  size_t bpp_;
  std::vector<uint8_t> in_;      // the row being gathered, with its type byte
  std::vector<uint8_t> corner_;  // the row above's bytes one pixel back
  size_t have_ = 0;
  bool failed_ = false;  // a bad filter type: nothing after it is trusted
};

}  // namespace

std::unique_ptr<ByteSource> MakePredictorDecode(ByteSource& upstream, int predictor, int colors, int bits,
                                                int columns) {
  const bool png = predictor >= 10 && predictor <= 15;
  if (!png && !(predictor == 2 && bits == 8)) return nullptr;
  if (colors < 1 || colors > 32 || columns < 1 || columns > (1 << 24)) return nullptr;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return nullptr;
  const size_t row = (static_cast<size_t>(colors) * static_cast<size_t>(bits) * static_cast<size_t>(columns) + 7) / 8;
  const size_t bpp = std::max<size_t>(1, static_cast<size_t>(colors) * static_cast<size_t>(bits) / 8);
  try {
    return std::make_unique<PredictorDecode>(upstream, png, row, bpp);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<ByteSource> MakeFlateDecode(ByteSource& upstream) {
  std::unique_ptr<FlateDecode> f(new (std::nothrow) FlateDecode(upstream));
  if (!f || !f->Init()) return nullptr;
  return f;
}

std::unique_ptr<ByteSource> MakeDCTDecode(ByteSource& upstream) {
  std::unique_ptr<DCTDecode> f(new (std::nothrow) DCTDecode(upstream));
  if (!f || !f->Init()) return nullptr;
  return f;
}

}  // namespace vgx::gfx
