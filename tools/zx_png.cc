// zx_png: PNG files from RGBA buffers and XImages (see zx_png.h).
//
// The files are previews: they are written for speed rather than size, with
// zlib's fastest level, run-length matching and the "up" filter, which
// together keep the flat areas of a rendered page small at little cost.
#include "zx_png.h"

#include <X11/Xutil.h>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One channel of a direct-colour pixel: where it sits and how far it goes.
struct ChannelMask {
  explicit ChannelMask(unsigned long mask) {
    if (mask == 0) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
    this->mask = mask;
  }
  // The value of the channel in pixel, scaled to 0..255.
  unsigned char Of(unsigned long pixel) const {
    if (max == 0) return 0;
    const unsigned long v = (pixel & mask) >> shift;
    if (max == 255) return static_cast<unsigned char>(v);
    return static_cast<unsigned char>((v * 255 + max / 2) / max);
  }
  unsigned long mask = 0, max = 0;
  int shift = 0;
};

// Fills one row of RGBA bytes (the row's index is given).
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual void Row(unsigned int y, unsigned char* out) = 0;
};

// Writes width by height RGBA rows from source to path.
int WritePng(const char* path, unsigned int width, unsigned int height, RowSource& source) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return -1;
  }
  std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
  // libpng reports its errors by jumping back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned int y = 0; y < height; ++y) {
    source.Row(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 ? 0 : -1;
}

class BufferRows final : public RowSource {
 public:
  BufferRows(const unsigned char* rgba, unsigned int width) : rgba_(rgba), width_(width) {}
  void Row(unsigned int y, unsigned char* out) override {
    std::memcpy(out, rgba_ + static_cast<size_t>(y) * width_ * 4, static_cast<size_t>(width_) * 4);
  }

 private:
  const unsigned char* rgba_;
  unsigned int width_;
};

// The rows of an XImage as opaque RGBA.
class ImageRows final : public RowSource {
 public:
  ImageRows(XImage* image, Visual* visual, bool direct, std::vector<XColor> colours)
      : image_(image),
        direct_(direct),
        red_(direct ? visual->red_mask : 0),
        green_(direct ? visual->green_mask : 0),
        blue_(direct ? visual->blue_mask : 0),
        colours_(std::move(colours)) {
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    const int host_order = first ? LSBFirst : MSBFirst;
    // 32-bit pixels in the host's byte order are read straight from the data.
    words_ = image->bits_per_pixel == 32 && image->byte_order == host_order;
  }

  void Row(unsigned int y, unsigned char* out) override {
    const int w = image_->width;
    const char* line = image_->data + static_cast<size_t>(y) * static_cast<size_t>(image_->bytes_per_line);
    if (words_ && direct_) {
      // The common case of a 24- or 32-bit TrueColor screen, in a loop of its own.
      for (int x = 0; x < w; ++x, out += 4) {
        uint32_t p;
        std::memcpy(&p, line + static_cast<size_t>(x) * 4, 4);
        out[0] = red_.Of(p);
        out[1] = green_.Of(p);
        out[2] = blue_.Of(p);
        out[3] = 255;
      }
      return;
    }
    for (int x = 0; x < w; ++x, out += 4) {
      const unsigned long p = XGetPixel(image_, x, static_cast<int>(y));
      if (image_->depth == 1) {
        out[0] = out[1] = out[2] = p ? 0 : 255;
      } else if (direct_) {
        out[0] = red_.Of(p);
        out[1] = green_.Of(p);
        out[2] = blue_.Of(p);
      } else {
        const XColor& c = colours_[p < colours_.size() ? p : 0];
        out[0] = static_cast<unsigned char>(c.red >> 8);
        out[1] = static_cast<unsigned char>(c.green >> 8);
        out[2] = static_cast<unsigned char>(c.blue >> 8);
      }
      out[3] = 255;
    }
  }

 private:
  XImage* image_;
  bool direct_;
  bool words_ = false;
  ChannelMask red_, green_, blue_;
  std::vector<XColor> colours_;
};

}  // namespace

