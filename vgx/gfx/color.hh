// Colour: the colour spaces the interpreter sets (DeviceGray, DeviceRGB,
// DeviceCMYK, Indexed, Separation and DeviceN through their alternate
// space), their conversions to device colour, HSB, transfer functions, and
// the colorinfo record that turns a device colour into an X pixel.
#ifndef VGX_GFX_COLOR_HH
#define VGX_GFX_COLOR_HH

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vgx::gfx {

enum class ColorModel : uint8_t { kGray, kRGB, kCMYK };

// A colour in one of the device spaces; components in [0, 1].
struct DeviceColor {
  ColorModel model = ColorModel::kGray;
  std::array<double, 4> c{0, 0, 0, 0};
  friend bool operator==(const DeviceColor&, const DeviceColor&) = default;
};

struct RGB {
  double r = 0, g = 0, b = 0;
  friend bool operator==(const RGB&, const RGB&) = default;
};

DeviceColor Gray(double g);
DeviceColor RGBColor(double r, double g, double b);
DeviceColor CMYKColor(double c, double m, double y, double k);

// The PostScript conversions between device spaces (no black generation or
// undercolour removal beyond the plain k = min(c, m, y) of currentcmykcolor).
RGB ToRGB(const DeviceColor& c);
double ToGray(const DeviceColor& c);
DeviceColor ToCMYK(const DeviceColor& c);

// sethsbcolor and currenthsbcolor; hue, saturation and brightness in [0, 1].
RGB HSBToRGB(double h, double s, double b);
void RGBToHSB(const RGB& rgb, double* h, double* s, double* b);

enum class SpaceFamily : uint8_t { kGray, kRGB, kCMYK, kIndexed, kSeparation, kDeviceN, kPattern };

// A colour space.  Indexed spaces look colours up in a table of bytes or
// through a procedure; Separation and DeviceN spaces run their tint
// transform; both produce components of their base (alternate) space.  The
// interpreter provides procedures as callables.
struct ColorSpace {
  using Proc = std::function<bool(const double* in, int nin, double* out, int nout)>;

  SpaceFamily family = SpaceFamily::kGray;
  std::shared_ptr<const ColorSpace> base;  // Indexed, Separation, DeviceN, Pattern (may be null)
  int hival = 0;                           // Indexed
  std::vector<uint8_t> lookup;             // Indexed: (hival + 1) * base components bytes
  Proc proc;                               // Indexed lookup procedure or tint transform
  int ncolorants = 1;                      // DeviceN
  bool none = false;                       // Separation /None: paints nothing

  static std::shared_ptr<const ColorSpace> Device(SpaceFamily family);
  // Components an operand of setcolor has in this space.
  int Components() const;
  // The initial colour setcolorspace installs.
  std::vector<double> InitialColor() const;
};

// The device colour of the components in the space; false when a
// procedure fails or the space is a pattern or nothing paints (None).
bool ToDevice(const ColorSpace& space, const double* comps, int n, DeviceColor* out);

// A transfer function: a callable (settransfer's procedure), or a sampled
// table read by linear interpolation, or neither (identity).
struct Transfer {
  std::function<double(double)> fn;
  std::vector<double> table;
  // n samples of fn over [0, 1]: what the device keeps so that it need not
  // call back into the interpreter for every pixel.
  static Transfer Sampled(const std::function<double(double)>& fn, int n = 256);
  double operator()(double v) const;
  bool Identity() const { return !fn && table.empty(); }
};

struct TransferSet {
  Transfer red, green, blue, gray;  // settransfer sets all four
};

// The colorinfo array of setXgcdrawablecolor.
struct ColorInfo {
  int32_t gray_max = 0, gray_mult = 0;
  uint32_t gray_base = 0;
  int32_t red_max = 0, red_mult = 0, green_max = 0, green_mult = 0, blue_max = 0, blue_mult = 0;
  uint32_t color_base = 0;
  uint32_t colormap = 0;

  static ColorInfo FromArray(const std::array<int64_t, 12>& v);
  // A TrueColor visual's cube from its channel masks (maximum and
  // multiplier per channel, base 0), with the gray ramp of the common
  // maximum and the sum of the multipliers when the three maxima are equal,
  // else a gray maximum of 0.
  static ColorInfo FromMasks(unsigned long red, unsigned long green, unsigned long blue, uint32_t colormap);
  std::array<int64_t, 12> ToArray() const;
  // The pixel of a device colour after the transfer functions: grays go
  // through the gray ramp and colours through the cube, each falling back
  // to the other when its maximum is 0.
  unsigned long Pixel(const DeviceColor& c, const TransferSet& transfer) const;
  unsigned long GrayPixel(double g) const;
  unsigned long RGBPixel(double r, double g, double b) const;
  // With a colour cube (red max not 0) an RGB pixel is the colour base plus
  // one term per channel (0 red, 1 green, 2 blue): what lets images map each
  // channel through a table of its own.
  bool HasCube() const { return red_max != 0; }
  int64_t ChannelTerm(int channel, double v) const;
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_COLOR_HH
