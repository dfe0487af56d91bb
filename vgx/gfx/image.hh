// Sampled images: image, colorimage and imagemask.  The interpreter gives
// the image dictionary's numbers; the samples come in through Feed (or from
// a stream) in the order the program supplies them, rows padded to a
// byte; Paint maps them through the inverse of the image matrix and the CTM.
//
// A device pixel is painted when any part of it lies in the image's
// parallelogram (the painting rule of fills), and takes the sample under
// its centre (clamped to the image at the parallelogram's edges).  For
// imagemask the pixels so chosen are painted in the current colour where
// the sample says paint.
#ifndef VGX_GFX_IMAGE_HH
#define VGX_GFX_IMAGE_HH

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/canvas.hh"
#include "gfx/gstate.hh"
#include "stream/stream.hh"

namespace vgx::gfx {

struct ImageParams {
  int width = 0, height = 0;
  int bits = 8;                // 1, 2, 4, 8 or 12 per component
  int components = 1;          // of the colour space; 1 for imagemask
  std::vector<double> decode;  // 2 per component; empty: the default
  Matrix matrix;               // ImageMatrix: user space to image space
  // imagemask: paints where the decoded sample is 0, so the default Decode
  // [0 1] paints the 0 samples and [1 0] (the operand form's polarity
  // true) the 1 samples.
  bool mask = false;
  // colorimage with a data source per component: each component's samples
  // come separately (FeedPlane, ReadPlaneFrom).
  bool planar = false;
  // The colour space (image, colorimage); unused for masks.  Indexed spaces
  // default their Decode to [0 2^bits-1].
  std::shared_ptr<const ColorSpace> space;
  // Interpolate: anti-aliased, the samples are blended bilinearly between
  // their centres (image masks become coverage); otherwise, and for
  // Indexed spaces, each pixel takes the sample it falls in.
  bool interpolate = false;
};

// kRangeCheck for sizes or bit depths out of range, components that are not
// the colour space's or a Decode of the wrong length; kLimitCheck for an
// image too big to hold.
Result CheckImage(const ImageParams& p);

class Image {
 public:
  // p must pass CheckImage.  The constructor allocates the samples and
  // throws std::bad_alloc when it cannot; Create says kVMError instead.
  explicit Image(ImageParams p);
  // Checks p and makes the image: null with *result set on failure.
  static std::unique_ptr<Image> Create(ImageParams p, Result* result);

  // Bytes of the sample data; takes at most what the image still needs and
  // returns how many it took.
  size_t Feed(const uint8_t* data, size_t n) { return FeedPlane(0, data, n); }
  // The same for one component of a planar image.
  size_t FeedPlane(int component, const uint8_t* data, size_t n);
  // Reads from the stream until the image (or the component's plane) is
  // complete (Stream::kEOF), or says why the stream stopped giving bytes
  // (kEOF with Complete() false: the data ended early; kBlock, kCall,
  // kIOError).  Only the image's own bytes are taken from the stream.
  int ReadFrom(Stream& src) { return ReadPlaneFrom(0, src); }
  int ReadPlaneFrom(int component, Stream& src);
  bool Complete() const;
  // Rows received so far.
  int Rows() const;

  // Paints the rows received, clipped to the state's clip and the canvas.
  // kUndefinedResult for a singular CTM or image matrix.
  Result Paint(Canvas& canvas, const GState& gs) const;

  const ImageParams& params() const { return p_; }
  // The decoded component values of sample (x, y), in the colour space's
  // range (for tests and for patterns that sample images).
  void Sample(int x, int y, double* out) const;

 private:
  uint32_t Raw(int x, int y, int comp) const;

  ImageParams p_;
  int planes_;               // 1, or the components of a planar image
  size_t row_bytes_;         // of one row of one plane
  size_t plane_bytes_;
  std::vector<uint8_t> data_;  // the planes one after another
  std::vector<size_t> have_;   // bytes received per plane
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_IMAGE_HH
