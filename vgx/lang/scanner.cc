// scanner: the text syntax (numbers, names, strings, hex and base-85
// strings, procedures) and the dispatch to the binary encoding.
#include "lang/scanner.hh"

#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "stream/filter.hh"
#include "lang/interp.hh"

namespace vgx {

namespace {

enum Lex { kLexOk, kLexMore, kLexBad };

// Finds the end of the string literal whose '(' is at p[i]; *end is just
// past its ')'.
Lex StringEnd(const uint8_t* p, size_t n, size_t i, size_t* end) {
  int depth = 0;
  for (; i < n; ++i) {
    uint8_t c = p[i];
    if (c == '\\') { ++i; continue; }
    if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) { *end = i + 1; return kLexOk; }
  }
  return kLexMore;
}

// What the scan of a token was in the middle of when the bytes ran out.
enum Mode : uint8_t { kAtElement, kInString, kInHex, kInA85, kInComment, kInName };

// The end of one token starting at p[start] (not white space, not a
// comment): *end is past the token and, for a name or number, the one end
// of line or white-space byte that ends it (CR LF counts as one).
// Procedures are one token.  kLexBad: a malformed token, *end past the byte
// where that showed.  kLexMore: *place says where the scan stopped, and a
// later call over the same bytes and more goes on from there, so a token
// that arrives in many pieces is looked at once.
Lex TokenEnd(const uint8_t* p, size_t n, size_t start, bool eof, Stream::ScanPlace* place, size_t* end) {
  size_t i = start, depth = 0;
  uint32_t nest = 0;
  uint8_t mode = kAtElement;
  if (place->valid) {
    i = start + place->pos;
    depth = place->depth;
    nest = place->nest;
    mode = place->mode;
  }
  auto more = [&](size_t at, uint8_t m) {
    *place = {true, m, nest, at - start, depth};
    return kLexMore;
  };
  while (true) {
    size_t e;  // past the element that ends here
    if (mode == kInString) {
      for (; i < n; ++i) {
        uint8_t c = p[i];
        if (c == '\\') {
          if (i + 1 >= n) break;
          ++i;
        } else if (c == '(') {
          ++nest;
        } else if (c == ')' && --nest == 0) {
          break;
        }
      }
      if (i >= n || p[i] != ')') return more(i, kInString);
      e = i + 1;
    } else if (mode == kInHex) {
      while (i < n && p[i] != '>') ++i;
      if (i >= n) return more(i, kInHex);
      e = i + 1;
    } else if (mode == kInA85) {
      while (i + 1 < n && !(p[i] == '~' && p[i + 1] == '>')) ++i;
      if (i + 1 >= n) return more(i, kInA85);
      e = i + 2;
    } else if (mode == kInComment) {
      while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
      if (i >= n) return more(i, kInComment);
      mode = kAtElement;
      continue;
    } else if (mode == kInName) {
      while (i < n && IsRegular(p[i])) ++i;
      if (i >= n && !eof) return more(i, kInName);
      e = i;
      // the one white space that ends it; after CR, an LF is part of it
      if (depth == 0 && e < n && IsSpace(p[e])) {
        if (p[e] == '\r' && e + 1 >= n && !eof) return more(i, kInName);
        e += p[e] == '\r' && e + 1 < n && p[e + 1] == '\n' ? 2 : 1;
      }
    } else {
      // white space and comments inside a procedure
      while (depth > 0 && i < n) {
        if (IsSpace(p[i])) { ++i; continue; }
        if (p[i] == '%') {
          mode = kInComment;
          break;
        }
        break;
      }
      if (mode == kInComment) continue;
      if (i >= n) return more(i, kAtElement);
      uint8_t c = p[i];
      e = i + 1;
      if (c == '{') { ++depth; ++i; continue; }
      if (c == '}') {
        if (depth == 0) { *end = i + 1; return kLexBad; }
        ++i;
        if (--depth == 0) { *end = i; return kLexOk; }
        continue;
      }
      if (c == '(') {
        nest = 1;
        mode = kInString;
        ++i;
        continue;
      }
      if (c == '<') {
        if (i + 1 >= n) return more(i, kAtElement);
        if (p[i + 1] == '<') {
          e = i + 2;
        } else {
          mode = p[i + 1] == '~' ? kInA85 : kInHex;
          i += p[i + 1] == '~' ? 2 : 1;
          continue;
        }
      } else if (c == '>') {
        if (i + 1 >= n && !eof) return more(i, kAtElement);
        if (i + 1 >= n || p[i + 1] != '>') { *end = i + 1; return kLexBad; }
        e = i + 2;
      } else if (c == ')') {
        *end = i + 1;
        return kLexBad;
      } else if (c == '[' || c == ']') {
        e = i + 1;
      } else if (c >= 128 && c <= 159) {
        size_t len;
        try {
          len = BinaryTokenLength(p + i, n - i);
        } catch (const Error&) {
          *end = i + BinarySkip(p + i, n - i);
          return kLexBad;
        }
        if (len == 0) {
          if (!eof) return more(i, kAtElement);
          *end = n;
          return kLexBad;
        }
        e = i + len;
      } else {
        // a name or number, possibly after '/' or '//'
        size_t j = i;
        if (p[j] == '/') {
          ++j;
          if (j < n && p[j] == '/') ++j;
        }
        if (j >= n && !eof) return more(i, kAtElement);
        mode = kInName;
        i = j;
        continue;
      }
    }
    mode = kAtElement;
    if (depth == 0) { *end = e; return kLexOk; }
    i = e;
  }
}

int HexVal(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decoders of the three string forms: bytes between the delimiters.
std::string DecodeLiteral(const uint8_t* p, size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (c == '\r') {
      if (i + 1 < n && p[i + 1] == '\n') ++i;
      s += '\n';
      continue;
    }
    if (c != '\\') { s += static_cast<char>(c); continue; }
    if (++i >= n) break;
    c = p[i];
    switch (c) {
      case 'n': s += '\n'; break;
      case 'r': s += '\r'; break;
      case 't': s += '\t'; break;
      case 'b': s += '\b'; break;
      case 'f': s += '\f'; break;
      case '\n': break;
      case '\r':
        if (i + 1 < n && p[i + 1] == '\n') ++i;
        break;
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          for (int k = 0; k < 2 && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '7'; ++k)
            v = v * 8 + (p[++i] - '0');
          s += static_cast<char>(v & 0xff);
        } else {
          s += static_cast<char>(c);  // \\, \(, \) and unknown escapes
        }
    }
  }
  return s;
}

