// object_streams: the streams that hold the interpreter's objects — a
// procedure data source holding its procedure, and the string and
// procedure targets of encode filters.  The stream layer (stream/) knows
// bytes only; these tie its streams to objects of the VM, and say which
// objects the collector must keep alive for them (ObjectHolder).
#ifndef VGX_LANG_OBJECT_STREAMS_HH
#define VGX_LANG_OBJECT_STREAMS_HH

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lang/object.hh"
#include "stream/stream.hh"

namespace vgx {

// A stream that holds an object of the VM (the collector keeps it).
class ObjectHolder {
 public:
  virtual ~ObjectHolder() = default;
  virtual Obj Held() const = 0;
};
// The object s holds, or null.
Obj HeldObject(const Stream& s);

// A procedure data source: Underflow says kCall (the procedure is to be
// run) and Feed takes its string (empty: the end of the data).
class ProcStream : public Stream, public ObjectHolder {
 public:
  explicit ProcStream(Obj proc) : proc_(proc) { readable = true; }
  Obj Held() const override { return proc_; }
  void Feed(const uint8_t* p, size_t n) override;

 protected:
  int Underflow() override;

 private:
  Obj proc_;
  bool ended_ = false;
};

// An output stream writing into the bytes of a string object of vm, from
// its start: writing past its end writes what fits and is an ioerror, and
// so is writing after restore has discarded the string.
class StringTarget : public Stream, public ObjectHolder {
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
// data (its filter's close) it is called once more with nothing.  run
// calls the procedure, so an error inside it propagates out of the write,
// flush or close.
class ProcTarget : public Stream, public ObjectHolder {
 public:
  static constexpr size_t kChunk = 256;
  using Runner = std::function<void(const Obj& proc, std::string_view bytes)>;
  ProcTarget(Obj proc, Runner run) : proc_(proc), run_(std::move(run)) {
    writable = true;
    closes_with_filter = true;
  }
  int Write(const uint8_t* p, size_t n) override;
  int FlushOut() override;
  void Close() override;
  Obj Held() const override { return proc_; }

 private:
  Obj proc_;
  Runner run_;
  std::string out_;
};

}  // namespace vgx

#endif  // VGX_LANG_OBJECT_STREAMS_HH
