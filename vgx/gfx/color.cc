// Colour spaces, conversions and pixels (see color.hh).
#include "gfx/color.hh"

#include <algorithm>
#include <cmath>

namespace vgx::gfx {

namespace {

// Takes colours from a colour space to a pixel value. ToDevice follows a space through its bases
// until it reaches gray, RGB or CMYK, and the constructors clamp the components. ColorInfo::Pixel
// then applies the transfer functions and scales the result to the levels of the gray ramp or the
// colour cube. The clamp here underlies nearly every step: it also turns NaN and infinities into
// 0, so later roundings and table positions get values in [0, 1].
double color_clamp(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// round(v * max) * mult, for v in [0, 1]; a negative multiplier counts down.
int64_t color_level(double v, int32_t max, int32_t mult) {
  // The product needs 64 bits: 255 levels times a multiplier of 16777216 is 4278190080, beyond
  // int32_t. With v = 0.5 and max = 255 the level is 128, as lround rounds 127.5 away from zero.
  return static_cast<int64_t>(std::lround(color_clamp(v) * max)) * mult;
}

int color_base_components(const ColorSpace& s) { return s.base ? s.base->Components() : 1; }

}  // namespace

DeviceColor Gray(double g) { return {ColorModel::kGray, {color_clamp(g), 0, 0, 0}}; }
DeviceColor RGBColor(double r, double g, double b) {
  return {ColorModel::kRGB, {color_clamp(r), color_clamp(g), color_clamp(b), 0}};
}
DeviceColor CMYKColor(double c, double m, double y, double k) {
  return {ColorModel::kCMYK, {color_clamp(c), color_clamp(m), color_clamp(y), color_clamp(k)}};
}

RGB ToRGB(const DeviceColor& c) {
  switch (c.model) {
    case ColorModel::kGray: return {c.c[0], c.c[0], c.c[0]};
    case ColorModel::kRGB: return {c.c[0], c.c[1], c.c[2]};
    case ColorModel::kCMYK:
      // Black is added to each ink and the sum capped at full: (0.2, 0, 0, 0.5) gives red 0.3,
      // green 0.5 and blue 0.5.
      return {1 - std::min(1.0, c.c[0] + c.c[3]), 1 - std::min(1.0, c.c[1] + c.c[3]),
              1 - std::min(1.0, c.c[2] + c.c[3])};
  }
  return {};
}

double ToGray(const DeviceColor& c) {
  switch (c.model) {
    case ColorModel::kGray: return c.c[0];
    case ColorModel::kRGB: return 0.3 * c.c[0] + 0.59 * c.c[1] + 0.11 * c.c[2];
    case ColorModel::kCMYK: return 1 - std::min(1.0, 0.3 * c.c[0] + 0.59 * c.c[1] + 0.11 * c.c[2] + c.c[3]);
  }
  return 0;
}

DeviceColor ToCMYK(const DeviceColor& c) {
  if (c.model == ColorModel::kCMYK) return c;
  if (c.model == ColorModel::kGray) return CMYKColor(0, 0, 0, 1 - c.c[0]);
  const double cc = 1 - c.c[0], m = 1 - c.c[1], y = 1 - c.c[2];
  const double k = std::min({cc, m, y});
  // The part common to all three inks moves into black: RGB (0.2, 0.5, 0.8) has complements 0.8,
  // 0.5, 0.2 and becomes (0.6, 0.3, 0, 0.2).
  return CMYKColor(cc - k, m - k, y - k, k);
}

RGB HSBToRGB(double h, double s, double b) {
  h = color_clamp(h);
  s = color_clamp(s);
  b = color_clamp(b);
  // Hue 1 is the same red as hue 0; folding it keeps the sector within 0 to 5, with 5 handled by
  // the default case. Hue 0.5 at full saturation and brightness falls in sector 3 with f = 0 and
  // gives (0, 1, 1).
  const double h6 = (h >= 1 ? 0 : h) * 6;
  const int sector = static_cast<int>(std::floor(h6));
  const double f = h6 - sector;
  const double p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
  switch (sector) {
    case 0: return {b, t, p};
    case 1: return {q, b, p};
    case 2: return {p, b, t};
    case 3: return {p, q, b};
    case 4: return {t, p, b};
    default: return {b, p, q};
  }
}

void RGBToHSB(const RGB& c, double* h, double* s, double* b) {
  const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  *b = mx;
  *s = mx > 0 ? (mx - mn) / mx : 0;
  // A gray has no hue, and the division by d below would be by zero.
  if (mx == mn) {
    *h = 0;
    return;
  }
  const double d = mx - mn;
  double hh;
  if (mx == c.r) hh = (c.g - c.b) / d;
  else if (mx == c.g) hh = 2 + (c.b - c.r) / d;
  else hh = 4 + (c.r - c.g) / d;
  hh /= 6;
  // Reds leaning to blue come out negative and wrap round: (1, 0, 0.5) gives -0.5 / 6, which
  // becomes about 0.917.
  if (hh < 0) hh += 1;
  *h = hh;
}

std::shared_ptr<const ColorSpace> ColorSpace::Device(SpaceFamily family) {
  auto s = std::make_shared<ColorSpace>();
  s->family = family;
  return s;
}

int ColorSpace::Components() const {
  switch (family) {
    case SpaceFamily::kGray: return 1;
    case SpaceFamily::kRGB: return 3;
    case SpaceFamily::kCMYK: return 4;
    case SpaceFamily::kIndexed: return 1;
    case SpaceFamily::kSeparation: return 1;
    case SpaceFamily::kDeviceN: return ncolorants;
    case SpaceFamily::kPattern: return base ? base->Components() : 0;
  }
  return 1;
}

// Black for the device spaces, entry 0 for Indexed and full tint for Separation and DeviceN.
// Pattern has no initial components, even with a base.
std::vector<double> ColorSpace::InitialColor() const {
  switch (family) {
    case SpaceFamily::kGray: return {0};
    case SpaceFamily::kRGB: return {0, 0, 0};
    case SpaceFamily::kCMYK: return {0, 0, 0, 1};
    case SpaceFamily::kIndexed: return {0};
    case SpaceFamily::kSeparation: return {1};
    case SpaceFamily::kDeviceN: return std::vector<double>(static_cast<size_t>(std::max(ncolorants, 0)), 1.0);
    case SpaceFamily::kPattern: return {};
  }
  return {};
}

bool ToDevice(const ColorSpace& space, const double* comps, int n, DeviceColor* out) {
  // A chain of alternates is followed iteratively; a space that names itself
  // through shared pointers cannot be built, so the depth bound only guards
  // against absurd nesting.
  const ColorSpace* s = &space;
  // Zero-filled, so components the caller did not supply read as 0.
  std::array<double, 32> buf{};
  std::array<double, 32> next{};
  n = std::clamp(n, 0, 32);
  std::copy(comps, comps + n, buf.begin());
  for (int depth = 0; depth < 16; ++depth) {
    switch (s->family) {
      case SpaceFamily::kGray:
        *out = Gray(n > 0 ? buf[0] : 0);
        return true;
      case SpaceFamily::kRGB:
        *out = RGBColor(buf[0], buf[1], buf[2]);
        // By now *out is filled even if components were missing, so callers must go by the return
        // value.
        return n >= 3;
      case SpaceFamily::kCMYK:
        *out = CMYKColor(buf[0], buf[1], buf[2], buf[3]);
        return n >= 4;
      case SpaceFamily::kIndexed: {
        if (!s->base || n < 1) return false;
        const int nb = std::min(color_base_components(*s), 32);
        // The index is rounded, then held within the table: with hival 3, 7.4 selects entry 3, and
        // NaN selects entry 0.
        const double v = std::isfinite(buf[0]) ? std::round(buf[0]) : 0;
        const int idx = static_cast<int>(std::clamp(v, 0.0, static_cast<double>(s->hival)));
        if (!s->lookup.empty()) {
          const size_t at = static_cast<size_t>(idx) * static_cast<size_t>(nb);
          // A table may be shorter than hival promises. Entry 2 over an RGB base uses bytes 6 to 8
          // and so needs at least 9.
          if (at + static_cast<size_t>(nb) > s->lookup.size()) return false;
          // Table bytes are scaled to the base space's component range.
          for (int k = 0; k < nb; ++k) next[static_cast<size_t>(k)] = s->lookup[at + static_cast<size_t>(k)] / 255.0;
        } else {
          const double in = idx;
          if (!s->proc || !s->proc(&in, 1, next.data(), nb)) return false;
        }
        // The base's components become the input of the next pass, with n updated to match, so a
        // base that is itself Indexed or Separation is resolved the same way.
        buf = next;
        n = nb;
        s = s->base.get();
        break;
      }
      case SpaceFamily::kSeparation:
      case SpaceFamily::kDeviceN: {
        if (s->none) return false;
        if (!s->base) return false;
        const int nb = std::min(color_base_components(*s), 32);
        // The tint transform is given only finite tints in [0, 1].
        for (int k = 0; k < n; ++k) buf[static_cast<size_t>(k)] = color_clamp(buf[static_cast<size_t>(k)]);
        if (!s->proc || !s->proc(buf.data(), n, next.data(), nb)) return false;
        buf = next;
        n = nb;
        s = s->base.get();
        break;
      }
      case SpaceFamily::kPattern:
        return false;
    }
  }
  return false;
}

Transfer Transfer::Sampled(const std::function<double(double)>& fn, int n) {
  Transfer t;
  // Two samples are the least that include both ends, and n - 1 is a divisor below.
  n = std::max(n, 2);
  t.table.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) t.table[static_cast<size_t>(i)] = color_clamp(fn(static_cast<double>(i) / (n - 1)));
  return t;
}

// A table takes precedence over fn, so a sampled transfer makes no calls.
double Transfer::operator()(double v) const {
  v = color_clamp(v);
  if (!table.empty()) {
    // With one entry, size() - 2 below would wrap.
    if (table.size() == 1) return table[0];
    const double pos = v * static_cast<double>(table.size() - 1);
    // At v = 1 the position is the last entry; stopping i one short keeps i + 1 in the table, and
    // f = 1 then yields that entry. For the table {0, 0.2, 1}, v = 0.75 gives position 1.5 and the
    // value 0.6.
    const size_t i = std::min(static_cast<size_t>(pos), table.size() - 2);
    const double f = pos - static_cast<double>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
  }
  if (fn) return color_clamp(fn(v));
  return v;
}

// The order must match ToArray; the twelfth element is ignored here and written as 0 there.
ColorInfo ColorInfo::FromArray(const std::array<int64_t, 12>& v) {
  ColorInfo ci;
  ci.gray_max = static_cast<int32_t>(v[0]);
  ci.gray_mult = static_cast<int32_t>(v[1]);
  ci.gray_base = static_cast<uint32_t>(v[2]);
  ci.red_max = static_cast<int32_t>(v[3]);
  ci.red_mult = static_cast<int32_t>(v[4]);
  ci.green_max = static_cast<int32_t>(v[5]);
  ci.green_mult = static_cast<int32_t>(v[6]);
  ci.blue_max = static_cast<int32_t>(v[7]);
  ci.blue_mult = static_cast<int32_t>(v[8]);
  ci.color_base = static_cast<uint32_t>(v[9]);
  ci.colormap = static_cast<uint32_t>(v[10]);
  return ci;
}

ColorInfo ColorInfo::FromMasks(unsigned long red, unsigned long green, unsigned long blue, uint32_t colormap) {
  auto channel = [](unsigned long mask, int32_t* max, int32_t* mult) {
    // Isolates the lowest set bit, the step between levels: mask 0xF800 gives multiplier 0x800 and
    // maximum 31. An empty mask gives 0 for both, without dividing.
    const unsigned long low = mask & (~mask + 1);
    *mult = static_cast<int32_t>(low);
    *max = low ? static_cast<int32_t>(mask / low) : 0;
  };
  ColorInfo ci;
  channel(red, &ci.red_max, &ci.red_mult);
  channel(green, &ci.green_max, &ci.green_mult);
  channel(blue, &ci.blue_max, &ci.blue_mult);
  // One gray level can drive all three channels only if they have equally many levels. Masks
  // 0xFF0000, 0xFF00 and 0xFF give multiplier 0x010101, so gray 0.5 is 0x808080. With 5, 6 and 5
  // bits gray_max stays 0 and grays go through the cube.
  if (ci.red_max == ci.green_max && ci.green_max == ci.blue_max) {
    ci.gray_max = ci.red_max;
    ci.gray_mult = ci.red_mult + ci.green_mult + ci.blue_mult;
  }
  ci.colormap = colormap;
  return ci;
}

std::array<int64_t, 12> ColorInfo::ToArray() const {
  return {gray_max, gray_mult, gray_base, red_max, red_mult, green_max,
          green_mult, blue_max, blue_mult, color_base, colormap, 0};
}

unsigned long ColorInfo::GrayPixel(double g) const {
  // Requiring a cube here keeps GrayPixel and RGBPixel from calling each other without end; when
  // both maxima are 0 the result is gray_base.
  if (gray_max == 0 && red_max != 0) return RGBPixel(g, g, g);
  // Signed arithmetic lets a ramp run downwards: base 7, maximum 3 and multiplier -1 put white at
  // pixel 4.
  return static_cast<unsigned long>(static_cast<int64_t>(gray_base) + color_level(g, gray_max, gray_mult));
}

int64_t ColorInfo::ChannelTerm(int channel, double v) const {
  switch (channel) {
    case 0: return color_level(v, red_max, red_mult);
    case 1: return color_level(v, green_max, green_mult);
    default: return color_level(v, blue_max, blue_mult);
  }
}

unsigned long ColorInfo::RGBPixel(double r, double g, double b) const {
  if (red_max == 0) return GrayPixel(0.3 * r + 0.59 * g + 0.11 * b);
  return static_cast<unsigned long>(static_cast<int64_t>(color_base) + ChannelTerm(0, r) + ChannelTerm(1, g) +
                                    ChannelTerm(2, b));
}

unsigned long ColorInfo::Pixel(const DeviceColor& c, const TransferSet& t) const {
  // Only a gray colour uses the gray transfer function. CMYK is turned into RGB first, so its
  // transfer is applied to red, green and blue, not to the inks.
  if (c.model == ColorModel::kGray) return GrayPixel(t.gray(c.c[0]));
  const RGB rgb = ToRGB(c);
  return RGBPixel(t.red(rgb.r), t.green(rgb.g), t.blue(rgb.b));
}

}  // namespace vgx::gfx