std::string DecodeHex(const uint8_t* p, size_t n) {
  std::string s;
  int hi = -1;
  for (size_t i = 0; i < n; ++i) {
    if (IsSpace(p[i])) continue;
    int v = HexVal(p[i]);
    if (v < 0) Throw(kSyntaxError);
    if (hi < 0) {
      hi = v;
    } else {
      s += static_cast<char>(hi << 4 | v);
      hi = -1;
    }
  }
  if (hi >= 0) s += static_cast<char>(hi << 4);
  return s;
}

}  // namespace

// Decodes ASCII base-85 (without the delimiters); false on a malformed
// group.
static bool DecodeA85(const uint8_t* p, size_t n, std::string* out) {
  uint32_t group[5];
  int k = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (IsSpace(c)) continue;
    if (c == 'z' && k == 0) { out->append(4, '\0'); continue; }
    if (c < '!' || c > 'u') return false;
    group[k++] = c - '!';
    if (k == 5) {
      if (!A85Group(group, 5, out)) return false;
      k = 0;
    }
  }
  if (k == 1) return false;
  return k == 0 || A85Group(group, k, out);
}

// Numbers: integers (reals when out of range), reals, radix numbers.
bool ParseNumber(std::string_view s, Obj* out) {
  size_t n = s.size(), i = 0;
  if (n == 0) return false;
  // radix: base#digits
  size_t hash = s.find('#');
  if (hash != std::string_view::npos) {
    if (hash == 0 || hash > 2) return false;
    int base = 0;
    for (size_t k = 0; k < hash; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      base = base * 10 + (s[k] - '0');
    }
    if (base < 2 || base > 36 || hash + 1 >= n) return false;
    uint64_t v = 0;
    for (size_t k = hash + 1; k < n; ++k) {
      char c = s[k];
      int d = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'z' ? c - 'a' + 10
            : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
      if (d >= base) return false;
      v = v * base + d;
      if (v > 0xffffffffull) Throw(kLimitCheck);
    }
    *out = MakeInt(static_cast<int32_t>(static_cast<uint32_t>(v)));
    return true;
  }
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0, frac = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  bool real = false;
  if (i < n && s[i] == '.') {
    real = true;
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++frac;
  }
  if (digits + frac == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    real = true;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != n) return false;
  // Most numbers in a document are short decimals: their digits as an
  // integer below 2^53 and a power of ten up to 10^22 are both exact
  // doubles, so one multiplication or division rounds once, to the double
  // strtod gives (and the real is then that double rounded to single, as
  // below).  Anything else goes to the library.
  {
    size_t k = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    uint64_t m = 0;
    int scale = 0, sig = 0;
    bool fast = true;
    for (; k < n && s[k] != 'e' && s[k] != 'E'; ++k) {
      if (s[k] == '.') continue;
      if (sig > 0 || s[k] != '0') ++sig;
      m = m * 10 + static_cast<uint64_t>(s[k] - '0');
      if (k > digits + ((s[0] == '+' || s[0] == '-') ? 1 : 0)) --scale;  // a digit after the point
      if (sig > 15) fast = false;
    }
    if (fast && k < n) {
      // An exponent: [eE][+-]digits, at most three of them for the fast path.
      ++k;
      bool neg = false;
      if (s[k] == '+' || s[k] == '-') neg = s[k++] == '-';
      int e = 0;
      for (; k < n; ++k) {
        e = e * 10 + (s[k] - '0');
        if (e > 999) {
          fast = false;
          break;
        }
      }
      scale += neg ? -e : e;
    }
    if (fast && !real) {
      if (m <= (s[0] == '-' ? 2147483648ull : 2147483647ull)) {
        *out = MakeInt(static_cast<int32_t>(s[0] == '-' ? -static_cast<int64_t>(m) : static_cast<int64_t>(m)));
        return true;
      }
      fast = false;  // out of range: a real, from the library below
    }
    if (fast && scale >= -22 && scale <= 22) {
      static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      double d = static_cast<double>(m);
      d = scale < 0 ? d / kTens[-scale] : d * kTens[scale];
      if (s[0] == '-') d = -d;
      if (std::fabs(d) > 3.4028234e38) Throw(kLimitCheck);
      *out = MakeReal(static_cast<float>(d));
      return true;
    }
  }
  std::string copy(s);
  if (!real) {
    errno = 0;
    long long v = std::strtoll(copy.c_str(), nullptr, 10);
    if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) {
      *out = MakeInt(static_cast<int32_t>(v));
      return true;
    }
  }
  double d = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(d) || std::fabs(d) > 3.4028234e38) Throw(kLimitCheck);
  *out = MakeReal(static_cast<float>(d));
  return true;
}

