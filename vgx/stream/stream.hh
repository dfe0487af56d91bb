// stream: the one byte stream of vgx, under every file object, filter,
// image data source and font part.
//
// A Stream keeps a buffer of bytes not yet read.  Readers call Fill, which
// tops the buffer up from the stream's source and says why it could not:
// end of data (kEOF), input not written yet (kBlock: the context's input,
// or a filter over it; whoever asked runs again once more input arrives),
// a procedure to run first (kCall: a procedure data source; the
// interpreter runs it and hands its bytes back through Feed to the stream
// CallSource names), or bad data (kIOError).  Nothing is consumed until the
// reader calls Skip, which is what lets an operator that runs out of input
// simply be run again later, and lets a decoder take from its source only
// the bytes up to its end-of-data mark.
//
// This layer knows bytes only.  What ties a stream to the interpreter's
// objects (the procedure of a procedure source, the string a target writes
// into) lives with the language, in subclasses.
#ifndef VGX_STREAM_STREAM_HH
#define VGX_STREAM_STREAM_HH

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vgx {

class Stream : public std::enable_shared_from_this<Stream> {
 public:
  enum Code { kData = 1, kEOF = 0, kBlock = -1, kCall = -2, kIOError = -3 };
  virtual ~Stream() = default;

  // At least one unread byte (kData), or the reason there is none.
  int Fill() { return pos_ < buf_.size() ? kData : Underflow(); }
  // Tops the buffer up to at least n bytes, or says why not (kEOF: fewer
  // than n remain before the end).
  int FillTo(size_t n);
  size_t avail() const { return buf_.size() - pos_; }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(buf_.data()) + pos_; }
  void Skip(size_t n);
  // The next byte, or a negative status (kEOF is returned as kPeekEOF).
  int Peek() {
    if (pos_ < buf_.size()) return static_cast<uint8_t>(buf_[pos_]);
    int s = Underflow();
    if (s == kData) return static_cast<uint8_t>(buf_[pos_]);
    return s == kEOF ? kPeekEOF : s;
  }
  static constexpr int kPeekEOF = -4;

  // A stream that said kCall takes the bytes its procedure made here (an
  // empty piece ends its data).
  virtual void Feed(const uint8_t*, size_t) {}

  // A filter's source (its data come from there).
  virtual std::shared_ptr<Stream> source() const { return nullptr; }
  // An output filter's target (its data go there).
  virtual std::shared_ptr<Stream> target() const { return nullptr; }

  // Output.
  virtual int Write(const uint8_t*, size_t) { return kIOError; }
  virtual int FlushOut() { return kData; }
  virtual void Close() { closed = true; buf_.clear(); pos_ = 0; scan_place = {}; }

  bool readable = false, writable = false, closed = false;
  // An encode filter closed over this target closes it too (a procedure
  // target learns so that its data have ended); other targets are flushed.
  bool closes_with_filter = false;
  bool in_comment = false;  // the scanner stopped inside a comment
  // Where the scanner stopped inside a token that the unread bytes do not
  // hold whole: it goes on from there instead of from the token's start.
  // The token starts at the first unread byte, so consuming any byte ends
  // the place (Skip, Close).  Its fields are the scanner's own.
  struct ScanPlace {
    bool valid = false;
    uint8_t mode = 0;
    uint32_t nest = 0;  // open parentheses of a string
    size_t pos = 0;     // from the token's start
    size_t depth = 0;   // open procedures
  };
  ScanPlace scan_place;
  // Closing this stream never ends the context's input.
  bool is_context_input = false;

 protected:
  // Appends to buf_ (never dropping unread bytes) and returns kData, or
  // returns why it cannot.
  virtual int Underflow() { return kEOF; }
  void Compact();
  std::string buf_;
  size_t pos_ = 0;
};

// The stream whose procedure must run when `s` said kCall: the end of its
// chain of sources (only a procedure data source says kCall of itself).
std::shared_ptr<Stream> CallSource(const std::shared_ptr<Stream>& s);

// Bytes appended as they arrive (the context's input): running out is
// kBlock, never an end, until End is called.
class InputStream : public Stream {
 public:
  InputStream() { readable = true; is_context_input = true; }
  void Append(const char* p, size_t n);
  void Append(const std::string& s) { Append(s.data(), s.size()); }
  void Clear() { buf_.clear(); pos_ = 0; scan_place = {}; in_comment = false; }
  void Close() override {}  // the context's input stays open
  // No more bytes will come: running out is the end of the data.
  void End() { ended_ = true; }
  size_t pending() const { return avail(); }
  // What is left unread.
  std::string Rest() const { return buf_.substr(pos_); }

 protected:
  int Underflow() override { return ended_ ? kEOF : kBlock; }

 private:
  bool ended_ = false;
};

// A read-only stream over bytes copied when it is made.
class BytesStream : public Stream {
 public:
  explicit BytesStream(std::string bytes) { buf_ = std::move(bytes); readable = true; }
  std::string Rest() const { return buf_.substr(pos_); }
};

// An output stream handing bytes to a sink (the context's text procedure
// for %stdout).
class SinkStream : public Stream {
 public:
  explicit SinkStream(std::function<void(const char*, size_t)> sink) : sink_(std::move(sink)) {
    writable = true;
  }
  int Write(const uint8_t* p, size_t n) override;
  int FlushOut() override;
  void Close() override { FlushOut(); }

 private:
  std::function<void(const char*, size_t)> sink_;
  std::string out_;
};

}  // namespace vgx

#endif  // VGX_STREAM_STREAM_HH
