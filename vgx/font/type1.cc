// type1: eexec and charstring decryption, and the charstring interpreter.
#include "font/type1.hh"

#include <cmath>

#include "font/tables.hh"

namespace vgx::font {

namespace {

constexpr std::uint16_t kC1 = 52845;
constexpr std::uint16_t kC2 = 22719;

// Limits of the format: the operand stack holds 24 numbers and subroutine
// calls nest 10 deep.  Nesting alone does not bound the work (ten levels of
// subroutines that each call the next many times), so a glyph, with its
// seac components, also runs at most kGlyphSteps numbers and operators; real
// glyphs run a few hundred.
constexpr int kStackMax = 24;
constexpr int kCallDepthMax = 10;
constexpr long kGlyphSteps = kType1GlyphSteps;
constexpr int kFlexPoints = 7;

// A charstring read a byte at a time, decrypted as it goes.
struct Type1Reader {
  const std::uint8_t* p;
  const std::uint8_t* end;
  std::uint16_t r;
  bool encrypted;

  Type1Reader(ByteView cs, int len_iv) : p(cs.data), end(cs.data + cs.size), r(kCharstringKey), encrypted(len_iv >= 0) {
    for (int i = 0; i < len_iv && p < end; i++) Next();
  }
  bool AtEnd() const { return p >= end; }
  std::uint8_t Next() {
    std::uint8_t c = *p++;
    if (!encrypted) return c;
    std::uint8_t plain = c ^ (r >> 8);
    r = static_cast<std::uint16_t>((c + r) * kC1 + kC2);
    return plain;
  }
};

class Type1Interp {
 public:
  Type1Interp(Type1Glyphs& font, const Matrix& m, PathSink* sink) : font_(font), m_(m), sink_(sink) {}

  Type1Status RunGlyph(ByteView cs, Point origin, bool allow_seac) {
    origin_ = origin;
    allow_seac_ = allow_seac;
    sp_ = 0;
    results_ = 0;
    x_ = y_ = 0;
    open_ = false;
    need_move_ = true;
    flexing_ = false;
    done_ = false;
    Type1Status st = Run(cs, 0);
    if (st != Type1Status::kOk) return st;
    if (!done_) return Type1Status::kInvalid;  // ran off the end without endchar
    return Type1Status::kOk;
  }

  Type1Metrics metrics;

 private:
  enum : int {
    kHstem = 1, kVstem = 3, kVmoveto = 4, kRlineto = 5, kHlineto = 6, kVlineto = 7,
    kRrcurveto = 8, kClosepath = 9, kCallsubr = 10, kReturn = 11, kEscape = 12,
    kHsbw = 13, kEndchar = 14, kRmoveto = 21, kHmoveto = 22, kVhcurveto = 30, kHvcurveto = 31,
  };
  enum : int {
    kDotsection = 0, kVstem3 = 1, kHstem3 = 2, kSeac = 6, kSbw = 7, kDiv = 12,
    kCallothersubr = 16, kPop = 17, kSetcurrentpoint = 33,
  };

  Type1Status Run(ByteView cs, int depth) {
    if (depth > kCallDepthMax) return Type1Status::kInvalid;
    Type1Reader in(cs, font_.LenIV());
    while (!in.AtEnd()) {
      if (++steps_ > kGlyphSteps) return Type1Status::kLimit;
      int v = in.Next();
      if (v >= 32) {
        double n;
        if (v <= 246) {
          n = v - 139;
        } else if (v <= 254) {
          if (in.AtEnd()) return Type1Status::kInvalid;
          int w = in.Next();
          n = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
        } else {
          std::uint32_t u = 0;
          for (int i = 0; i < 4; i++) {
            if (in.AtEnd()) return Type1Status::kInvalid;
            u = u << 8 | in.Next();
          }
          n = static_cast<std::int32_t>(u);
        }
        if (!Push(n)) return Type1Status::kInvalid;
        continue;
      }
      if (v == kEscape) {
        if (in.AtEnd()) return Type1Status::kInvalid;
        v = 32 + in.Next();  // escaped operators numbered from 32 here
      }
      bool returned = false;
      Type1Status st = Operator(v, depth, &returned);
      if (st != Type1Status::kOk) return st;
      if (returned || done_) return Type1Status::kOk;
    }
    // A subroutine may end without return; the glyph itself must reach endchar.
    return depth > 0 ? Type1Status::kOk : Type1Status::kInvalid;
  }

