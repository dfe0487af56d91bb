// Font listing: the fonts zenolib knows that match a request, each with the
// objects asked for.
#include "vynint.hh"

#include <cstdarg>

namespace vyn {
namespace {

// Steps over the (object, type, value) triples up to their null object;
// false at a type that cannot be read.
bool vynlist_skip_triples(va_list* va) {
  while (va_arg(*va, const char*)) {
    switch (va_arg(*va, int)) {
      case ZtTypeInteger:
      case ZtTypeBool:
        (void)va_arg(*va, int);
        break;
      case ZtTypeDouble:
        (void)va_arg(*va, double);
        break;
      case ZtTypeString:
      case ZtTypeMatrix:
      case ZtTypeCharSet:
      case ZtTypeFTFace:
        (void)va_arg(*va, void*);
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" VYN_API ZtFontSet* VynListFontsPatternObjects(Display*, int, ZtPattern* pattern, ZtObjectSet* objects) {
  return ZtFontList(nullptr, pattern, objects);
}

extern "C" VYN_API ZtFontSet* VynListFonts(Display* dpy, int screen, ...) {
  va_list va;
  va_start(va, screen);
  ZtPattern* pattern = ZtPatternVaBuild(nullptr, va);
  if (!pattern || !vynlist_skip_triples(&va)) {
    va_end(va);
    if (pattern) ZtPatternDestroy(pattern);
    return nullptr;
  }
  ZtObjectSet* objects = ZtObjectSetCreate();
  while (const char* object = va_arg(va, const char*)) {
    if (objects && !ZtObjectSetAdd(objects, object)) {
      ZtObjectSetDestroy(objects);
      objects = nullptr;
    }
  }
  va_end(va);
  ZtFontSet* fonts = VynListFontsPatternObjects(dpy, screen, pattern, objects);
  ZtPatternDestroy(pattern);
  ZtObjectSetDestroy(objects);
  return fonts;
}

}  // namespace vyn
