// stream: byte streams under PostScript file objects.
//
// A Stream keeps a buffer of bytes not yet read.  Readers call Fill, which
// tops the buffer up from the stream's source and says why it could not:
// end of data, data not written yet (the context's input, or a filter over
// it: the operator that asked is run again once more input arrives), or a
// procedure to run first (a procedure data source: the execution loop runs
// it on the execution stack and feeds its result back with Feed).  Nothing
// is consumed until the reader calls Skip, which is what lets an operator
// that runs out of input simply be run again later.
#ifndef VGX_LANG_STREAM_HH
#define VGX_LANG_STREAM_HH

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lang/object.hh"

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
  // The next byte, or a negative status (kEOF is returned as -4 here).
  int Peek() {
    if (pos_ < buf_.size()) return static_cast<uint8_t>(buf_[pos_]);
    int s = Underflow();
    if (s == kData) return static_cast<uint8_t>(buf_[pos_]);
    return s == kEOF ? kPeekEOF : s;
  }
  static constexpr int kPeekEOF = -4;

  // Procedure data sources: the procedure to run when Fill said kCall, and
  // where its string goes (an empty string ends the data).
  virtual Obj Proc() const { return MakeNull(); }
  virtual void Feed(const uint8_t*, size_t) {}

  // A filter's source (its data come from there).
  virtual std::shared_ptr<Stream> source() const { return nullptr; }
  // An output filter's target (its data go there), and an object a stream
  // writes into (the collector keeps it).
  virtual std::shared_ptr<Stream> target() const { return nullptr; }
  virtual Obj Held() const { return MakeNull(); }

  // Output.
  virtual int Write(const uint8_t*, size_t) { return kIOError; }
  virtual int FlushOut() { return kData; }
  virtual void Close() { closed = true; buf_.clear(); pos_ = 0; }

  bool readable = false, writable = false, closed = false;
  bool in_comment = false;  // the scanner stopped inside a comment
  // Closing this stream never ends the context's input.
  bool is_context_input = false;

 protected:
  // Appends to buf_ and returns kData, or returns why it cannot.
  virtual int Underflow() { return kEOF; }
  void Compact();
  std::string buf_;
  size_t pos_ = 0;
};

// The context's input: bytes appended by the writes, never at an end.
class InputStream : public Stream {
 public:
  InputStream() { readable = true; is_context_input = true; }
  void Append(const char* p, size_t n);
  void Clear() { buf_.clear(); pos_ = 0; }
  void Close() override {}  // the context's input stays open
  size_t pending() const { return avail(); }
 protected:
  int Underflow() override { return kBlock; }
};

// A read-only stream over bytes copied when it is made.
class BytesStream : public Stream {
 public:
  explicit BytesStream(std::string bytes) { buf_ = std::move(bytes); readable = true; }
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

#endif  // VGX_LANG_STREAM_HH
