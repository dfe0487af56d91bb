// lookup: the standard font names and their stand-ins, found through Krims.
#include "font/lookup.hh"

#include <krims/krims.h>

#include <cstdio>
#include <cstring>

#include "font/fontmem.hh"
#include "font/fontstate.hh"

#ifndef VGX_FONT_RESOURCE_PATH
// A build that defines this macro itself replaces the default path that is passed along with every
// Krims lookup.
#define VGX_FONT_RESOURCE_PATH ""
#endif

namespace vgx::font {

namespace {

constexpr CharMapping kE = CharMapping::kEncoding;

// The standard 35 first, then the names programs use for the same faces.
constexpr FontSubstitute kSubstitutes[] = {
    {"Times-Roman", "TeXGyreTermes-Regular", kE},
    {"Times-Bold", "TeXGyreTermes-Bold", kE},
    {"Times-Italic", "TeXGyreTermes-Italic", kE},
    {"Times-BoldItalic", "TeXGyreTermes-BoldItalic", kE},
    {"Helvetica", "TeXGyreHeros-Regular", kE},
    {"Helvetica-Bold", "TeXGyreHeros-Bold", kE},
    {"Helvetica-Oblique", "TeXGyreHeros-Italic", kE},
    {"Helvetica-BoldOblique", "TeXGyreHeros-BoldItalic", kE},
    {"Helvetica-Narrow", "TeXGyreHerosCondensed-Regular", kE},
    {"Helvetica-Narrow-Bold", "TeXGyreHerosCondensed-Bold", kE},
    {"Helvetica-Narrow-Oblique", "TeXGyreHerosCondensed-Italic", kE},
    {"Helvetica-Narrow-BoldOblique", "TeXGyreHerosCondensed-BoldItalic", kE},
    {"Courier", "TeXGyreCursor-Regular", kE},
    {"Courier-Bold", "TeXGyreCursor-Bold", kE},
    {"Courier-Oblique", "TeXGyreCursor-Italic", kE},
    {"Courier-BoldOblique", "TeXGyreCursor-BoldItalic", kE},
    {"Palatino-Roman", "TeXGyrePagella-Regular", kE},
    {"Palatino-Bold", "TeXGyrePagella-Bold", kE},
    {"Palatino-Italic", "TeXGyrePagella-Italic", kE},
    {"Palatino-BoldItalic", "TeXGyrePagella-BoldItalic", kE},
    {"Bookman-Light", "TeXGyreBonum-Regular", kE},
    {"Bookman-Demi", "TeXGyreBonum-Bold", kE},
    {"Bookman-LightItalic", "TeXGyreBonum-Italic", kE},
    {"Bookman-DemiItalic", "TeXGyreBonum-BoldItalic", kE},
    {"NewCenturySchlbk-Roman", "TeXGyreSchola-Regular", kE},
    {"NewCenturySchlbk-Bold", "TeXGyreSchola-Bold", kE},
    {"NewCenturySchlbk-Italic", "TeXGyreSchola-Italic", kE},
    {"NewCenturySchlbk-BoldItalic", "TeXGyreSchola-BoldItalic", kE},
    {"AvantGarde-Book", "TeXGyreAdventor-Regular", kE},
    {"AvantGarde-Demi", "TeXGyreAdventor-Bold", kE},
    {"AvantGarde-BookOblique", "TeXGyreAdventor-Italic", kE},
    {"AvantGarde-DemiOblique", "TeXGyreAdventor-BoldItalic", kE},
    {"ZapfChancery-MediumItalic", "TeXGyreChorus-MediumItalic", kE},
    {"Symbol", "DejaVuSans", CharMapping::kSymbol},
    {"ZapfDingbats", "DejaVuSans", CharMapping::kDingbats},

    // Short forms and the Windows and URW names of the same designs.
    {"Times", "TeXGyreTermes-Regular", kE},
    {"Times-Oblique", "TeXGyreTermes-Italic", kE},
    {"Times-BoldOblique", "TeXGyreTermes-BoldItalic", kE},
    {"TimesNewRoman", "TeXGyreTermes-Regular", kE},
    {"TimesNewRomanPSMT", "TeXGyreTermes-Regular", kE},
    {"TimesNewRomanPS-BoldMT", "TeXGyreTermes-Bold", kE},
    {"TimesNewRomanPS-ItalicMT", "TeXGyreTermes-Italic", kE},
    {"TimesNewRomanPS-BoldItalicMT", "TeXGyreTermes-BoldItalic", kE},
    {"Times New Roman", "TeXGyreTermes-Regular", kE},
    {"NimbusRoman-Regular", "TeXGyreTermes-Regular", kE},
    {"NimbusRoman-Bold", "TeXGyreTermes-Bold", kE},
    {"NimbusRoman-Italic", "TeXGyreTermes-Italic", kE},
    {"NimbusRoman-BoldItalic", "TeXGyreTermes-BoldItalic", kE},
    {"NimbusRomNo9L-Regu", "TeXGyreTermes-Regular", kE},
    {"NimbusRomNo9L-Medi", "TeXGyreTermes-Bold", kE},
    {"NimbusRomNo9L-ReguItal", "TeXGyreTermes-Italic", kE},
    {"NimbusRomNo9L-MediItal", "TeXGyreTermes-BoldItalic", kE},
    {"Helvetica-Italic", "TeXGyreHeros-Italic", kE},
    {"Helvetica-BoldItalic", "TeXGyreHeros-BoldItalic", kE},
    {"Arial", "TeXGyreHeros-Regular", kE},
    {"Arial-Bold", "TeXGyreHeros-Bold", kE},
    {"Arial-Italic", "TeXGyreHeros-Italic", kE},
    {"Arial-BoldItalic", "TeXGyreHeros-BoldItalic", kE},
    {"ArialMT", "TeXGyreHeros-Regular", kE},
    {"Arial-BoldMT", "TeXGyreHeros-Bold", kE},
    {"Arial-ItalicMT", "TeXGyreHeros-Italic", kE},
    {"Arial-BoldItalicMT", "TeXGyreHeros-BoldItalic", kE},
    {"ArialNarrow", "TeXGyreHerosCondensed-Regular", kE},
    {"ArialNarrow-Bold", "TeXGyreHerosCondensed-Bold", kE},
    {"NimbusSans-Regular", "TeXGyreHeros-Regular", kE},
    {"NimbusSans-Bold", "TeXGyreHeros-Bold", kE},
    {"NimbusSans-Italic", "TeXGyreHeros-Italic", kE},
    {"NimbusSans-BoldItalic", "TeXGyreHeros-BoldItalic", kE},
    {"NimbusSanL-Regu", "TeXGyreHeros-Regular", kE},
    {"NimbusSanL-Bold", "TeXGyreHeros-Bold", kE},
    {"NimbusSanL-ReguItal", "TeXGyreHeros-Italic", kE},
    {"NimbusSanL-BoldItal", "TeXGyreHeros-BoldItalic", kE},
    {"Courier-Italic", "TeXGyreCursor-Italic", kE},
    {"Courier-BoldItalic", "TeXGyreCursor-BoldItalic", kE},
    {"CourierNew", "TeXGyreCursor-Regular", kE},
    {"CourierNewPSMT", "TeXGyreCursor-Regular", kE},
    {"CourierNewPS-BoldMT", "TeXGyreCursor-Bold", kE},
    {"CourierNewPS-ItalicMT", "TeXGyreCursor-Italic", kE},
    {"CourierNewPS-BoldItalicMT", "TeXGyreCursor-BoldItalic", kE},
    {"Courier New", "TeXGyreCursor-Regular", kE},
    {"NimbusMonoPS-Regular", "TeXGyreCursor-Regular", kE},
    {"NimbusMonoPS-Bold", "TeXGyreCursor-Bold", kE},
    {"NimbusMonoPS-Italic", "TeXGyreCursor-Italic", kE},
    {"NimbusMonoPS-BoldItalic", "TeXGyreCursor-BoldItalic", kE},
    {"NimbusMonL-Regu", "TeXGyreCursor-Regular", kE},
    {"NimbusMonL-Bold", "TeXGyreCursor-Bold", kE},
    {"NimbusMonL-ReguObli", "TeXGyreCursor-Italic", kE},
    {"NimbusMonL-BoldObli", "TeXGyreCursor-BoldItalic", kE},
    {"Palatino", "TeXGyrePagella-Regular", kE},
    {"PalatinoLinotype-Roman", "TeXGyrePagella-Regular", kE},
    {"BookAntiqua", "TeXGyrePagella-Regular", kE},
    {"Bookman", "TeXGyreBonum-Regular", kE},
    {"CenturySchoolbook", "TeXGyreSchola-Regular", kE},
    {"AvantGarde", "TeXGyreAdventor-Regular", kE},
    {"ZapfChancery", "TeXGyreChorus-MediumItalic", kE},
    {"SymbolMT", "DejaVuSans", CharMapping::kSymbol},
    {"StandardSymL", "DejaVuSans", CharMapping::kSymbol},
    {"Dingbats", "DejaVuSans", CharMapping::kDingbats},
};

// Printers' default for a font they do not have.
constexpr const char* kFallbackName = "Courier";

// The handler is loaded once, so the test and the call see the same pointer even if another thread
// replaces it in between. FindFont passes a buffer on its stack, so a handler that wants to keep
// the text must copy it.
void lookup_warn(const char* message) {
  if (auto* warn = state.warning.load())
    warn(message);
  else
    std::fprintf(stderr, "vgx: %s\n", message);
}

enum class Found { kYes, kNo, kNoMemory };

// The file of FontOutline resource name, copied into *file.
Found lookup_outline(const char* path, const char* name, char** file) {
  const char* def = DefaultResourcePath();
  // A database rewritten since it was read is read again.
  if (CheckKrimsourceTime(path, def)) FreeKrimsourceStorage(1);
  char** names = nullptr;
  char** files = nullptr;
  int n = ListKrimsourceFiles(path, def, KrimsFontOutline, name, &names, &files);
  // A count of zero or less is "not found" and leaves *file untouched. When several files match,
  // the first one is used.
  if (n <= 0) return Found::kNo;
  *file = StrDup(files[0]);
  // The path was copied before its array is released here. The copy comes from the font allocator,
  // so FontLocation::Clear can release it with Free.
  KrimsFree(reinterpret_cast<char*>(names));
  KrimsFree(reinterpret_cast<char*>(files));
  return *file ? Found::kYes : Found::kNoMemory;
}

// The match is exact, case included: "Arial" finds its row, "arial" does not. The result points
// into the constant table and is never freed.
const FontSubstitute* lookup_substitute(const char* name) {
  for (const FontSubstitute& s : kSubstitutes)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

// name as it is, else its stand-in.  Exhausted memory is no "not found":
// it must not turn into the fallback font.
Found lookup_resolve(const char* name, const char* path, FontLocation* out) {
  Found f = lookup_outline(path, name, &out->file);
  const FontSubstitute* s = nullptr;
  if (f == Found::kNo) {
    s = lookup_substitute(name);
    if (!s) return Found::kNo;
    f = lookup_outline(path, s->resource, &out->file);
  }
  if (f != Found::kYes) return f;
  // s is null exactly when the font was found under its own name, so resource names the font that
  // the file really holds.
  out->resource = StrDup(s ? s->resource : name);
  // The file path is already stored in out at this point. Releasing it is left to FindFont, which
  // clears out on kNoMemory.
  if (!out->resource) return Found::kNoMemory;
  if (s) {
    out->mapping = s->mapping;
    out->substituted = true;
  }
  return Found::kYes;
}

}  // namespace

void FontLocation::Clear() {
  Free(file);
  Free(resource);
  // Nulling the pointers keeps a second Clear, or the reuse of the same object by FindFont, from
  // freeing the strings twice.
  file = resource = nullptr;
  mapping = CharMapping::kEncoding;
  substituted = fallback = false;
}

const FontSubstitute* FontSubstitutes(int* count) {
  *count = static_cast<int>(sizeof kSubstitutes / sizeof kSubstitutes[0]);
  return kSubstitutes;
}

const char* DefaultResourcePath() { return VGX_FONT_RESOURCE_PATH; }

bool FindFont(const char* name, FontLocation* out, const char* path) {
  // This frees the strings of an earlier result, so name must not point into out.
  out->Clear();
  std::unique_lock<std::mutex> hold(state.krims_lock);
  Found f = lookup_resolve(name, path, out);
  if (f != Found::kNo) {
    // The path may have been copied when the copy of the resource name failed; clearing keeps a
    // half-filled result from reaching the caller.
    if (f == Found::kNoMemory) out->Clear();
    return f == Found::kYes;
  }
  out->Clear();
  // The fallback takes the same route as any name: Courier itself if installed, else
  // TeXGyreCursor-Regular. If that fails too, whether for want of a file or of memory, the caller
  // gets false and an empty out.
  if (lookup_resolve(kFallbackName, path, out) != Found::kYes) {
    out->Clear();
    return false;
  }
  // The warning goes out with the lock released, which is why this is a unique_lock. The mutex is
  // not recursive, so a handler that called FindFont would otherwise hang.
  hold.unlock();
  // Set here for both cases, since lookup_resolve leaves substituted false when Courier itself is
  // installed.
  out->substituted = out->fallback = true;
  char message[320];
  // Cutting the name at 200 bytes keeps the end of the message: 5 + 200 + 18 + 7 characters and
  // the terminator make 231, within the 320 available.
  std::snprintf(message, sizeof message, "font %.200s not found, using %s", name, kFallbackName);
  lookup_warn(message);
  return true;
}

// Null brings back the output on stderr. Another thread may have loaded the old handler just
// before the change, so that one must stay callable for a while after it is replaced.
void SetFontWarningHandler(void (*handler)(const char* message)) { state.warning = handler; }

}  // namespace vgx::font
