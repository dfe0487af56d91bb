// image_ops: sampled images (image, imagemask, colorimage) in the operand
// and dictionary forms, with data from strings, procedures and files
// (filters included).
//
// The samples are gathered whole, then painted by the imaging core: an
// image appears at once when its data are complete, and data that end
// early paint the rows they gave.
#include <algorithm>
#include <cstring>

#include "paint/bridge.hh"
#include "stream/stream.hh"

namespace vgx {

namespace {

// One data source of an image: a string read again and again, a procedure
// called for each string, or a file read to its end.
class DataSource {
 public:
  DataSource(Interp& in, const Obj& src) : in_(in), src_(src) {
    if (src.type == T::File) {
      stream_ = in.FileB(src).s;
    } else if (src.type == T::String) {
      in.CheckRead(src);
    } else if ((M(src.type) & kProc) && src.exec()) {
    } else {
      Throw(kTypeCheck);
    }
  }
  // After the image: filters of the source that have given all their data
  // look at their input once more, so that an end-of-data mark written
  // after the data (the "~>" of base-85 text) is read and not left to the
  // interpreter.
  void Finish() {
    if (!stream_ || !stream_->source() || stream_->closed || stream_->avail() != 0) return;
    int st = stream_->Fill();
    if (st == Stream::kBlock) throw Block{};  // whether the data end is not known yet
    if (st != Stream::kEOF) return;
    // The data have ended: the filters below may still hold the rest of
    // theirs, up to their mark.  Bounded by what is written already.
    // The mark may not be written yet: the operator waits for it.
    for (std::shared_ptr<Stream> s = stream_->source(); s && s->source(); s = s->source()) {
      while (!s->closed) {
        s->Skip(s->avail());
        int st = s->Fill();
        if (st == Stream::kData) continue;
        if (st == Stream::kBlock) throw Block{};
        if (st == Stream::kCall) {
          in_.RunNested(MakeNull(), s->shared_from_this(), true);
          continue;
        }
        break;
      }
    }
  }
  // Appends up to `want` bytes to *out; false at the end of the data.
  bool Next(size_t want, std::string* out) {
    if (ended_) return false;
    if (stream_) return FromFile(want, out);
    Obj s = src_;
    if (src_.type != T::String) {
      size_t depth = in_.n();
      in_.RunNested(src_, nullptr, true);
      if (in_.n() != depth + 1 || in_.top().type != T::String) {
        if (in_.n() > depth) in_.Drop(in_.n() - depth);
        Throw(kTypeCheck);
      }
      s = in_.Pop();
    }
    if (s.len == 0) {
      ended_ = true;
      return false;
    }
    out->append(reinterpret_cast<const char*>(in_.Bytes(s)), std::min<size_t>(s.len, want));
    return true;
  }

 private:
  bool FromFile(size_t want, std::string* out) {
    Stream& s = *stream_;
    while (true) {
      int st = s.closed ? Stream::kEOF : s.Fill();
      if (st == Stream::kData) {
        size_t n = std::min(s.avail(), want);
        out->append(reinterpret_cast<const char*>(s.data()), n);
        s.Skip(n);
        return true;
      }
      if (st == Stream::kCall) {
        in_.RunNested(MakeNull(), s.shared_from_this(), true);
        continue;
      }
      if (st == Stream::kBlock) throw Block{};
      if (st == Stream::kIOError) Throw(kIOError);
      ended_ = true;
      return false;
    }
  }

  Interp& in_;
  Obj src_;
  std::shared_ptr<Stream> stream_;
  bool ended_ = false;
};

// An image waiting for input: its samples so far, and its operands.  With
// a source per component, also what each plane has, and whose turn it is.
struct PendingImage {
  std::vector<Obj> sources;
  int width, height, bits, components;
  std::unique_ptr<gfx::Image> img;
  std::vector<size_t> have;
  size_t turn = 0;
  bool Same(const gfx::ImageParams& p, const std::vector<Obj>& s) const {
    if (p.width != width || p.height != height || p.bits != bits || p.components != components ||
        s.size() != sources.size())
      return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i].type != sources[i].type || s[i].v.c.ref != sources[i].v.c.ref ||
          s[i].v.c.off != sources[i].v.c.off || s[i].len != sources[i].len)
        return false;
    return true;
  }
};