  Type1Status Operator(int op, int depth, bool* returned) {
    double* a = stack_;
    switch (op) {
      case kHstem:
      case kVstem:
        if (sp_ < 2) return Type1Status::kInvalid;
        break;
      case 32 + kVstem3:
      case 32 + kHstem3:
        if (sp_ < 6) return Type1Status::kInvalid;
        break;
      case 32 + kDotsection:
        break;
      case kHsbw:
        if (sp_ < 2) return Type1Status::kInvalid;
        SetWidth(a[0], 0, a[1], 0);
        break;
      case 32 + kSbw:
        if (sp_ < 4) return Type1Status::kInvalid;
        SetWidth(a[0], a[1], a[2], a[3]);
        break;
      case kRmoveto:
        if (sp_ < 2) return Type1Status::kInvalid;
        if (!MoveBy(a[sp_ - 2], a[sp_ - 1])) return Type1Status::kInvalid;
        break;
      case kHmoveto:
        if (sp_ < 1) return Type1Status::kInvalid;
        if (!MoveBy(a[sp_ - 1], 0)) return Type1Status::kInvalid;
        break;
      case kVmoveto:
        if (sp_ < 1) return Type1Status::kInvalid;
        if (!MoveBy(0, a[sp_ - 1])) return Type1Status::kInvalid;
        break;
      case kRlineto:
        if (sp_ < 2) return Type1Status::kInvalid;
        LineBy(a[sp_ - 2], a[sp_ - 1]);
        break;
      case kHlineto:
        if (sp_ < 1) return Type1Status::kInvalid;
        LineBy(a[sp_ - 1], 0);
        break;
      case kVlineto:
        if (sp_ < 1) return Type1Status::kInvalid;
        LineBy(0, a[sp_ - 1]);
        break;
      case kRrcurveto:
        if (sp_ < 6) return Type1Status::kInvalid;
        a += sp_ - 6;
        CurveBy(a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      case kVhcurveto:
        if (sp_ < 4) return Type1Status::kInvalid;
        a += sp_ - 4;
        CurveBy(0, a[0], a[1], a[2], a[3], 0);
        break;
      case kHvcurveto:
        if (sp_ < 4) return Type1Status::kInvalid;
        a += sp_ - 4;
        CurveBy(a[0], 0, a[1], a[2], 0, a[3]);
        break;
      case kClosepath:
        Close();
        break;
      case kEndchar:
        Close();
        done_ = true;
        break;
      case kCallsubr: {
        if (sp_ < 1) return Type1Status::kInvalid;
        double n = stack_[--sp_];
        ByteView subr;
        if (n != std::floor(n) || n < 0 || n > 65535 || !font_.Subr(static_cast<int>(n), &subr))
          return Type1Status::kUndefined;
        return Run(subr, depth + 1);  // the operand stack carries over both ways
      }
      case kReturn:
        if (depth == 0) return Type1Status::kInvalid;
        *returned = true;
        return Type1Status::kOk;
      case 32 + kDiv:
        if (sp_ < 2 || stack_[sp_ - 1] == 0) return Type1Status::kInvalid;
        stack_[sp_ - 2] /= stack_[sp_ - 1];
        sp_--;
        return Type1Status::kOk;
      case 32 + kCallothersubr:
        return CallOtherSubr();
      case 32 + kPop:
        if (results_ == 0) return Type1Status::kInvalid;
        if (!Push(result_[result_next_++])) return Type1Status::kInvalid;
        results_--;
        return Type1Status::kOk;
      case 32 + kSetcurrentpoint:
        if (sp_ < 2) return Type1Status::kInvalid;
        x_ = a[sp_ - 2];
        y_ = a[sp_ - 1];
        break;
      case 32 + kSeac:
        if (sp_ < 5) return Type1Status::kInvalid;
        return Seac(a[sp_ - 5], a[sp_ - 4], a[sp_ - 3], a[sp_ - 2], a[sp_ - 1]);
      default:
        return Type1Status::kInvalid;
    }
    sp_ = 0;  // every path and hint operator clears the stack
    return Type1Status::kOk;
  }

  bool Push(double n) {
    if (sp_ >= kStackMax) return false;
    stack_[sp_++] = n;
    return true;
  }

  void SetWidth(double sbx, double sby, double wx, double wy) {
    metrics.side_bearing = {sbx, sby};
    metrics.width = {wx, wy};
    x_ = sbx;
    y_ = sby;
  }

  void Emit(int op, const double* xy) {
    if (!sink_) return;
    Point p[3];
    int n = op == 2 ? 3 : 1;
    for (int i = 0; i < n; i++) p[i] = m_.Apply(xy[2 * i] + origin_.x, xy[2 * i + 1] + origin_.y);
    if (op == 0)
      sink_->MoveTo(p[0]);
    else if (op == 1)
      sink_->LineTo(p[0]);
    else
      sink_->CurveTo(p[0], p[1], p[2]);
  }

  // A segment starts the subpath when a moveto (or the side bearing) left
  // the current point without one.
  void StartSegment() {
    if (!need_move_) return;
    double xy[2] = {x_, y_};
    Emit(0, xy);
    need_move_ = false;
    open_ = true;
  }

  bool MoveBy(double dx, double dy) {
    x_ += dx;
    y_ += dy;
    if (flexing_) {
      // Inside flex the movetos only collect the curve points.
      if (nflex_ >= kFlexPoints) return false;
      flex_[nflex_++] = {x_, y_};
      return true;
    }
    Close();
    need_move_ = true;
    return true;
  }

  void LineBy(double dx, double dy) {
    StartSegment();
    x_ += dx;
    y_ += dy;
    double xy[2] = {x_, y_};
    Emit(1, xy);
  }

  void CurveBy(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    StartSegment();
    double xy[6];
    xy[0] = x_ + dx1;
    xy[1] = y_ + dy1;
    xy[2] = xy[0] + dx2;
    xy[3] = xy[1] + dy2;
    xy[4] = xy[2] + dx3;
    xy[5] = xy[3] + dy3;
    x_ = xy[4];
    y_ = xy[5];
    Emit(2, xy);
  }

  void Close() {
    if (open_ && sink_) sink_->ClosePath();
    open_ = false;
    need_move_ = true;
  }

  void SetResults(const double* v, int n) {
    for (int i = 0; i < n; i++) result_[i] = v[i];
    results_ = n;
    result_next_ = 0;
  }

  // arg1 ... argn n othersubr# callothersubr
  Type1Status CallOtherSubr() {
    if (sp_ < 2) return Type1Status::kInvalid;
    double which = stack_[sp_ - 1], count = stack_[sp_ - 2];
    if (count < 0 || count > sp_ - 2 || count != std::floor(count)) return Type1Status::kInvalid;
    int n = static_cast<int>(count);
    sp_ -= 2 + n;
    const double* args = stack_ + sp_;
    if (which == 1 && n == 0) {  // flex begins
      flexing_ = true;
      nflex_ = 0;
      SetResults(nullptr, 0);
    } else if (which == 2 && n == 0) {  // a flex point was added by the rmoveto before
      if (!flexing_) return Type1Status::kInvalid;
      SetResults(nullptr, 0);
    } else if (which == 0 && n == 3) {  // flex ends: the two curves
      if (!flexing_ || nflex_ != kFlexPoints) return Type1Status::kInvalid;
      flexing_ = false;
      // The first collected point is the joint's reference point; it
      // shapes a hinted rendering only.
      for (int k = 1; k < kFlexPoints; k += 3) {
        StartSegment();
        double xy[6] = {flex_[k].x, flex_[k].y, flex_[k + 1].x, flex_[k + 1].y, flex_[k + 2].x, flex_[k + 2].y};
        Emit(2, xy);
      }
      x_ = flex_[kFlexPoints - 1].x;
      y_ = flex_[kFlexPoints - 1].y;
      double end[2] = {x_, y_};
      SetResults(end, 2);
    } else if (which == 3 && n == 1) {
      // Hint replacement: without it the font's subroutine 3 is called.
      double three = 3;
      SetResults(&three, 1);
    } else {
      // Anything else (counter control, multiple master blends) is passed
      // over: its operands come back unchanged through pop.
      SetResults(args, n);
    }
    return Type1Status::kOk;
  }

  Type1Status Seac(double asb, double adx, double ady, double bchar, double achar) {
    if (!allow_seac_) return Type1Status::kInvalid;  // components may not nest
    if (bchar < 0 || bchar > 255 || achar < 0 || achar > 255) return Type1Status::kInvalid;
    const char* bname = StandardEncoding()[static_cast<int>(bchar)];
    const char* aname = StandardEncoding()[static_cast<int>(achar)];
    ByteView base, accent;
    if (!font_.Charstring(bname, &base) || !font_.Charstring(aname, &accent)) return Type1Status::kUndefined;
    Type1Metrics own = metrics;
    Point origin = origin_;
    Type1Status st = RunGlyph(base, origin, false);
    if (st != Type1Status::kOk) return st;
    // The accent's origin sits (adx - asb) right of the composite's side
    // bearing point, so that its own side bearing lands at adx.
    st = RunGlyph(accent, {origin.x + own.side_bearing.x + adx - asb, origin.y + ady}, false);
    if (st != Type1Status::kOk) return st;
    metrics = own;
    done_ = true;
    return Type1Status::kOk;
  }

  Type1Glyphs& font_;
  Matrix m_;
  PathSink* sink_;

  double stack_[kStackMax];
  int sp_ = 0;
  double result_[kStackMax];  // what callothersubr left for pop, read front first
  int results_ = 0, result_next_ = 0;
  long steps_ = 0;  // numbers and operators run for the glyph

  Point origin_;
  double x_ = 0, y_ = 0;
  bool open_ = false, need_move_ = true, done_ = false, allow_seac_ = true;
  bool flexing_ = false;
  Point flex_[kFlexPoints];
  int nflex_ = 0;
};

}  // namespace

namespace {

// Both directions run the same key schedule, which always advances by the
// cipher byte.
template <bool kEncrypt>
bool type1_crypt(ByteView in, std::uint16_t key, Bytes* out) {
  std::size_t at = out->size();
  if (!out->Resize(at + in.size)) return false;
  std::uint8_t* o = out->data() + at;
  std::uint16_t r = key;
  for (std::size_t i = 0; i < in.size; i++) {
    std::uint8_t x = in.data[i] ^ (r >> 8);
    std::uint8_t cipher = kEncrypt ? x : in.data[i];
    o[i] = x;
    r = static_cast<std::uint16_t>((cipher + r) * kC1 + kC2);
  }
  return true;
}

}  // namespace

bool Type1Decrypt(ByteView cipher, std::uint16_t key, Bytes* out) { return type1_crypt<false>(cipher, key, out); }

bool Type1Encrypt(ByteView plain, std::uint16_t key, Bytes* out) { return type1_crypt<true>(plain, key, out); }

bool EexecDecoder::Feed(ByteView in, Bytes* out) {
  const std::size_t at = out->size();
  if (!out->Resize(at + in.size)) return false;
  const std::size_t made = cipher_.Feed(in.data, in.size, out->data() + at);
  out->Truncate(at + made);
  return true;
}

bool EexecDecrypt(ByteView input, Bytes* out) {
  EexecDecoder d;
  std::size_t mark = out->size();
  if (!d.Feed(input, out)) return false;
  if (!d.started()) {
    out->Truncate(mark);
    return false;
  }
  return true;
}

bool CharstringDecrypt(ByteView charstring, int len_iv, Bytes* out) {
  if (len_iv < 0) return out->Append(charstring.data, charstring.size);
  if (charstring.size < static_cast<std::size_t>(len_iv)) return false;
  Bytes plain;
  if (!Type1Decrypt(charstring, kCharstringKey, &plain)) return false;
  return out->Append(plain.data() + len_iv, plain.size() - len_iv);
}

Type1Status RunCharstring(Type1Glyphs& font, ByteView charstring, const Matrix& m, PathSink* sink,
                          Type1Metrics* metrics) {
  Type1Interp interp(font, m, sink);
  Type1Status st = interp.RunGlyph(charstring, {0, 0}, true);
  if (st == Type1Status::kOk && metrics) *metrics = interp.metrics;
  return st;
}

}  // namespace vgx::font