namespace {

// Builds the object of one complete token p[0, n) (procedures included;
// their nesting is kept on an explicit stack).
Obj BuildToken(Interp& in, const uint8_t* p, size_t n, bool* execute) {
  std::vector<std::vector<Obj>> open;  // the procedures being built
  size_t i = 0;
  Obj result;
  auto emit = [&](const Obj& o) {
    if (open.empty()) result = o;
    else open.back().push_back(o);
  };
  while (i < n) {
    uint8_t c = p[i];
    if (IsSpace(c)) { ++i; continue; }
    if (c == '%') {
      while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
      continue;
    }
    size_t e = i + 1;
    if (c == '{') {
      open.emplace_back();
      ++i;
      continue;
    }
    if (c == '}') {
      std::vector<Obj> elems = std::move(open.back());
      open.pop_back();
      bool packed = in.packing;
      Obj a = in.AllocVM().NewArray(static_cast<uint32_t>(elems.size()),
                                    packed ? T::PackedArray : T::Array);
      Obj* d = in.Elems(a);
      for (size_t k = 0; k < elems.size(); ++k) {
        in.CheckStore(a, elems[k]);
        d[k] = elems[k];
      }
      a.setExec(true);
      if (packed) a.setAccess(kReadOnly);
      emit(a);
      ++i;
      if (open.empty()) break;
      continue;
    }
    if (c == '(') {
      StringEnd(p, n, i, &e);
      emit(in.NewString(DecodeLiteral(p + i + 1, e - i - 2)));
    } else if (c == '<' && p[i + 1] == '<') {
      e = i + 2;
      emit(in.NewName("<<", true));
    } else if (c == '<' && p[i + 1] == '~') {
      size_t j = i + 2;
      while (!(p[j] == '~' && p[j + 1] == '>')) ++j;
      e = j + 2;
      std::string s;
      if (!DecodeA85(p + i + 2, j - i - 2, &s)) Throw(kSyntaxError);
      emit(in.NewString(s));
    } else if (c == '<') {
      size_t j = i + 1;
      while (p[j] != '>') ++j;
      e = j + 1;
      emit(in.NewString(DecodeHex(p + i + 1, j - i - 1)));
    } else if (c == '>') {
      e = i + 2;
      emit(in.NewName(">>", true));
    } else if (c == '[' || c == ']') {
      e = i + 1;
      emit(in.NewName(std::string_view(reinterpret_cast<const char*>(p + i), 1), true));
    } else if (c >= 128 && c <= 159) {
      size_t len = BinaryTokenLength(p + i, n - i);
      e = i + len;
      bool ex = false;
      Obj o = DecodeBinary(in, p + i, len, &ex);
      if (open.empty()) *execute = ex;
      emit(o);
    } else {
      size_t j = i;
      int slashes = 0;
      while (slashes < 2 && j < n && p[j] == '/') ++j, ++slashes;
      size_t start = j;
      while (j < n && IsRegular(p[j])) ++j;
      e = j;
      std::string_view text(reinterpret_cast<const char*>(p + start), j - start);
      Obj num;
      if (slashes == 0 && ParseNumber(text, &num)) {
        emit(num);
      } else if (slashes == 2) {
        Obj key = in.NameObj(text);
        Obj v;
        if (!in.Load(key, &v)) {
          in.err_command = key;  // the offending command is the name
          Throw(kUndefined);
        }
        emit(v);
      } else {
        emit(MakeName(InternChecked(text), slashes == 0));
      }
    }
    i = e;
    if (open.empty()) break;
  }
  return result;
}

}  // namespace

