// Byte order: glyph images and images read back from the server travel
// between the client's and the server's byte order, and these swap them in
// place.
#include "vynint.hh"

namespace vyn {

int VynNativeByteOrder() {
  const int one = 1;
  return *reinterpret_cast<const char*>(&one) ? LSBFirst : MSBFirst;
}

void VynSwapCARD32(CARD32* data, int n) {
  for (int i = 0; i < n; i++) {
    const CARD32 v = data[i];
    data[i] = ((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | ((v >> 24) & 0xff);
  }
}

void VynSwapCARD16(CARD16* data, int n) {
  for (int i = 0; i < n; i++) data[i] = static_cast<CARD16>((data[i] << 8) | (data[i] >> 8));
}

// Swaps the outer bytes of each whole 3-byte group at the start of each
// row; a partial group at the end of a row stays as it is.
void VynSwapCARD24(CARD8* data, int width, int height) {
  for (int y = 0; y < height; y++) {
    CARD8* row = data + static_cast<std::ptrdiff_t>(y) * width;
    for (int g = 0; g < width / 3; g++) {
      CARD8* p = row + g * 3;
      const CARD8 t = p[0];
      p[0] = p[2];
      p[2] = t;
    }
  }
}

void VynSwapImage(XImage* image) {
  switch (image->bits_per_pixel) {
    case 32:
      VynSwapCARD32(reinterpret_cast<CARD32*>(image->data), image->height * image->bytes_per_line / 4);
      break;
    case 24:
      VynSwapCARD24(reinterpret_cast<CARD8*>(image->data), image->bytes_per_line, image->height);
      break;
    case 16:
      VynSwapCARD16(reinterpret_cast<CARD16*>(image->data), image->height * image->bytes_per_line / 2);
      break;
    default:
      break;
  }
}

}  // namespace vyn
