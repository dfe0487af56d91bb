// filter_dct: DCTDecode through libjpeg.
//
// libjpeg runs with a suspending source that reads straight from the
// source stream's buffer: when it needs more than is there it returns, the
// bytes it used are taken, and the decoder asks the source for more and
// goes on, so a JPEG may arrive in any number of pieces.  Rows are decoded
// one at a time into the stream's buffer; the bytes after the end of the
// image stay in the source.
#include "stream/filter_frame.hh"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <algorithm>
#include <new>
#include <setjmp.h>

#include <jpeglib.h>

namespace vgx {
namespace filter {
namespace {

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

class DCTDecode final : public FilterBase {
 public:
  using FilterBase::FilterBase;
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
    // Past this libjpeg would need a backing store, which it has not:
    // jpeg_start_decompress fails instead of allocating.
    cinfo_.mem->max_memory_to_use = kDCTMaxMemory;
    mgr_.init_source = dct_init_source;
    mgr_.fill_input_buffer = dct_fill_input_buffer;
    mgr_.skip_input_data = SkipInput;
    mgr_.resync_to_restart = jpeg_resync_to_restart;
    mgr_.term_source = dct_term_source;
    mgr_.next_input_byte = nullptr;
    mgr_.bytes_in_buffer = 0;
    cinfo_.src = &mgr_;
    cinfo_.client_data = this;
    return true;
  }
  void Close() override {
    Stream::Close();
    if (state_ != kFailed) state_ = kDone;
  }

 protected:
  int Underflow() override {
    if (state_ == kFailed) return kIOError;
    if (state_ == kDone || closed) return kEOF;
    Reclaim();
    if (setjmp(err_.jump)) {
      buf_.resize(row_at_);
      state_ = kFailed;
      return kIOError;
    }
    row_at_ = buf_.size();
    for (;;) {
      int st = Lend();
      if (st != kData) return st == kEOF ? DataEnded() : st;
      bool suspended = false;
      switch (state_) {
        case kHeader:
          suspended = jpeg_read_header(&cinfo_, TRUE) == JPEG_SUSPENDED;
          if (!suspended) {
            const uint64_t samples = uint64_t{cinfo_.image_width} * cinfo_.image_height *
                                     static_cast<uint64_t>(std::max(cinfo_.num_components, 1));
            if (samples > kDCTMaxSampleBytes) {
              Take();
              state_ = kFailed;
              return kIOError;
            }
            state_ = kStart;
          }
          break;
        case kStart:
          suspended = !jpeg_start_decompress(&cinfo_);
          if (!suspended) {
            row_bytes_ = static_cast<size_t>(cinfo_.output_width) * static_cast<size_t>(cinfo_.output_components);
            state_ = kRows;
          }
          break;
        case kRows: {
          if (cinfo_.output_scanline >= cinfo_.output_height) {
            state_ = kFinish;
            break;
          }
          buf_.resize(row_at_ + row_bytes_);
          JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(&buf_[row_at_])};
          if (jpeg_read_scanlines(&cinfo_, rows, 1) != 1) {
            buf_.resize(row_at_);
            suspended = true;
            break;
          }
          Take();
          // Adobe's CMYK JPEGs store the inks inverted.
          if (cinfo_.out_color_space == JCS_CMYK && cinfo_.saw_Adobe_marker)
            for (size_t i = row_at_; i < buf_.size(); ++i) buf_[i] = static_cast<char>(255 - static_cast<uint8_t>(buf_[i]));
          return kData;
        }
        case kFinish:
          suspended = !jpeg_finish_decompress(&cinfo_);
          if (!suspended) {
            Take();
            state_ = kDone;
            return kEOF;
          }
          break;
        case kDone: return kEOF;
        case kFailed: return kIOError;
      }
      Take();
      if (!suspended) continue;
      st = src_->FillTo(src_->avail() + 1);
      if (st == kEOF) return DataEnded();
      if (st != kData) return st;
    }
  }

 private:
  enum State { kHeader, kStart, kRows, kFinish, kDone, kFailed };

  static void SkipInput(j_decompress_ptr cinfo, long count) {
    auto* self = static_cast<DCTDecode*>(cinfo->client_data);
    if (count <= 0) return;
    auto c = static_cast<size_t>(count);
    if (c <= self->mgr_.bytes_in_buffer) {
      self->mgr_.next_input_byte += c;
      self->mgr_.bytes_in_buffer -= c;
    } else {
      self->skip_ += c - self->mgr_.bytes_in_buffer;
      self->mgr_.next_input_byte += self->mgr_.bytes_in_buffer;
      self->mgr_.bytes_in_buffer = 0;
    }
  }

  // Points libjpeg at the source's unread bytes, once what it asked to
  // skip has been passed over: kData, or why not.
  int Lend() {
    while (skip_ > 0) {
      int st = src_->Fill();
      if (st != kData) return st;
      const size_t k = std::min(skip_, src_->avail());
      src_->Skip(k);
      skip_ -= k;
    }
    mgr_.next_input_byte = src_->data();
    mgr_.bytes_in_buffer = lent_ = src_->avail();
    return kData;
  }
  // Takes from the source what libjpeg used of the bytes lent.
  void Take() {
    src_->Skip(lent_ - mgr_.bytes_in_buffer);
    lent_ = 0;
    mgr_.next_input_byte = nullptr;
    mgr_.bytes_in_buffer = 0;
  }
  // The data stop: after the last row that is the end, before it a fault
  // (what was decoded stands).
  int DataEnded() {
    state_ = state_ == kFinish ? kDone : kFailed;
    return state_ == kDone ? kEOF : kIOError;
  }

  jpeg_decompress_struct cinfo_{};
  DctError err_{};
  jpeg_source_mgr mgr_{};
  bool created_ = false;
  State state_ = kHeader;
  size_t row_bytes_ = 0, row_at_ = 0, lent_ = 0, skip_ = 0;
};

}  // namespace
}  // namespace filter

StreamPtr MakeDCTDecode(StreamPtr src) {
  std::shared_ptr<filter::DCTDecode> f;
  try {
    f = std::make_shared<filter::DCTDecode>(std::move(src));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!f->Init()) return nullptr;
  return f;
}

}  // namespace vgx