ScanResult ScanToken(Interp& in, const uint8_t* p, size_t n, bool eof, bool* in_comment,
                     Stream::ScanPlace* place) {
  ScanResult r;
  Stream::ScanPlace none;
  if (!place) place = &none;
  size_t i = 0;
  // Going on with a token begun before: it starts at p[0].
  while (!place->valid && i < n) {
    if (*in_comment) {
      while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
      if (i < n) *in_comment = false;
      continue;
    }
    // Control-D between tokens is the end-of-job mark of a printer's
    // communication channel (written before and after a job): skipped.
    if (IsSpace(p[i]) || p[i] == 0x04) { ++i; continue; }
    if (p[i] == '%') { *in_comment = true; continue; }
    break;
  }
  r.used = i;
  if (i >= n) {
    r.status = eof ? kScanEOF : kScanMore;
    if (eof) *in_comment = false;
    return r;
  }
  size_t end = n;
  Lex lex = TokenEnd(p, n, i, eof, place, &end);
  if (lex == kLexMore && !eof) {
    r.status = kScanMore;
    return r;
  }
  *place = {};
  // A malformed token, or one left unfinished by the end of the data, is
  // consumed with the error so that scanning goes on after it.
  r.used = lex == kLexOk ? end : lex == kLexBad ? end : n;
  if (lex != kLexOk) {
    r.status = kScanError;
    r.error = kSyntaxError;
    return r;
  }
  try {
    r.obj = BuildToken(in, p + i, end - i, &r.execute);
  } catch (const Error& e) {
    r.status = kScanError;
    r.error = e.e;
    return r;
  } catch (const VMFull&) {
    r.status = kScanError;
    r.error = kVMError;
    return r;
  } catch (const std::bad_alloc&) {
    r.status = kScanError;
    r.error = kVMError;
    return r;
  }
  r.status = kScanToken;
  return r;
}

}  // namespace vgx
