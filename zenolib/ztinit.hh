// Internal side of start-up: loading a configuration with its fonts,
// reloading it when its files change, and the library's version.  ZtInit
// and ZtInitLoadConfig are the public face.  Not exported: hidden in the
// shared object.
#ifndef ZENOLIB_ZTINIT_HH
#define ZENOLIB_ZTINIT_HH

#include <zenolib/zenolib.h>

namespace zt {

// The library's version number.
inline constexpr int kVersion = 10001;

// The only font directory of the configuration used when the configuration
// file cannot be read.
inline constexpr char kFallbackFontDir[] = "/Morvane/lib/X11/fonts/Type1";

}  // namespace zt

extern "C" {

// Caller owns the result (ZtConfigDestroy, or ZtConfigSetCurrent): the
// default configuration (ZtInitLoadConfig) with its system fonts built;
// null when it cannot be made or its fonts cannot be built.
ZtConfig* ZtInitLoadConfigAndFonts(void);

}  // extern "C"

#endif  // ZENOLIB_ZTINIT_HH
