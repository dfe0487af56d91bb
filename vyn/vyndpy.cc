// Per-display state and defaults.
//
// Everything the library knows about one display lives in one record,
// created by the first call for the display and destroyed by a close-display
// hook that Xlib runs inside XCloseDisplay.  The record holds whether Render
// can be used, the defaults pattern (read lazily from the X resources of the
// program name "Vyn", or installed by the application), the display-wide
// glyph budget, the display's fonts and its idle-font budget.  The list of
// records is kept most recently used first, so the display a program works
// with is found at once.
#include "vynint.hh"

#include <X11/Xlibint.h>  // XESetCloseDisplay

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vyn {
namespace {

// The options read from the X resource database, in the order they are read.
enum class VyndpyKind { kBool, kDouble, kInteger };
struct VyndpyOption {
  const char* name;
  VyndpyKind kind;
};
constexpr VyndpyOption kVyndpyOptions[] = {
    {kObjScale, VyndpyKind::kDouble},   {kObjDpi, VyndpyKind::kDouble},
    {kObjRender, VyndpyKind::kBool},    {kObjRgba, VyndpyKind::kInteger},
    {kObjAntialias, VyndpyKind::kBool}, {kObjMinspace, VyndpyKind::kBool},
    {kObjMaxGlyphMemory, VyndpyKind::kInteger}, {kObjLcdFilter, VyndpyKind::kInteger},
};

void vyndpy_print_format(Display* dpy) {
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  std::printf("VynDisplayInfoGet Default visual 0x%x ", static_cast<int>(visual->visualid));
  XRenderPictFormat* format = XRenderFindVisualFormat(dpy, visual);
  if (!format)
    std::printf("No Render format for default visual\n");
  else if (format->type == PictTypeDirect)
    std::printf("format %d,%d,%d,%d\n", format->direct.alpha, format->direct.red, format->direct.green,
                format->direct.blue);
  else
    std::printf("format indexed\n");
}

VynDisplayInfo* vyndpy_fail() {
  if (VynDebug() & kDbgDisplay) std::printf("VynDisplayInfoGet failed to initialize, Vyn unhappy\n");
  return nullptr;
}

// The vertical resolution of a screen; screens the display does not have
// are answered for the default screen, and a screen that reports no height
// in millimetres for the customary 75 dpi.
double vyndpy_screen_dpi(Display* dpy, int screen) {
  if (screen < 0 || screen >= ScreenCount(dpy)) screen = DefaultScreen(dpy);
  const int mm = DisplayHeightMM(dpy, screen);
  if (mm <= 0) return 75.0;
  return 25.4 * DisplayHeight(dpy, screen) / mm;
}

}  // namespace

ZtBool _VynRenderFreesGlyphs(int major, int minor) {
  // Render before 0.3 has no working FreeGlyphs.
  return !(major < 0 || (major == 0 && minor <= 2));
}

VynDisplayInfo* _VynDisplayInfoGet(Display* dpy) {
  VynDisplayInfo** prev = &globals.displays;
  for (VynDisplayInfo* info = globals.displays; info; prev = &info->next, info = info->next) {
    if (info->display != dpy) continue;
    if (prev != &globals.displays) {
      *prev = info->next;
      info->next = globals.displays;
      globals.displays = info;
    }
    return info;
  }

  auto* info = static_cast<VynDisplayInfo*>(Malloc(sizeof(VynDisplayInfo)));
  if (!info) return vyndpy_fail();
  std::memset(info, 0, sizeof *info);
  // Xlib runs close hooks newest first.  Render's own per-display record is
  // made before ours, so our hook (which frees glyph sets) runs while
  // Render still knows the display.
  int event_base, error_base;
  const bool render_ext = XRenderQueryExtension(dpy, &event_base, &error_base);
  info->extCodes = XAddExtension(dpy);
  if (!info->extCodes) {
    Free(info);
    return vyndpy_fail();
  }
  XESetCloseDisplay(dpy, info->extCodes->extension, _VynCloseDisplay);

  info->display = dpy;
  info->defaults = nullptr;
  info->hasRender =
      render_ext && XRenderFindVisualFormat(dpy, DefaultVisual(dpy, DefaultScreen(dpy))) != nullptr;
  info->freeGlyphsOk = ZtTrue;
  if (info->hasRender) {
    int major = 0, minor = 0;
    if (!XRenderQueryVersion(dpy, &major, &minor)) major = -1;
    info->freeGlyphsOk = _VynRenderFreesGlyphs(major, minor);
  }

  XRenderPictFormat templ{};
  templ.type = PictTypeDirect;
  templ.depth = 32;
  templ.direct.redMask = 0xff;
  templ.direct.greenMask = 0xff;
  templ.direct.blueMask = 0xff;
  templ.direct.alphaMask = 0xff;
  info->argbFormat = XRenderFindFormat(dpy,
                                       PictFormatType | PictFormatDepth | PictFormatRedMask |
                                           PictFormatGreenMask | PictFormatBlueMask | PictFormatAlphaMask,
                                       &templ, 0);

  if (VynDebug() & kDbgDisplay) {
    vyndpy_print_format(dpy);
    std::printf("VynDisplayInfoGet initialized, hasRender set to \"%s\"\n",
                info->hasRender ? "True" : "False");
  }

  for (VynSource& s : info->sources) {
    s.screen = -1;
    s.picture = 0;
  }
  info->fonts = nullptr;
  info->glyphBytes = 0;
  info->unrefFontCount = 0;
  // Linked before the limits are read: reading them looks the display up.
  info->next = globals.displays;
  globals.displays = info;

  info->maxGlyphBytes = static_cast<unsigned long>(VynDefaultGetInteger(
      dpy, kObjMaxGlyphMemory, 0, static_cast<int>(kDefaultDisplayGlyphBytes)));
  if (VynDebug() & kDbgCache) std::printf("global max cache memory %ld\n", info->maxGlyphBytes);
  info->maxUnrefFonts = VynDefaultGetInteger(dpy, kObjMaxUnrefFonts, 0, kDefaultMaxUnrefFonts);
  if (VynDebug() & kDbgCache) std::printf("global max unref fonts %d\n", info->maxUnrefFonts);
  for (VynFont*& b : info->fontBuckets) b = nullptr;
  return info;
}

int _VynCloseDisplay(Display* dpy, XExtCodes* codes) {
  VynDisplayInfo* info = globals.displays;
  while (info && info->extCodes != codes) info = info->next;
  if (!info) return 0;
  // Every idle font goes; fonts still referenced are the application's.
  info->maxUnrefFonts = 0;
  VynFontManageMemory(dpy);
  for (VynDisplayInfo** prev = &globals.displays; *prev; prev = &(*prev)->next) {
    if (*prev == info) {
      *prev = info->next;
      break;
    }
  }
  if (info->defaults) ZtPatternDestroy(info->defaults);
  Free(info);
  return 0;
}

extern "C" VYN_API Bool VynDefaultHasRender(Display* dpy) {
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  return info ? info->hasRender : False;
}

extern "C" VYN_API Bool VynDefaultSet(Display* dpy, ZtPattern* defaults) {
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  if (!info) return False;
  if (info->defaults) ZtPatternDestroy(info->defaults);
  info->defaults = defaults;
  if (!info->maxGlyphBytes) info->maxGlyphBytes = kDefaultDisplayGlyphBytes;
  info->maxGlyphBytes = static_cast<unsigned long>(
      VynDefaultGetInteger(dpy, kObjMaxGlyphMemory, 0, static_cast<int>(info->maxGlyphBytes)));
  if (!info->maxUnrefFonts) info->maxUnrefFonts = kDefaultMaxUnrefFonts;
  info->maxUnrefFonts = VynDefaultGetInteger(dpy, kObjMaxUnrefFonts, 0, info->maxUnrefFonts);
  return True;
}

extern "C" VYN_API int VynDefaultParseBool(const char* v) {
  if (!v) return -1;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  switch (lower(v[0])) {
    case 't':
    case 'y':
    case '1':
      return 1;
    case 'f':
    case 'n':
    case '0':
      return 0;
    case 'o':
      switch (lower(v[1])) {
        case 'n':
          return 1;
        case 'f':
          return 0;
        default:
          return -1;
      }
    default:
      return -1;
  }
}

Bool _VynDefaultInitBool(Display* dpy, ZtPattern* pat, const char* option) {
  const char* v = XGetDefault(dpy, "Vyn", option);
  if (!v) return True;
  const int b = VynDefaultParseBool(v);
  if (b < 0) return True;
  return ZtPatternAddBool(pat, option, b ? ZtTrue : ZtFalse);
}

Bool _VynDefaultInitDouble(Display* dpy, ZtPattern* pat, const char* option) {
  const char* v = XGetDefault(dpy, "Vyn", option);
  if (!v) return True;
  char* end;
  const double d = std::strtod(v, &end);
  if (end == v) return True;
  return ZtPatternAddDouble(pat, option, d);
}

Bool _VynDefaultInitInteger(Display* dpy, ZtPattern* pat, const char* option) {
  const char* v = XGetDefault(dpy, "Vyn", option);
  if (!v) return True;
  int i;
  if (!ZtNameConstant(v, &i)) {
    char* end;
    i = static_cast<int>(std::strtol(v, &end, 0));
    if (end == v) return True;
  }
  return ZtPatternAddInteger(pat, option, i);
}

ZtPattern* _VynDefaultInit(Display* dpy) {
  _VynNameInit();  // the words of "lcdfilter" read as their values
  ZtPattern* pat = ZtPatternCreate();
  if (!pat) return nullptr;
  for (const VyndpyOption& o : kVyndpyOptions) {
    Bool ok = True;
    switch (o.kind) {
      case VyndpyKind::kBool:
        ok = _VynDefaultInitBool(dpy, pat, o.name);
        break;
      case VyndpyKind::kDouble:
        ok = _VynDefaultInitDouble(dpy, pat, o.name);
        break;
      case VyndpyKind::kInteger:
        ok = _VynDefaultInitInteger(dpy, pat, o.name);
        break;
    }
    if (!ok) {
      ZtPatternDestroy(pat);
      return nullptr;
    }
  }
  return pat;
}

ZtResult _VynDefaultGet(Display* dpy, const char* object, int screen, ZtValue* value) {
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  if (!info) return ZtResultNoMatch;
  if (!info->defaults) {
    info->defaults = _VynDefaultInit(dpy);
    if (!info->defaults) return ZtResultNoMatch;
  }
  ZtResult r = ZtPatternGet(info->defaults, object, screen, value);
  if (r == ZtResultNoId && screen > 0) r = ZtPatternGet(info->defaults, object, 0, value);
  return r;
}

extern "C" VYN_API Bool VynDefaultGetBool(Display* dpy, const char* object, int screen, Bool def) {
  ZtValue v;
  if (_VynDefaultGet(dpy, object, screen, &v) != ZtResultMatch || v.type != ZtTypeBool) return def;
  return v.u.boolValue;
}

extern "C" VYN_API int VynDefaultGetInteger(Display* dpy, const char* object, int screen, int def) {
  ZtValue v;
  if (_VynDefaultGet(dpy, object, screen, &v) != ZtResultMatch || v.type != ZtTypeInteger) return def;
  return v.u.intValue;
}

extern "C" VYN_API double VynDefaultGetDouble(Display* dpy, const char* object, int screen, double def) {
  ZtValue v;
  if (_VynDefaultGet(dpy, object, screen, &v) != ZtResultMatch || v.type != ZtTypeDouble) return def;
  return v.u.doubleValue;
}

extern "C" VYN_API void VynDefaultSubstitute(Display* dpy, int screen, ZtPattern* pattern) {
  ZtValue v;
  auto absent = [&](const char* object) { return ZtPatternGet(pattern, object, 0, &v) == ZtResultNoMatch; };
  if (absent(kObjRender))
    ZtPatternAddBool(pattern, kObjRender, VynDefaultGetBool(dpy, kObjRender, screen, VynDefaultHasRender(dpy)));
  if (absent(kObjAntialias))
    ZtPatternAddBool(pattern, kObjAntialias, VynDefaultGetBool(dpy, kObjAntialias, screen, True));
  if (absent(kObjRgba)) ZtPatternAddInteger(pattern, kObjRgba, VynDefaultGetInteger(dpy, kObjRgba, screen, 0));
  if (absent(kObjLcdFilter)) {
    const int filter = VynDefaultGetInteger(dpy, kObjLcdFilter, screen, kLcdOwn);
    if (filter != kLcdOwn) ZtPatternAddInteger(pattern, kObjLcdFilter, filter);
  }
  if (absent(kObjMinspace))
    ZtPatternAddBool(pattern, kObjMinspace, VynDefaultGetBool(dpy, kObjMinspace, screen, False));
  if (absent(kObjDpi))
    ZtPatternAddDouble(pattern, kObjDpi, VynDefaultGetDouble(dpy, kObjDpi, screen, vyndpy_screen_dpi(dpy, screen)));
  if (absent(kObjScale)) ZtPatternAddDouble(pattern, kObjScale, VynDefaultGetDouble(dpy, kObjScale, screen, 1.0));
  if (absent(kObjMaxGlyphMemory))
    ZtPatternAddInteger(pattern, kObjMaxGlyphMemory,
                        VynDefaultGetInteger(dpy, kObjMaxGlyphMemory, screen,
                                             static_cast<int>(kDefaultFontGlyphBytes)));
  ZtDefaultSubstitute(pattern);
}

void _VynDisplayValidateMemory(VynDisplayInfo* info) {
  unsigned long sum = 0;
  for (VynFont* f = info->fonts; f; f = Rec(f)->nextFont) sum += Rec(f)->glyphBytes;
  if (sum != info->glyphBytes)
    std::printf("Display glyph cache incorrect has %ld bytes, should have %ld\n", info->glyphBytes, sum);
}

void _VynDisplayManageMemory(Display* dpy) {
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  if (!info || !info->maxGlyphBytes) return;
  if (VynDebug() & kDbgCache) {
    if (info->glyphBytes > info->maxGlyphBytes)
      std::printf("Reduce global memory from %ld to %ld\n", info->glyphBytes, info->maxGlyphBytes);
    _VynDisplayValidateMemory(info);
  }
  while (info->glyphBytes > info->maxGlyphBytes) {
    // A byte position across all fonts: the victim is chosen with
    // probability proportional to the bytes it holds.
    unsigned long r = Random() % info->glyphBytes;
    VynFont* f = info->fonts;
    for (; f; f = Rec(f)->nextFont) {
      if (r < Rec(f)->glyphBytes) {
        _VynFontUncacheGlyph(dpy, f);
        break;
      }
      r -= Rec(f)->glyphBytes;
    }
    if (!f) break;  // the counters disagree; the check above reports it
  }
  if (VynDebug() & kDbgCache) _VynDisplayValidateMemory(info);
}

}  // namespace vyn
