// lookup: from a PostScript font name to the font file that stands for it.
//
// Font files are FontOutline resources found through Krims: along the
// caller's path or KRIMSOURCEPATH, where "::" brings in the default path of
// the resource databases written at build time for the fonts Debian
// packages provide.  A name is looked up as it is first, so a font of that
// name always wins.  The 35 standard font names then resolve to
// metric-compatible faces (the TeX Gyre families; Symbol and ZapfDingbats
// through a Unicode face and their own encodings), and the names programs
// often ask for instead (Arial, Times New Roman, Courier New, the URW
// names) resolve to the same faces.  A name found in none of these ways
// falls back to Courier with a warning, as printers do.
#ifndef VGX_FONT_LOOKUP_HH
#define VGX_FONT_LOOKUP_HH

#include "font/tables.hh"

namespace vgx::font {

struct FontLocation {
  char* file = nullptr;       // owned: the font file's path
  char* resource = nullptr;   // owned: the resource name that was found
  CharMapping mapping = CharMapping::kEncoding;
  bool substituted = false;   // a stand-in face for the name asked for
  bool fallback = false;      // the name was not found: this is the default font

  FontLocation() = default;
  FontLocation(const FontLocation&) = delete;
  FontLocation& operator=(const FontLocation&) = delete;
  ~FontLocation() { Clear(); }
  void Clear();
};

// One row of the name table: a name and the face resource standing in
// for it.
struct FontSubstitute {
  const char* name;
  const char* resource;
  CharMapping mapping;
};

// The table of standard and commonly requested names, for callers that
// list it; *count gets its length.
const FontSubstitute* FontSubstitutes(int* count);

// The default path of resource databases that "::" stands for.
const char* DefaultResourcePath();

// Finds the font file for name.  path is the Krims path (null: the
// environment's KRIMSOURCEPATH, else the default path).  False only when
// not even the fallback font can be found or memory runs out (which never
// turns into the fallback); *out is cleared first.  Falling back writes a
// warning through the warning hook.
bool FindFont(const char* name, FontLocation* out, const char* path = nullptr);

// Replaces where lookup warnings go (null: standard error).
void SetFontWarningHandler(void (*handler)(const char* message));

}  // namespace vgx::font

#endif  // VGX_FONT_LOOKUP_HH
