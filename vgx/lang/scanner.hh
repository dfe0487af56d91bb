// scanner: the scanner — bytes to objects, one token at a time.
//
// Scanning is in two passes over bytes already in memory: the first finds
// where the next token ends (a whole procedure, string or binary sequence)
// without making anything, and only when the token is complete does the
// second build its objects.  A token that runs past the bytes given is
// reported as needing more and nothing is consumed; the first pass keeps
// its place (Stream::ScanPlace) and goes on from there once the rest
// arrives, so a token written in many pieces costs its length, not its
// length times the pieces.  White space and comments before a token are
// consumed as they are seen.
#ifndef VGX_LANG_SCANNER_HH
#define VGX_LANG_SCANNER_HH

#include <cstddef>
#include <cstdint>

#include "lang/object.hh"
#include "stream/stream.hh"

namespace vgx {

class Interp;

enum ScanStatus { kScanToken, kScanEOF, kScanMore, kScanError };

struct ScanResult {
  ScanStatus status = kScanEOF;
  size_t used = 0;         // bytes consumed (also for kScanEOF / kScanMore)
  Obj obj;                 // kScanToken: the object
  bool execute = false;    // a binary object sequence: run at once
  uint8_t error = 0;       // kScanError: the error (an Err), the bad bytes consumed
};

// Scans the next token of p[0, n).  `eof` says no bytes follow; otherwise a
// token that may continue past n gives kScanMore.  *in_comment carries an
// unfinished comment from one call to the next.  Reports errors (syntaxerror,
// limitcheck, undefined for //name) as kScanError with the bytes to skip;
// VMerror too when memory runs out.
// `place`, when given, carries the scan of an unfinished token from one call
// to the next (the bytes of the next call start with that token): the
// bytes looked at already are not looked at again.
ScanResult ScanToken(Interp& in, const uint8_t* p, size_t n, bool eof, bool* in_comment,
                     Stream::ScanPlace* place = nullptr);

// Character classes of the text syntax.
inline bool IsSpace(uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
inline bool IsDelim(uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}
inline bool IsRegular(uint8_t c) { return !IsSpace(c) && !IsDelim(c); }

}  // namespace vgx

#endif  // VGX_LANG_SCANNER_HH
