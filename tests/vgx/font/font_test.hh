// Helpers of the font tests: a sink that writes a path as text, and an
// assembler for hand-written Type 1 charstrings.
#ifndef VGX_TESTS_FONT_TEST_HH
#define VGX_TESTS_FONT_TEST_HH

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <variant>

#include "font/outline.hh"
#include "font/type1.hh"

namespace vgx_font_test {

using vgx::font::Point;

// "M x y", "L x y", "C x1 y1 x2 y2 x y" and "Z", space separated, numbers
// with up to 6 significant digits.
class TextSink : public vgx::font::PathSink {
 public:
  void MoveTo(Point p) override { Add("M", {p}); }
  void LineTo(Point p) override { Add("L", {p}); }
  void CurveTo(Point a, Point b, Point c) override { Add("C", {a, b, c}); }
  void ClosePath() override { Add("Z", {}); }
  std::string text;

 private:
  void Add(const char* op, std::initializer_list<Point> pts) {
    if (!text.empty()) text += ' ';
    text += op;
    char buf[64];
    for (Point p : pts) {
      std::snprintf(buf, sizeof buf, " %g %g", p.x + 0.0, p.y + 0.0);
      text += buf;
    }
  }
};

// Counts what an outline is made of.
class CountSink : public vgx::font::PathSink {
 public:
  void MoveTo(Point) override { moves++; }
  void LineTo(Point) override { lines++; }
  void CurveTo(Point, Point, Point) override { curves++; }
  void ClosePath() override { closes++; }
  int moves = 0, lines = 0, curves = 0, closes = 0;
};

// A charstring token: a number or an operator ("rlineto", "seac", ...).
using Cs = std::variant<int, const char*>;

// Encodes a charstring in the Type 1 number and operator encoding.
inline std::string Assemble(std::initializer_list<Cs> program) {
  static const std::map<std::string, int> ops = {
      {"hstem", 1}, {"vstem", 3}, {"vmoveto", 4}, {"rlineto", 5}, {"hlineto", 6},
      {"vlineto", 7}, {"rrcurveto", 8}, {"closepath", 9}, {"callsubr", 10}, {"return", 11},
      {"hsbw", 13}, {"endchar", 14}, {"rmoveto", 21}, {"hmoveto", 22}, {"vhcurveto", 30},
      {"hvcurveto", 31}, {"dotsection", 0x100}, {"vstem3", 0x101}, {"hstem3", 0x102},
      {"seac", 0x106}, {"sbw", 0x107}, {"div", 0x10C}, {"callothersubr", 0x110}, {"pop", 0x111},
      {"setcurrentpoint", 0x121},
  };
  std::string out;
  for (const Cs& t : program) {
    if (const int* n = std::get_if<int>(&t)) {
      int v = *n;
      if (v >= -107 && v <= 107) {
        out += static_cast<char>(v + 139);
      } else if (v >= 108 && v <= 1131) {
        out += static_cast<char>((v - 108) / 256 + 247);
        out += static_cast<char>((v - 108) % 256);
      } else if (v <= -108 && v >= -1131) {
        out += static_cast<char>((-v - 108) / 256 + 251);
        out += static_cast<char>((-v - 108) % 256);
      } else {
        out += static_cast<char>(255);
        for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(static_cast<unsigned>(v) >> s & 0xFF);
      }
    } else {
      int op = ops.at(std::get<const char*>(t));
      if (op >= 0x100) out += static_cast<char>(12);
      out += static_cast<char>(op & 0xFF);
    }
  }
  return out;
}

// Encrypts an assembled charstring as a font stores it (lenIV 4).
inline std::string Encrypt(const std::string& plain) {
  std::string with_iv = std::string(4, '\0') + plain;
  vgx::font::Bytes out;
  vgx::font::Type1Encrypt({reinterpret_cast<const std::uint8_t*>(with_iv.data()), with_iv.size()},
                          vgx::font::kCharstringKey, &out);
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

inline std::string Str(const vgx::font::Bytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Bytes as hexadecimal text in lines of 32 bytes, as PFA files hold them.
inline std::string HexLines(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes.size(); i++) {
    hex += digits[static_cast<unsigned char>(bytes[i]) >> 4];
    hex += digits[static_cast<unsigned char>(bytes[i]) & 15];
    if (i % 32 == 31) hex += "\r\n";
  }
  return hex + "\n";
}

inline vgx::font::ByteView View(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace vgx_font_test

#endif  // VGX_TESTS_FONT_TEST_HH
