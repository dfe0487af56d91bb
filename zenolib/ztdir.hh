// Internal side of directory scanning.  Not exported: hidden in the shared
// object.
#ifndef ZENOLIB_ZTDIR_HH
#define ZENOLIB_ZTDIR_HH

#include <zenolib/zenolib.h>

namespace zt {

// The name of a directory's own cache file, below the directory.
inline constexpr char kDirCacheName[] = "fonts.cache";

// The marker names that stand in the file cache for files that are not
// fonts: a directory, and anything else FreeType cannot open.
inline constexpr char kDirMarker[] = ".dir";
inline constexpr char kNotFontMarker[] = ".";

}  // namespace zt

extern "C" {

// True when the status of file can be read and it is a directory.
ZtBool ZtFileIsDir(const char* file);

}  // extern "C"

#endif  // ZENOLIB_ZTDIR_HH
