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
// Loads the configuration and its fonts again and makes them current in
// place of the current ones; false, with the current configuration kept,
// when that fails.  Everything taken from the old configuration is gone.
ZtBool ZtInitReinitialize(void);
// At most once per rescan interval, reloads everything when a configuration
// file or directory changed (ZtInitReinitialize); starts the library when
// nothing is current.  False when there is still no configuration or the
// reload failed.
ZtBool ZtInitBringUptoDate(void);
// 10001.
int ZtGetVersion(void);

}  // extern "C"

#endif  // ZENOLIB_ZTINIT_HH
