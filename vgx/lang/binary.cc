// binary: the binary encoding — binary tokens (132 to 149) and binary
// object sequences (128 to 131).
//
// Every length and offset in the input is checked against the bytes of the
// token before it is followed, and a sequence decodes at most as many
// objects as its object area holds, so a sequence whose arrays point at
// each other (or at themselves) is a syntaxerror rather than a loop.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "lang/interp.hh"

namespace vgx {

namespace {

uint32_t U32(const uint8_t* p, bool le) {
  return le ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
            : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}
uint16_t U16(const uint8_t* p, bool le) {
  return static_cast<uint16_t>(le ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]));
}
float F32(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The size of one number of representation r (the byte of tokens 137 and
// 149), 0 when r is not a representation.
size_t NumSize(uint8_t r) {
  uint8_t k = r & 0x7f;
  if (k < 32) return 4;
  if (k < 48) return 2;
  if (k == 48 || k == 49) return 4;
  return 0;
}

// One number of representation r at p.
Obj Number(uint8_t r, const uint8_t* p) {
  bool le = r & 0x80;
  uint8_t k = r & 0x7f;
  if (k == 48 || k == 49) return MakeReal(F32(U32(p, le)));
  int scale = k < 32 ? k : k - 32;
  int32_t v = k < 32 ? static_cast<int32_t>(U32(p, le)) : static_cast<int16_t>(U16(p, le));
  if (scale == 0) return MakeInt(v);
  return MakeReal(static_cast<float>(v / static_cast<double>(1u << scale)));
}

bool HasUserName(uint32_t index, uint32_t* id) { return UserName(index, id); }

// Sequences.
struct SeqDecoder {
  Interp& in;
  const uint8_t* objs;  // the object area (after the header)
  size_t size;          // its bytes (through the end of the sequence)
  bool le;
  size_t budget;        // objects that may still be decoded

  // Decodes the object at b into *out (in place: no copy of a half-built
  // object goes through memory).
  void One(const uint8_t* b, std::vector<std::pair<Obj, uint32_t>>* arrays, Obj* out) {
    uint8_t type = b[0] & 0x7f;
    bool exec = b[0] & 0x80;
    uint16_t len = U16(b + 2, le);
    uint32_t val = U32(b + 4, le);
    // The common simple objects are written whole, in one go.
    if (type == 1 || (type == 2 && len == 0) || type == 4) {
      T t = type == 1 ? T::Integer : type == 2 ? T::Real : T::Boolean;
      if (type == 4) val = val != 0;
      uint64_t head = static_cast<uint64_t>(t) | static_cast<uint64_t>(exec ? kExec : 0) << 8;
      uint64_t words[2] = {head, val};
      static_assert(offsetof(Obj, v) == 8 && offsetof(Obj, attr) == 1);
      std::memcpy(out, words, sizeof words);
      return;
    }
    Obj o;
    switch (type) {
      case 0: o = MakeNull(); break;
      case 1: o = MakeInt(static_cast<int32_t>(val)); break;
      case 2:
        if (len == 0) o = MakeReal(F32(val));
        else if (len < 32) o = MakeReal(static_cast<float>(static_cast<int32_t>(val) / static_cast<double>(1u << len)));
        else Throw(kSyntaxError);
        break;
      case 3: case 6: {
        uint32_t id;
        // A length of 0xffff: a system name by index; 0: a user name by the
        // index VGXMapNames gave it; otherwise the name's text.
        if (len == 0xffff) {
          id = SystemName(val);
          if (id == UINT32_MAX) Throw(kUndefined);
        } else if (len == 0) {
          if (!HasUserName(val, &id)) Throw(kUndefined);
        } else {
          if (val > size || len > size - val) Throw(kSyntaxError);
          id = InternChecked(std::string_view(reinterpret_cast<const char*>(objs + val), len));
        }
        o = MakeName(id, exec);
        if (type == 6) {
          Obj v;
          if (!in.Load(o, &v)) {
            in.err_command = o;
            Throw(kUndefined);
          }
          *out = v;
          return;
        }
        *out = o;
        return;
      }
      case 4: o = MakeBool(val != 0); break;
      case 5:
        if (val > size || len > size - val) Throw(kSyntaxError);
        o = in.NewString(std::string_view(reinterpret_cast<const char*>(objs + val), len));
        break;
      case 9:
        if (val > size || static_cast<size_t>(len) * 8 > size - val) Throw(kSyntaxError);
        o = in.AllocVM().NewArray(len);
        arrays->emplace_back(o, val);
        break;
      case 10: o = MakeMark(); break;
      default: Throw(kSyntaxError);
    }
    o.setExec(exec);
    *out = o;
  }

  // Decodes the top-level array and everything under it, breadth first on
  // an explicit list (no recursion however deep the arrays nest).
  Obj Run(uint32_t count) {
    std::vector<std::pair<Obj, uint32_t>> arrays;
    if (static_cast<size_t>(count) * 8 > size) Throw(kSyntaxError);
    Obj top = in.AllocVM().NewArray(count);
    arrays.emplace_back(top, 0);
    for (size_t k = 0; k < arrays.size(); ++k) {
      Obj a = arrays[k].first;
      uint32_t off = arrays[k].second;
      if (a.len > budget) Throw(kSyntaxError);
      budget -= a.len;
      // The elements stay where they are while later arrays are made.
      Obj* dst = in.Elems(a);
      const uint8_t* src = objs + off;
      for (uint32_t j = 0; j < a.len; ++j, src += 8) {
        One(src, &arrays, &dst[j]);
        in.CheckStore(a, dst[j]);
      }
    }
    top.setExec(true);
    return top;
  }
};

}  // namespace

size_t BinaryTokenLength(const uint8_t* p, size_t n) {
  uint8_t t = p[0];
  size_t len;
  auto need = [&](size_t k) { return n >= k; };
  switch (t) {
    case 128: case 129: case 130: case 131: {
      bool le = t == 129 || t == 131;
      if (!need(2)) return 0;
      size_t hdr, count;
      if (p[1] != 0) {
        if (!need(4)) return 0;
        hdr = 4;
        count = p[1];
        len = U16(p + 2, le);
      } else {
        if (!need(8)) return 0;
        hdr = 8;
        count = U16(p + 2, le);
        len = U32(p + 4, le);
      }
      if (len < hdr || (len - hdr) / 8 < count) Throw(kSyntaxError);
      break;
    }
    case 132: case 133: case 138: case 139: case 140: len = 5; break;
    case 134: case 135: len = 3; break;
    case 136: case 141: case 145: case 146: case 147: case 148: len = 2; break;
    case 137: {
      if (!need(2)) return 0;
      size_t k = NumSize(p[1]);
      if (!k) Throw(kSyntaxError);
      len = 2 + k;
      break;
    }
    case 142:
      if (!need(2)) return 0;
      len = 2 + p[1];
      break;
    case 143: case 144:
      if (!need(3)) return 0;
      len = 3 + U16(p + 1, t == 144);
      break;
    case 149: {
      if (!need(4)) return 0;
      size_t k = NumSize(p[1]);
      if (!k) Throw(kSyntaxError);
      len = 4 + k * U16(p + 2, p[1] & 0x80);
      break;
    }
    default: Throw(kSyntaxError);  // 150 to 159 are reserved
  }
  return n >= len ? len : 0;
}

size_t BinarySkip(const uint8_t* p, size_t n) {
  size_t skip = 1;
  uint8_t t = p[0];
  if (t >= 128 && t <= 131 && n >= 2) {
    bool le = t == 129 || t == 131;
    size_t hdr = p[1] ? 4 : 8;
    skip = hdr;
    if (n >= hdr) {
      size_t len = p[1] ? U16(p + 2, le) : U32(p + 4, le);
      if (len > hdr) skip = len;
    }
  } else if (t == 137 || t == 149) {
    skip = 2;
  }
  return std::min(skip, n);
}

Obj DecodeBinary(Interp& in, const uint8_t* p, size_t len, bool* execute) {
  uint8_t t = p[0];
  *execute = false;
  switch (t) {
    case 128: case 129: case 130: case 131: {
      bool le = t == 129 || t == 131;
      size_t hdr = p[1] ? 4 : 8;
      uint32_t count = p[1] ? p[1] : U16(p + 2, le);
      SeqDecoder d{in, p + hdr, len - hdr, le, (len - hdr) / 8};
      *execute = true;
      return d.Run(count);
    }
    case 132: case 133: return MakeInt(static_cast<int32_t>(U32(p + 1, t == 133)));
    case 134: case 135: return MakeInt(static_cast<int16_t>(U16(p + 1, t == 135)));
    case 136: return MakeInt(static_cast<int8_t>(p[1]));
    case 137: return Number(p[1], p + 2);
    case 138: case 139: return MakeReal(F32(U32(p + 1, t == 139)));
    case 140: return MakeReal(F32(U32(p + 1, true)));  // native: little-endian IEEE here
    case 141:
      if (p[1] > 1) Throw(kSyntaxError);
      return MakeBool(p[1] != 0);
    case 142: return in.NewString(std::string_view(reinterpret_cast<const char*>(p + 2), p[1]));
    case 143: case 144:
      return in.NewString(std::string_view(reinterpret_cast<const char*>(p + 3), len - 3));
    case 145: case 146: {
      uint32_t id = SystemName(p[1]);
      if (id == UINT32_MAX) Throw(kUndefined);
      return MakeName(id, t == 146);
    }
    case 147: case 148: {
      uint32_t id;
      if (!HasUserName(p[1], &id)) Throw(kUndefined);
      return MakeName(id, t == 148);
    }
    case 149: {
      uint8_t r = p[1];
      size_t k = NumSize(r);
      uint32_t count = U16(p + 2, r & 0x80);
      Obj a = in.AllocVM().NewArray(count);
      Obj* d = in.Elems(a);
      for (uint32_t j = 0; j < count; ++j) d[j] = Number(r, p + 4 + k * j);
      return a;
    }
  }
  Throw(kSyntaxError);
}

}  // namespace vgx
