// host: what an interpreter may ask of whoever owns it.
//
// The interpreter never reaches into its owner's record: the owner (the C
// interface's context, or a test) gives it a Host when it makes it, and
// everything that leaves the language goes through that — text printed on
// %stdout, an error that reached the top level, results of printobject and
// writeobject, and warnings.  Status is not asked for: after Run returns
// the owner reads it off the interpreter (frozen, blocked, quit).
//
// Painting needs one thing more, the device to paint on.  The language
// passes that along unopened: Devices() returns the host's device side,
// which only the painting bridge knows (paint/device_host.hh), so a new
// device plugs in beside the X one without the language changing.
#ifndef VGX_LANG_HOST_HH
#define VGX_LANG_HOST_HH

#include <cstddef>

namespace vgx {

class Interp;
struct Obj;
class DeviceHost;  // paint/device_host.hh

class Host {
 public:
  // Text the program wrote on %stdout (n bytes, not terminated).
  virtual void Text(const char* p, size_t n) = 0;
  // An error the program did not catch: its name and offending command as
  // text, after the standard handler has recorded them in $error.
  virtual void Error(const char* name, const char* command) = 0;
  // printobject / writeobject: o is valid only during the call (read its
  // contents through in).
  virtual void Result(Interp& in, int tag, const Obj& o) = 0;
  // Something worth telling that is no PostScript error (a font file that
  // cannot be read, say).
  virtual void Warning(const char* message) = 0;
  // Where painting goes; null: the host paints nowhere.
  virtual DeviceHost* Devices() { return nullptr; }

 protected:
  ~Host() = default;
};

}  // namespace vgx

#endif  // VGX_LANG_HOST_HH