// A source per component: the sources are called round-robin, each once a
// pass and in order (a procedure gives its string, a string itself, a file
// up to a row), until the planes are whole or a source ends (the rows all
// planes have are painted).  A source that waits for input keeps the
// planes and the turn, so the sources before it are not called again.
void ReadPlanes(Interp& in, PendingImage& pend, const gfx::ImageParams& p) {
  const size_t n = pend.sources.size();
  const size_t row = (static_cast<size_t>(p.width) * static_cast<size_t>(p.bits) + 7) / 8;
  const size_t plane = row * static_cast<size_t>(p.height);
  pend.have.resize(n, 0);
  std::string chunk;
  while (!pend.img->Complete()) {
    for (; pend.turn < n; ++pend.turn) {
      const size_t k = pend.turn;
      if (pend.have[k] >= plane) continue;
      DataSource src(in, pend.sources[k]);
      chunk.clear();
      if (!src.Next(pend.sources[k].type == T::File ? std::min(row, plane - pend.have[k]) : plane - pend.have[k],
                    &chunk))
        return;
      pend.have[k] += pend.img->FeedPlane(static_cast<int>(k), reinterpret_cast<const uint8_t*>(chunk.data()),
                                          chunk.size());
    }
    pend.turn = 0;
  }
  for (const Obj& o : pend.sources) DataSource(in, o).Finish();
}