extern "C" int zx_png_write_rgba(const char* path, const unsigned char* rgba, unsigned int width,
                                 unsigned int height) {
  if (!path || !rgba || width == 0 || height == 0) return -1;
  BufferRows rows(rgba, width);
  return WritePng(path, width, height, rows);
}

extern "C" int zx_png_write_ximage(const char* path, Display* dpy, Colormap cmap, Visual* visual,
                                   XImage* image) {
  if (!path || !image || !image->data || image->width <= 0 || image->height <= 0) return -1;
  const bool direct = visual && (visual->c_class == TrueColor || visual->c_class == DirectColor) &&
                      image->depth > 1;
  // Colours of a colormap are asked once per pixel value.
  std::vector<XColor> colours;
  if (!direct && image->depth > 1) {
    if (!dpy || image->depth > 12) return -1;
    colours.resize(size_t{1} << image->depth);
    for (size_t k = 0; k < colours.size(); ++k) colours[k].pixel = k;
    XQueryColors(dpy, cmap, colours.data(), static_cast<int>(colours.size()));
  }
  ImageRows rows(image, visual, direct, std::move(colours));
  return WritePng(path, static_cast<unsigned>(image->width), static_cast<unsigned>(image->height), rows);
}

char *zx_png_default_name(const char *file) {
  const char *slash = std::strrchr(file, '/');
  const char *base = slash ? slash + 1 : file;
  const char *dot = std::strrchr(base, '.');
  size_t stem = dot && dot != base ? static_cast<size_t>(dot - file) : std::strlen(file);
  char *name = static_cast<char *>(std::malloc(stem + 5));
  if (!name) return nullptr;
  std::memcpy(name, file, stem);
  std::memcpy(name + stem, ".png", 5);
  return name;
}

void zx_show_pixmap(Display *dpy, Pixmap pixmap, unsigned int width, unsigned int height,
                    const char *title) {
  Screen *screen = DefaultScreenOfDisplay(dpy);
  Window win = XCreateSimpleWindow(dpy, RootWindowOfScreen(screen), 0, 0, width, height, 0,
                                   BlackPixelOfScreen(screen), WhitePixelOfScreen(screen));
  // The server repaints the window from its background, so no exposure
  // needs handling here.
  XSetWindowBackgroundPixmap(dpy, win, pixmap);
  Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(dpy, win, &del, 1);
  XStoreName(dpy, win, title);
  XSelectInput(dpy, win, KeyPressMask | ButtonPressMask);
  XMapWindow(dpy, win);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == KeyPress || ev.type == ButtonPress) break;
    if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == del) break;
  }
  XDestroyWindow(dpy, win);
}

int zx_picture_size(const char *tool, const char *file, double width, double height, double dpi,
                    unsigned int *w, unsigned int *h) {
  // Worked out in doubles and compared before anything becomes an integer:
  // a document's box may be any number.
  const double pw = std::ceil(width * dpi / 72 - 1e-9), ph = std::ceil(height * dpi / 72 - 1e-9);
  if (!(pw >= 1 && ph >= 1)) {
    std::fprintf(stderr, "%s: %s: the picture would be empty\n", tool, file);
    return -1;
  }
  if (!(pw <= ZX_PICTURE_MAX_SIDE && ph <= ZX_PICTURE_MAX_SIDE && pw * ph <= ZX_PICTURE_MAX_PIXELS)) {
    std::fprintf(stderr,
                 "%s: %s: the picture would be %.6gx%.6g pixels; the limit is %d a side and %.0f "
                 "million in all (a lower -r makes it smaller)\n",
                 tool, file, pw, ph, ZX_PICTURE_MAX_SIDE, ZX_PICTURE_MAX_PIXELS / 1e6);
    return -1;
  }
  *w = static_cast<unsigned int>(pw);
  *h = static_cast<unsigned int>(ph);
  return 0;
}

namespace {

int g_x_error = 0;

int zx_record_x_error(Display *, XErrorEvent *e) {
  if (!g_x_error) g_x_error = e->error_code;
  return 0;
}

}  // namespace

void zx_trap_x_errors(Display *) { XSetErrorHandler(zx_record_x_error); }

int zx_x_error(Display *dpy) {
  XSync(dpy, False);
  const int e = g_x_error;
  g_x_error = 0;
  return e;
}
