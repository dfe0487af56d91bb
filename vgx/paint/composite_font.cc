// composite_font: composite fonts.  A FontType 0 dictionary maps the bytes
// of a string to (font number, code) pairs by its FMapType; the font
// number picks an entry of its Encoding, which indexes FDepVector.  A
// descendant may itself be composite, down to a fixed depth (which also
// stops a font that contains itself).
#include "paint/composite_font.hh"

#include <map>

#include "paint/bridge.hh"

namespace vgx {

namespace {

constexpr int kMaxDepth = 5;

int IntIn(Interp& in, const Obj& font, std::string_view key, int fallback) {
  Obj v = DictValue(in, font, key);
  if (v.type == T::Null) return fallback;
  if (v.type != T::Integer || v.v.i < 0 || v.v.i > 255) Throw(kInvalidFont);
  return v.v.i;
}

int MapType(Interp& in, const Obj& font) {
  Obj t = DictValue(in, font, "FMapType");
  if (t.type != T::Integer || t.v.i < 2 || t.v.i > 8) Throw(kInvalidFont);
  return t.v.i;
}

bool IsComposite(Interp& in, const Obj& font) {
  Obj t = DictValue(in, font, "FontType");
  return t.type == T::Integer && t.v.i == 0;
}

class Decoder {
 public:
  Decoder(Interp& in, const uint8_t* s, size_t n, std::vector<Type0Leaf>* leaves, std::vector<Type0Char>* chars)
      : in_(in), s_(s), n_(n), leaves_(leaves), chars_(chars) {}

  bool More() const { return pending_ >= 0 || i_ < n_; }

  // Decodes one character (or, for a string ending in a font change, none).
  void One(const Obj& font, const gfx::Matrix& above, int depth) {
    if (depth > kMaxDepth) Throw(kInvalidFont);
    gfx::Matrix m = gfx::Concat(MatrixOf(in_, DictValue(in_, font, "FontMatrix")), above);
    const int type = MapType(in_, font);
    switch (type) {
      case 2: {
        long fn = Next();
        Descend(font, fn, m, depth, -1);
        return;
      }
      case 4: {
        int b = Next();
        Descend(font, b >> 7, m, depth, b & 127);
        return;
      }
      case 5: {
        int b1 = Next(), b2 = Next();
        Descend(font, (b1 << 1) | (b2 >> 7), m, depth, b2 & 127);
        return;
      }
      case 6: {
        Obj sv = DictValue(in_, font, "SubsVector");
        if (sv.type != T::String || sv.len < 1) Throw(kInvalidFont);
        const uint8_t* v = in_.Bytes(sv);
        const int width = v[0] + 1;
        if (width > 4 || (sv.len - 1) % width) Throw(kInvalidFont);
        uint64_t code = 0;
        for (int k = 0; k < width; ++k) code = code << 8 | static_cast<uint64_t>(Next());
        // Ranges follow one another; a code past them all is in the last,
        // implied range.
        long fn = 0;
        for (uint32_t p = 1; p + width <= sv.len; p += width, ++fn) {
          uint64_t size = 0;
          for (int k = 0; k < width; ++k) size = size << 8 | v[p + k];
          if (size == 0) size = uint64_t{1} << (8 * width);
          if (code < size) break;
          code -= size;
        }
        if (code > 255) Throw(kRangeCheck);
        Descend(font, fn, m, depth, static_cast<int>(code));
        return;
      }
      default: {  // 3 and 7 (escape), 8 (shift): modal
        const int esc = IntIn(in_, font, "EscChar", 255);
        const int shift_in = IntIn(in_, font, "ShiftIn", 15), shift_out = IntIn(in_, font, "ShiftOut", 14);
        long& sel = selected_[&in_.DictB(font)];
        while (More()) {
          int b = Next();
          if (type == 8 && (b == shift_in || b == shift_out)) {
            sel = b == shift_in ? 0 : 1;
            continue;
          }
          if (type != 8 && b == esc) {
            int f = Next();
            sel = type == 7 && f == esc ? 256 + Next() : f;
            continue;
          }
          Descend(font, sel, m, depth, b);
          return;
        }
        return;
      }
    }
  }

 private:
  int Next() {
    if (pending_ >= 0) {
      int b = pending_;
      pending_ = -1;
      return b;
    }
    if (i_ >= n_) Throw(kRangeCheck);
    return s_[i_++];
  }

  // The descendant for font number `fn`, given the code (or -1: the next
  // byte) that it decodes.
  void Descend(const Obj& font, long fn, const gfx::Matrix& m, int depth, int code) {
    Obj enc = DictValue(in_, font, "Encoding");
    Obj dep = DictValue(in_, font, "FDepVector");
    if (fn < 0 || static_cast<uint64_t>(fn) >= enc.len) Throw(kRangeCheck);
    Obj idx = in_.Elems(enc)[fn];
    if (idx.type != T::Integer || idx.v.i < 0 || static_cast<uint32_t>(idx.v.i) >= dep.len) Throw(kRangeCheck);
    Obj child = in_.Elems(dep)[idx.v.i];
    if (IsComposite(in_, child)) {
      if (code >= 0) pending_ = code;
      One(child, m, depth + 1);
      return;
    }
    if (code < 0) code = Next();
    uint32_t leaf = 0;
    while (leaf < leaves_->size() &&
           !(&in_.DictB((*leaves_)[leaf].font) == &in_.DictB(child) && (*leaves_)[leaf].m == m))
      ++leaf;
    if (leaf == leaves_->size()) leaves_->push_back({child, m});
    chars_->push_back({leaf, code});
  }

  Interp& in_;
  const uint8_t* s_;
  size_t n_, i_ = 0;
  int pending_ = -1;
  std::map<const DictBody*, long> selected_;  // the font number each modal font has switched to
  std::vector<Type0Leaf>* leaves_;
  std::vector<Type0Char>* chars_;
};

}  // namespace

void CheckType0Font(Interp& in, const Obj& font) {
  const int type = MapType(in, font);
  Obj dep = DictValue(in, font, "FDepVector");
  Obj enc = DictValue(in, font, "Encoding");
  if (!(M(dep.type) & kArr) || dep.len == 0 || !(M(enc.type) & kArr)) Throw(kInvalidFont);
  for (uint32_t k = 0; k < dep.len; ++k) {
    Obj f = in.Elems(dep)[k];
    if (f.type != T::Dict || DictValue(in, f, "FID").type != T::FontID) Throw(kInvalidFont);
  }
  for (uint32_t k = 0; k < enc.len; ++k)
    if (in.Elems(enc)[k].type != T::Integer) Throw(kInvalidFont);
  if (type == 6) {
    Obj sv = DictValue(in, font, "SubsVector");
    if (sv.type != T::String || sv.len < 1 || in.Bytes(sv)[0] > 3 || (sv.len - 1) % (in.Bytes(sv)[0] + 1))
      Throw(kInvalidFont);
  }
  IntIn(in, font, "EscChar", 255);
  IntIn(in, font, "ShiftIn", 15);
  IntIn(in, font, "ShiftOut", 14);
}

void DecodeType0(Interp& in, const Obj& root, const uint8_t* s, size_t n, std::vector<Type0Leaf>* leaves,
                 std::vector<Type0Char>* chars) {
  Decoder d(in, s, n, leaves, chars);
  // Each leaf gets the product of the composite matrices above it, the
  // root's included.
  const gfx::Matrix above{};
  while (d.More()) d.One(root, above, 0);
}

}  // namespace vgx
