// text_context: what a text context does with its input — PostScript text
// passes through unchanged, and each binary token or binary object
// sequence becomes its objects in == form separated by spaces, then a
// newline.
#include "context.hh"
#include "lang/scanner.hh"

namespace vgx {

void TextConverter::Convert(Interp& in, const char* data, size_t n, std::string* out,
                            std::string* error) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
  size_t i = 0;
  while (i < n || !pending_.empty()) {
    if (!pending_.empty()) {
      // Gather the rest of a binary token, then decode it.
      size_t len = 0;
      while (true) {
        try {
          len = BinaryTokenLength(reinterpret_cast<const uint8_t*>(pending_.data()), pending_.size());
        } catch (const Error&) {
          *error = "binary token";
          pending_.clear();
          break;
        }
        if (len || i >= n) break;
        // take what this token may still need (at least one byte)
        pending_ += static_cast<char>(p[i++]);
      }
      if (pending_.empty()) continue;
      if (!len) return;  // more input to come
      try {
        bool exec = false;
        Obj o = DecodeBinary(in, reinterpret_cast<const uint8_t*>(pending_.data()), len, &exec);
        if (exec) {
          for (uint32_t k = 0; k < o.len; ++k) {
            if (k) *out += ' ';
            *out += ToDisplay(in, in.Elems(o)[k], true);
          }
        } else {
          *out += ToDisplay(in, o, true);
        }
        *out += '\n';
      } catch (const Error&) {
        *error = "binary object sequence";
      } catch (const VMFull&) {
        *error = "binary object sequence";
      }
      // Bytes gathered past the token's end go back to the text.
      std::string rest = pending_.substr(len);
      pending_.clear();
      if (!rest.empty()) Convert(in, rest.data(), rest.size(), out, error);
      continue;
    }
    uint8_t c = p[i];
    switch (mode_) {
      case kText:
        if (c >= 128 && c <= 159) {
          pending_ += static_cast<char>(c);
          ++i;
          continue;
        }
        if (lt_) {
          lt_ = false;
          if (c == '~') mode_ = kA85;
          else if (c == '>') mode_ = kText;  // an empty hex string
          else if (c != '<') mode_ = kHex;   // "<<" stays text
        } else if (c == '(') {
          mode_ = kString;
          depth_ = 1;
        } else if (c == '%') {
          mode_ = kComment;
        } else if (c == '<') {
          lt_ = true;
        }
        break;
      case kString:
        if (escape_) escape_ = false;
        else if (c == '\\') escape_ = true;
        else if (c == '(') ++depth_;
        else if (c == ')' && --depth_ == 0) mode_ = kText;
        break;
      case kComment:
        if (c == '\n' || c == '\r') mode_ = kText;
        break;
      case kHex:
        if (c == '>') mode_ = kText;
        break;
      case kA85:
        if (tilde_ && c == '>') mode_ = kText;
        tilde_ = c == '~';
        break;
    }
    *out += static_cast<char>(c);
    ++i;
  }
}

}  // namespace vgx
