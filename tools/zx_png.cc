// zx_png: PNG files from RGBA buffers and XImages (see zx_png.h).
#include "zx_png.h"

#include <X11/Xutil.h>

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// The value of one channel of a pixel, scaled to 0..255.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  unsigned long max = mask >> shift;
  unsigned long v = (pixel & mask) >> shift;
  return static_cast<unsigned char>((v * 255 + max / 2) / max);
}

}  // namespace

extern "C" int zx_png_write_rgba(const char* path, const unsigned char* rgba, unsigned int width,
                                 unsigned int height) {
  if (!path || !rgba || width == 0 || height == 0) return -1;
  FILE* f = std::fopen(path, "wb");
  if (!f) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return -1;
  }
  std::vector<png_bytep> rows(height);
  for (unsigned int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);
  // libpng reports its errors by jumping back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 ? 0 : -1;
}

extern "C" int zx_png_write_ximage(const char* path, Display* dpy, Colormap cmap, Visual* visual,
                                   XImage* image) {
  if (!image || image->width <= 0 || image->height <= 0) return -1;
  unsigned int w = static_cast<unsigned int>(image->width);
  unsigned int h = static_cast<unsigned int>(image->height);
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  bool direct = visual && (visual->c_class == TrueColor || visual->c_class == DirectColor) &&
                image->depth > 1;
  // Colours of a colormap are asked once per pixel value.
  std::vector<XColor> colours;
  if (!direct && image->depth > 1) {
    if (!dpy || image->depth > 12) return -1;
    colours.resize(size_t{1} << image->depth);
    for (size_t k = 0; k < colours.size(); ++k) colours[k].pixel = k;
    XQueryColors(dpy, cmap, colours.data(), static_cast<int>(colours.size()));
  }
  unsigned char* out = rgba.data();
  for (unsigned int y = 0; y < h; ++y) {
    for (unsigned int x = 0; x < w; ++x, out += 4) {
      unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      if (image->depth == 1) {
        out[0] = out[1] = out[2] = p ? 0 : 255;
      } else if (direct) {
        out[0] = Channel(p, visual->red_mask);
        out[1] = Channel(p, visual->green_mask);
        out[2] = Channel(p, visual->blue_mask);
      } else {
        const XColor& c = colours[p < colours.size() ? p : 0];
        out[0] = static_cast<unsigned char>(c.red >> 8);
        out[1] = static_cast<unsigned char>(c.green >> 8);
        out[2] = static_cast<unsigned char>(c.blue >> 8);
      }
      out[3] = 255;
    }
  }
  return zx_png_write_rgba(path, rgba.data(), w, h);
}
