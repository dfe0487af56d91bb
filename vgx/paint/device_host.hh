// device_host: the painting side of a host — the device painting goes to.
//
// The interpreter's owner supplies it through Host::Devices()
// (lang/host.hh); the language passes it along unopened and the painting
// bridge asks it for a canvas (CanvasOf in paint/state_ops.cc).  The C
// interface's X contexts supply one that paints into their drawable with a
// gfx::XDevice (x_context.cc); contexts without a display supply the null
// device below.  A device that paints into memory is one more DeviceHost
// beside them: the language and the bridge stay as they are.
#ifndef VGX_PAINT_DEVICE_HOST_HH
#define VGX_PAINT_DEVICE_HOST_HH

#include "gfx/canvas.hh"
#include "gfx/gstate.hh"

namespace vgx {

class DeviceHost {
 public:
  virtual ~DeviceHost() = default;
  // The canvas that paints into t (the current graphics state's drawable,
  // GC, origin and colours), pointed at it; null: nothing is painted.
  // Called for every painting operation: a device re-points itself only
  // when t has changed.
  virtual gfx::Canvas* Canvas(const gfx::Target& t) = 0;
  // showpage, copypage: what has been painted goes out now.
  virtual void Flush() = 0;
};

// The null device, one for the process: painting is scan converted into a
// canvas that keeps nothing, of the size TestPaintWithoutDisplay
// (paint/bridge.hh) sets — 0 by 0 by default, so that nothing is scan
// converted at all.  Painting that is suppressed (glyph procedures run for
// their widths) goes there too.
DeviceHost& NullDevice();

}  // namespace vgx

#endif  // VGX_PAINT_DEVICE_HOST_HH
