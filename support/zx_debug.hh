// The debug switches of a library: one bit mask, read from an environment
// variable of the library's own (ZT_DEBUG, VYN_DEBUG ...) on first use.
// Each bit turns on one group of the library's diagnostics; which bits
// exist, and what they print, is the library's business.
#ifndef ZX_SUPPORT_ZX_DEBUG_HH
#define ZX_SUPPORT_ZX_DEBUG_HH

namespace zx {

// A library keeps one of these in its globals.  Clearing debug_read makes
// the next ReadDebug look at the environment again, as a fresh process would;
// tests set debug_read and debug to choose the switches directly.
struct DebugBits {
  bool debug_read = false;
  int debug = 0;

  // The mask.  The first call reads the variable `name` as a decimal
  // number and, when it is set, echoes "name=value" on standard output; a
  // value that is not a positive number gives `not_positive`.  While the
  // variable is unset the mask is 0.  Later calls return what the first
  // one read.
  int ReadDebug(const char* name, int not_positive);
};

}  // namespace zx

#endif  // ZX_SUPPORT_ZX_DEBUG_HH
