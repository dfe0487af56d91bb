// context: the library's side of a context record — the interpreter or
// text converter behind it, its input, chaining, status and results.  The
// record is its interpreter's host (lang/host.hh): what the program prints,
// its errors, results and warnings come back here, and painting asks it
// for the device (the X device of a context on a display).
#ifndef VGX_CONTEXT_HH
#define VGX_CONTEXT_HH

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "vgx/vgx.h"
#include "gfx/raster.hh"
#include "lang/interp.hh"
#include "paint/device_host.hh"

// The space record the public header leaves opaque.
struct _VGXSpaceRec {
  vgx::Space space;
  std::vector<struct _VGXContextRec*> contexts;
};

namespace vgx {

// A result of printobject / writeobject, taken out of VM at once so that
// later changes (or a restore) cannot alter it.
struct PendingResult {
  int tag = 0;
  int type = -1;           // VGX_RESULT_..., or -1: none fits
  bool array = false;
  std::vector<double> nums;
  std::vector<int> types;  // per element of an array
  std::string str;
  size_t bytes = 0;        // what it counts against the queue's limit
};

// Turns binary tokens and sequences in a text context's input back into
// text, passing everything else through; it follows strings and comments
// so that bytes above 127 inside them stay text.
class TextConverter {
 public:
  // Appends the text for input bytes to *out; bytes of an unfinished
  // binary token are kept until the rest arrives.
  void Convert(Interp& in, const char* p, size_t n, std::string* out, std::string* error);

 private:
  enum Mode { kText, kString, kComment, kHex, kA85 };
  Mode mode_ = kText;
  int depth_ = 0;
  bool escape_ = false, lt_ = false, tilde_ = false;
  std::string pending_;  // an unfinished binary token
};

struct Context final : VGXContextRec, Host {
  // The interpreter's host.
  void Text(const char* p, size_t n) override;
  void Error(const char* name, const char* command) override;
  void Result(Interp& in, int tag, const Obj& o) override;
  void Warning(const char* message) override;
  DeviceHost* Devices() override;

  bool text_only = false;
  VGXTextProc text_proc = nullptr;
  VGXErrorProc error_proc = nullptr;
  XVGXStatusProc status_proc = nullptr;
  unsigned long status_enable = 0, status_next = 0;
  int status = VGX_STATUS_NEEDSINPUT;
  std::shared_ptr<InputStream> input;
  std::unique_ptr<Interp> interp;
  TextConverter conv;
  Context* parent = nullptr;
  std::vector<Context*> children;
  VGXContextExtensionRec* ext = nullptr;
  Display* dpy = nullptr;
  unsigned long xid = 0;
  // What painting goes to: the X device of a context on a display
  // (x_context.cc); null: the null device.
  std::unique_ptr<DeviceHost> devices;
  // A raster context's page, which its device host owns (null for the
  // others), and its resolution.
  gfx::Raster* raster = nullptr;
  double xres = 72, yres = 72;
  // results
  std::deque<PendingResult> results;
  VGXResults table = nullptr;
  unsigned table_length = 0;
  bool awaiting = false;
  size_t result_bytes = 0;       // the queued results' bytes
  bool results_dropped = false;  // the queue was full (warned once)
  // A callback destroyed the context while it was running or held: freed
  // when the last of them is over (ReleaseContext).
  int running = 0;
  int holds = 0;
  bool doomed = false;
};

inline Context* Ctx(VGXContext c) { return static_cast<Context*>(c); }

// Makes a context in space (null: a new space owned by its contexts).
Context* NewContext(VGXSpace space, bool text_only);
// Runs the context's queued input as far as it goes.
void RunContext(Context* c);
// Appends input (to the chained children first) and runs it.
void WriteInput(Context* c, const char* p, size_t n);
void SetStatus(Context* c, int status);
// Keeps a context alive across callbacks that may destroy it; the release
// deletes it when it was destroyed meanwhile and nothing else holds it.
void HoldContext(Context* c);
void ReleaseContext(Context* c);
// The colorinfo array of the X side for a display's default screen.
void DefaultColorInfo(Display* dpy, int32_t out[12]);

}  // namespace vgx

#endif  // VGX_CONTEXT_HH
