// type1_file: reading the Subrs and CharStrings out of a Type 1 font file.
#include "font/type1_file.hh"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vgx::font {

namespace {

// Turns a Type 1 font into lookup tables without running its PostScript. Read collects a file's
// bytes for Parse, which joins the segments, finds the eexec word, decrypts what follows into
// plain_ and has Scan record where the binary strings lie. Charstring and Subr then answer from
// those records with views into plain_. The records are offsets, so plain_ may still grow during
// Scan, but the glyphs must end up sorted by the comparison Charstring searches with.
bool t1file_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

bool t1file_delim(std::uint8_t c) {
  return t1file_space(c) || c == '/' || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}' || c == '%';
}

// One token of the text: [begin, end).
struct Token {
  std::size_t begin = 0, end = 0;
};

bool t1file_number(const Bytes& b, Token t, long* v) {
  // At most nine digits, so n stays at or below 999999999 and fits even a 32-bit long. The empty
  // tokens of a fresh history are refused here too.
  if (t.end <= t.begin || t.end - t.begin > 9) return false;
  long n = 0;
  for (std::size_t i = t.begin; i < t.end; i++) {
    if (b[i] < '0' || b[i] > '9') return false;
    n = n * 10 + (b[i] - '0');
  }
  *v = n;
  return true;
}

bool t1file_is(const Bytes& b, Token t, const char* word) {
  std::size_t n = std::strlen(word);
  return t.end - t.begin == n && std::memcmp(b.data() + t.begin, word, n) == 0;
}

const std::uint8_t* t1file_find(ByteView in, const char* what) {
  std::size_t n = std::strlen(what);
  if (in.size < n) return nullptr;
  for (std::size_t i = 0; i + n <= in.size; i++)
    if (std::memcmp(in.data + i, what, n) == 0) return in.data + i;
  return nullptr;
}

}  // namespace

bool Type1Unwrap(ByteView file, Bytes* out) {
  if (file.size < 2 || file.data[0] != 0x80) return out->Append(file.data, file.size);
  std::size_t at = 0;
  while (at + 2 <= file.size && file.data[at] == 0x80) {
    int kind = file.data[at + 1];
    // An end marker needs just two bytes, so it is recognised before the check for a full six-byte
    // header.
    if (kind == 3) return true;  // end of file
    if (at + 6 > file.size || (kind != 1 && kind != 2)) return false;
    // The length is little-endian: the bytes 10 27 00 00 (hex) give 0x2710, or 10000.
    std::uint32_t len = file.data[at + 2] | file.data[at + 3] << 8 | file.data[at + 4] << 16 |
                        static_cast<std::uint32_t>(file.data[at + 5]) << 24;
    at += 6;
    // Comparing with what is left, instead of adding len to at, cannot wrap round.
    if (len > file.size - at) return false;
    if (!out->Append(file.data + at, len)) return false;
    at += len;
  }
  return at == file.size;
}

Type1File* Type1File::Read(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  Bytes data;
  std::uint8_t buf[65536];
  std::size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0) ok = data.Append(buf, n);
  std::fclose(f);
  return ok ? Parse(data) : nullptr;
}

Type1File* Type1File::Parse(ByteView file) {
  Bytes text;
  if (!Type1Unwrap(file, &text)) return nullptr;
  const std::uint8_t* e = t1file_find(text, "eexec");
  if (!e) return nullptr;
  // 5 is the length of the word eexec, so whatever separates it from the data is still passed to
  // EexecDecrypt.
  std::size_t start = e - text.data() + 5;
  Type1File* t = New<Type1File>();
  if (!t) return nullptr;
  if (!EexecDecrypt(ByteView(text.data() + start, text.size() - start), &t->plain_) || !t->Scan()) {
    Delete(t);
    return nullptr;
  }
  return t;
}

