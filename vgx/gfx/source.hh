// Byte sources: how image data and filter input reach the imaging code.
// The interpreter wraps its strings, procedures and files (currentfile
// included) as sources; a source that has no byte yet but may get one
// later says so instead of blocking, and the reader keeps its place until
// the interpreter has been fed more input.
#ifndef VGX_GFX_SOURCE_HH
#define VGX_GFX_SOURCE_HH

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgx::gfx {

class ByteSource {
 public:
  static constexpr long kEnd = 0;         // no more data, ever
  static constexpr long kNeedInput = -1;  // none now; try again after more input
  static constexpr long kError = -2;      // the data are bad (ioerror)

  virtual ~ByteSource() = default;
  // Up to n (> 0) bytes into buf: the count read, or one of the above.
  virtual long Read(uint8_t* buf, size_t n) = 0;
  // Takes back the last n bytes read, which the reader did not use (a
  // decoder that met its end of data inside a buffer gives back what
  // follows, so that the program text after the data is not lost).  False
  // when the source cannot.
  virtual bool PutBack(const uint8_t* buf, size_t n) {
    (void)buf;
    return n == 0;
  }
};

// Bytes in memory.  With `more` set, running out means kNeedInput until
// Append gives more bytes or Finish ends the data.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string bytes = {}, bool more = false) : bytes_(std::move(bytes)), more_(more) {}
  void Append(const std::string& b) { bytes_ += b; }
  void Finish() { more_ = false; }
  long Read(uint8_t* buf, size_t n) override;
  bool PutBack(const uint8_t* buf, size_t n) override;
  // What is left unread.
  std::string Rest() const { return bytes_.substr(pos_); }

 private:
  std::string bytes_;
  size_t pos_ = 0;
  bool more_;
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_SOURCE_HH