// Gathers the samples and paints them.  Input that has not been written
// yet suspends the operator with the samples kept.
void RunImage(Interp& in, const gfx::ImageParams& params, const std::vector<Obj>& sources) {
  gfx::ImageParams p = params;
  p.planar = sources.size() > 1;
  Check(gfx::CheckImage(p));
  GfxContext& cx = GfxOf(in);
  std::shared_ptr<PendingImage> pend = std::static_pointer_cast<PendingImage>(cx.pending_image);
  cx.pending_image.reset();
  if (!pend || !pend->Same(p, sources)) {
    pend = std::make_shared<PendingImage>();
    pend->sources = sources;
    pend->width = p.width;
    pend->height = p.height;
    pend->bits = p.bits;
    pend->components = p.components;
    pend->img = std::make_unique<gfx::Image>(p);
  }
  gfx::Image& img = *pend->img;
  try {
    if (sources.size() <= 1) {
      DataSource src(in, sources.at(0));
      std::string chunk;
      while (!img.Complete()) {
        chunk.clear();
        if (!src.Next(65536, &chunk)) break;
        img.Feed(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
      }
      src.Finish();
    } else {
      ReadPlanes(in, *pend, p);
    }
  } catch (const Block&) {
    cx.pending_image = pend;
    throw;
  }
  Check(img.Paint(CanvasOf(in), G(in)));
}

int IntIn(Interp& in, const Obj& o) {
  if (o.type == T::Real) return RealToInt(o.v.r);
  return in.Int(o);
}

// The dictionary form: ImageType 1 with Width, Height, ImageMatrix,
// DataSource, BitsPerComponent, Decode, MultipleDataSources and
// Interpolate.
void DictImage(Interp& in, const Obj& d, bool mask) {
  in.CheckRead(d);
  Obj type = DictValue(in, d, "ImageType");
  if (type.type != T::Integer) Throw(kTypeCheck);
  if (type.v.i != 1) Throw(kRangeCheck);
  gfx::ImageParams p;
  p.width = IntIn(in, DictValue(in, d, "Width"));
  p.height = IntIn(in, DictValue(in, d, "Height"));
  p.matrix = MatrixOf(in, DictValue(in, d, "ImageMatrix"));
  p.mask = mask;
  p.bits = mask ? 1 : IntIn(in, DictValue(in, d, "BitsPerComponent"));
  if (!mask) {
    p.space = G(in).space;
    if (p.space->family == gfx::SpaceFamily::kPattern) Throw(kUndefined);
    p.components = p.space->Components();
  }
  Obj dec = DictValue(in, d, "Decode");
  if (M(dec.type) & kArr) {
    for (uint32_t i = 0; i < dec.len; ++i) p.decode.push_back(Real(in, in.Elems(dec)[i]));
  } else {
    Throw(kTypeCheck);
  }
  Obj interpolate = DictValue(in, d, "Interpolate");
  if (interpolate.type == T::Boolean) p.interpolate = interpolate.v.i != 0;
  else if (interpolate.type != T::Null) Throw(kTypeCheck);
  Obj multi = DictValue(in, d, "MultipleDataSources");
  Obj src = DictValue(in, d, "DataSource");
  std::vector<Obj> sources;
  if (multi.type == T::Boolean && multi.v.i) {
    in.Check(src, kArr);
    if (static_cast<int>(src.len) != p.components) Throw(kRangeCheck);
    sources.assign(in.Elems(src), in.Elems(src) + src.len);
  } else {
    sources.push_back(src);
  }
  RunImage(in, p, sources);
}

// width height bits matrix source: the operand form's common part.
gfx::ImageParams OperandImage(Interp& in, size_t at) {
  gfx::ImageParams p;
  p.width = in.Int(in.top(at + 3));
  p.height = in.Int(in.top(at + 2));
  p.matrix = MatrixOf(in, in.top(at));
  return p;
}

void OpImage(Interp& in) {
  if (in.top().type == T::Dict) {
    DictImage(in, in.top(), false);
    in.Drop(1);
    return;
  }
  in.Need(5);
  gfx::ImageParams p = OperandImage(in, 1);
  p.bits = in.Int(in.top(2));
  p.space = gfx::ColorSpace::Device(gfx::SpaceFamily::kGray);
  RunImage(in, p, {in.top()});
  in.Drop(5);
}

void OpImageMask(Interp& in) {
  if (in.top().type == T::Dict) {
    DictImage(in, in.top(), true);
    in.Drop(1);
    return;
  }
  in.Need(5);
  gfx::ImageParams p = OperandImage(in, 1);
  p.bits = 1;
  p.mask = true;
  if (in.Boolean(in.top(2))) p.decode = {1, 0};
  RunImage(in, p, {in.top()});
  in.Drop(5);
}

void OpColorImage(Interp& in) {
  int ncomp = in.Int(in.top());
  bool multi = in.Boolean(in.top(1));
  if (ncomp != 1 && ncomp != 3 && ncomp != 4) Throw(kRangeCheck);
  size_t nsrc = multi ? static_cast<size_t>(ncomp) : 1;
  in.Need(nsrc + 6);
  gfx::ImageParams p = OperandImage(in, nsrc + 2);
  p.bits = in.Int(in.top(nsrc + 3));
  p.space = gfx::ColorSpace::Device(ncomp == 1   ? gfx::SpaceFamily::kGray
                                    : ncomp == 3 ? gfx::SpaceFamily::kRGB
                                                 : gfx::SpaceFamily::kCMYK);
  p.components = ncomp;
  std::vector<Obj> sources;
  for (size_t i = nsrc; i >= 1; --i) sources.push_back(in.top(i + 1));
  RunImage(in, p, sources);
  in.Drop(nsrc + 6);
}

constexpr OpDef kImage[] = {
  {"image", OpImage, 1}, {"imagemask", OpImageMask, 1}, {"colorimage", OpColorImage, 7},
};

}  // namespace

extern const OpGroup kImageOps = Group(kImage);

}  // namespace vgx