// Walks the tokens of the decrypted part.  "<len> RD " (or "-|") is
// followed by len binary bytes: after "dup <n>" they are subroutine n,
// after "/<name>" the charstring of name.  lenIV is picked up on the way.
bool Type1File::Scan() {
  const Bytes& b = plain_;
  const std::size_t size = b.size();
  Token hist[3];  // the three tokens before the current one, newest last
  std::size_t i = 0;
  Array<Glyph> glyphs;
  while (i < size) {
    if (t1file_space(b[i])) {
      i++;
      continue;
    }
    if (b[i] == '%') {
      while (i < size && b[i] != '\n' && b[i] != '\r') i++;
      continue;
    }
    Token t;
    t.begin = i;
    // The slash stays part of the token, so the definition /RD is not taken for the operator RD.
    if (b[i] == '/') i++;
    if (i < size && t1file_delim(b[i]) && b[i] != '/') {
      i++;  // a delimiter is a token of its own
    } else {
      while (i < size && !t1file_delim(b[i])) i++;
    }
    t.end = i;
    long len;
    // For "dup 5 23 RD" the history holds dup, 5 and 23: hist[2] is the length, hist[1] the number
    // or name, hist[0] the dup.
    if ((t1file_is(b, t, "RD") || t1file_is(b, t, "-|")) && t1file_number(b, hist[2], &len)) {
      std::size_t data = i + 1;  // exactly one space before the binary bytes
      // When the operator ends the text, data is size + 1; testing that first keeps size - data
      // from wrapping.
      if (data > size || static_cast<std::size_t>(len) > size - data) return false;
      Span span{data, static_cast<std::size_t>(len)};
      long index;
      if (t1file_is(b, hist[0], "dup") && t1file_number(b, hist[1], &index)) {
        // Bounds how large a number in the font can make the array. A number seen twice keeps the
        // later span.
        if (index > 65535) return false;
        if (subrs_.size() <= static_cast<std::size_t>(index) && !subrs_.Resize(index + 1)) return false;
        subrs_[index] = span;
      } else if (b[hist[1].begin] == '/' && hist[1].end > hist[1].begin + 1) {
        Glyph g;
        // For now an offset into the scanned text, just past the slash; the loop after the scan
        // replaces it with that of the terminated copy.
        g.name = hist[1].begin + 1;
        g.name_size = hist[1].end - g.name;
        g.cs = span;
        if (!glyphs.Push(g)) return false;
      }
      // Binary bytes can look like any token, so they are stepped over whole, and the emptied
      // history keeps tokens before them from combining with those after.
      i = data + len;
      hist[0] = hist[1] = hist[2] = Token{};
      continue;
    }
    if (t1file_is(b, hist[2], "/lenIV")) {
      long v;
      bool negative = t.end > t.begin && b[t.begin] == '-';
      Token digits = t;
      if (negative) digits.begin++;
      // Any negative value is stored as -1; a token that is not a number leaves the setting as it
      // was.
      if (t1file_number(b, digits, &v)) len_iv_ = negative ? -1 : static_cast<int>(v);
    }
    hist[0] = hist[1];
    hist[1] = hist[2];
    hist[2] = t;
  }

  // The names get NUL-terminated copies after the decrypted bytes, and the
  // glyphs are sorted by name for lookup.
  for (std::size_t k = 0; k < glyphs.size(); k++) {
    std::size_t at = plain_.size();
    std::uint8_t nul = 0;
    // The next Append reads from plain_ itself, so room is made first; growing during the copy
    // could move its source.
    if (!plain_.Reserve(at + glyphs[k].name_size + 1)) return false;
    plain_.Append(plain_.data() + glyphs[k].name, glyphs[k].name_size);
    plain_.Append(&nul, 1);
    glyphs[k].name = at;
  }
  // Taken only after the last append, since growth may move the data.
  const char* base = reinterpret_cast<const char*>(plain_.data());
  std::sort(glyphs.data(), glyphs.data() + glyphs.size(),
            [base](const Glyph& x, const Glyph& y) { return std::strcmp(base + x.name, base + y.name) < 0; });
  glyphs_ = static_cast<Array<Glyph>&&>(glyphs);
  // A font without charstrings fails, which makes Parse return null; one without Subrs passes.
  return !glyphs_.empty();
}

// The result is a view into plain_, so it must not outlive this object.
bool Type1File::Charstring(const char* name, ByteView* out) {
  const char* base = reinterpret_cast<const char*>(plain_.data());
  const Glyph* begin = glyphs_.data();
  const Glyph* end = begin + glyphs_.size();
  const Glyph* g = std::lower_bound(begin, end, name,
                                    [base](const Glyph& x, const char* n) { return std::strcmp(base + x.name, n) < 0; });
  // lower_bound stops at the first name not less than the wanted one, which may be a different
  // name.
  if (g == end || std::strcmp(base + g->name, name) != 0) return false;
  *out = ByteView(plain_.data() + g->cs.offset, g->cs.size);
  return true;
}

bool Type1File::Subr(int n, ByteView* out) {
  if (n < 0 || static_cast<std::size_t>(n) >= subrs_.size()) return false;
  *out = ByteView(plain_.data() + subrs_[n].offset, subrs_[n].size);
  return true;
}

}  // namespace vgx::font
