// Font lookup front ends: a request (triples, a font name or an XLFD name)
// becomes a pattern, gets the configuration's rules, the display's defaults
// and zenolib's defaults, is matched, and the match is opened.  Failures
// are told only under debug flag 1; every pattern made on the way is
// released.
#include "vynint.hh"

#include <cstdarg>
#include <cstdio>

namespace vyn {
namespace {

void vynfont_print(const char* label, const ZtPattern* p) {
  std::printf("%s", label);
  ZtPatternPrint(p);
}

// Matches request (which stays the caller's) and opens the match; the
// header of the debug report is printed by the caller.
VynFont* vynfont_open_request(Display* dpy, int screen, const ZtPattern* request) {
  const bool debug = (VynDebug() & kDbgOpen) != 0;
  ZtResult result;
  ZtPattern* match = VynFontMatch(dpy, screen, request, &result);
  if (debug) {
    if (match)
      vynfont_print("Match ", match);
    else
      std::printf("No Match\n");
  }
  if (!match) return nullptr;
  VynFont* font = VynFontOpenPattern(dpy, match);
  if (!font) {
    if (debug) std::printf("No Font\n");
    ZtPatternDestroy(match);
  }
  return font;
}

}  // namespace

extern "C" VYN_API ZtPattern* VynFontMatch(Display* dpy, int screen, const ZtPattern* pattern, ZtResult* result) {
  if (!VynInit(nullptr)) return nullptr;
  ZtPattern* p = ZtPatternDuplicate(pattern);
  if (!p) return nullptr;
  const bool debug = (VynDebug() & kDbgMatch) != 0;
  if (debug) vynfont_print("VynFontMatch pattern ", p);
  ZtConfigSubstitute(nullptr, p, ZtMatchPattern);
  if (debug) vynfont_print("VynFontMatch after ZtConfig substitutions ", p);
  VynDefaultSubstitute(dpy, screen, p);
  if (debug) vynfont_print("VynFontMatch after X resource substitutions ", p);
  ZtPattern* match = ZtFontMatch(nullptr, p, result);
  if (debug) vynfont_print("VynFontMatch result ", match);
  ZtPatternDestroy(p);
  return match;
}

extern "C" VYN_API VynFont* VynFontOpen(Display* dpy, int screen, ...) {
  va_list va;
  va_start(va, screen);
  ZtPattern* request = ZtPatternVaBuild(nullptr, va);
  va_end(va);
  const bool debug = (VynDebug() & kDbgOpen) != 0;
  if (!request) {
    if (debug) std::printf("VynFontOpen: Invalid pattern argument\n");
    return nullptr;
  }
  if (debug) vynfont_print("Pattern ", request);
  VynFont* font = vynfont_open_request(dpy, screen, request);
  ZtPatternDestroy(request);
  return font;
}

namespace {

VynFont* vynfont_open_parsed(Display* dpy, int screen, const char* kind, const char* text, ZtPattern* request,
                             const char* invalid) {
  const bool debug = (VynDebug() & kDbgOpen) != 0;
  if (debug) {
    std::printf("%s \"%s\": ", kind, text);
    if (request)
      ZtPatternPrint(request);
    else
      std::printf("%s", invalid);
  }
  if (!request) return nullptr;
  VynFont* font = vynfont_open_request(dpy, screen, request);
  ZtPatternDestroy(request);
  return font;
}

}  // namespace

extern "C" VYN_API VynFont* VynFontOpenName(Display* dpy, int screen, const char* name) {
  return vynfont_open_parsed(dpy, screen, "VynFontOpenName", name, ZtNameParse(name), "Invalid name\n");
}

extern "C" VYN_API VynFont* VynFontOpenXlfd(Display* dpy, int screen, const char* xlfd) {
  return vynfont_open_parsed(dpy, screen, "VynFontOpenXlfd", xlfd, VynXlfdParse(xlfd, False, False),
                             "Invalid xlfd\n");
}

}  // namespace vyn
