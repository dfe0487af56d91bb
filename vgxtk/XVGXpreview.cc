// Encapsulated PostScript preview: the bounding-box scan, pixmaps made to a
// file's size, imaging a file through the display's shared context inside
// the protected procedure ExecPS, asynchronous imaging with a polling
// time-out, and the file functions for EPS files embedded in other files.
#include "XVGXpreview.hh"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "XVGXshare.hh"

namespace vgxtk {
namespace {

constexpr char kEndText[] =
    "\n$Orvik$VGX$Lib$Dict /execSuccess true put\nstop\n"
    "Magic end of data line )))))))))) 99#2 2#99 <xyz> // 7gsad,32h4ghNmndFgj2\n";
static_assert(kEndText[0] == '\n', "the closing text is sent in two parts");
constexpr char kRestoreText[] = "\n$Orvik$VGX$Lib$Dict /EPSFsave get restore grestore\n";
constexpr char kExecText[] = "\nexec\n";

bool StartsWith(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// A line that filled the buffer without ending continues on the next read.
bool FilledBuffer(const char* line, size_t len) {
  return len == kLineBuffer - 1 && line[len - 1] != '\n';
}

unsigned long BinaryCount(const char* line) {
  unsigned long count = 0;
  return std::sscanf(line, "%%%%BeginBinary: %lu", &count) == 1 ? count : 0;
}

void PassBinary(unsigned long& count, size_t len) { count = len > count ? 0 : count - len; }

void Rewind(FILE* f) {
  Globals& g = G();
  if (g.rewindFunction)
    g.rewindFunction(f, g.rewindClientData);
  else
    XVGXFileRewindFunc(f, nullptr);
}

char* Gets(char* buf, FILE* f) {
  Globals& g = G();
  return g.getsFunction ? g.getsFunction(buf, kLineBuffer, f, g.getsClientData)
                        : XVGXFileGetsFunc(buf, kLineBuffer, f, nullptr);
}

void RealSleep(int ms) {
  if (ms <= 0) return;
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void Sleep(int ms) {
  Globals& g = G();
  (g.sleepMillis ? g.sleepMillis : RealSleep)(ms);
}

// The pixels that cover `points` at pixelsPerPoint: the ceiling of the
// product, where a product within 1e-6 of a whole number is that number
// (150 dpi makes 792 points 1650.0000000000002 pixels, which are 1650).
double Cover(double points, double pixelsPerPoint) {
  double p = points * pixelsPerPoint, whole = std::round(p);
  return std::fabs(p - whole) <= 1e-6 ? whole : std::ceil(p);
}

// Pixel size of a bounding box at pixelsPerPoint; false when empty or too
// large for a pixmap.
bool PixelSize(const XRectangle& bbox, double pixelsPerPoint, int& w, int& h) {
  double pw = Cover(bbox.width, pixelsPerPoint);
  double ph = Cover(bbox.height, pixelsPerPoint);
  if (!(pw > 0) || !(ph > 0) || pw > SHRT_MAX || ph > SHRT_MAX) return false;
  w = static_cast<int>(pw);
  h = static_cast<int>(ph);
  return true;
}

ImagingStatus* FindImaging(VGXContext ctxt) {
  for (ImagingStatus* s = G().imagings; s; s = s->next)
    if (s->context == ctxt) return s;
  return nullptr;
}

void UnlinkImaging(ImagingStatus* s) {
  if (s->prev)
    s->prev->next = s->next;
  else
    G().imagings = s->next;
  if (s->next) s->next->prev = s->prev;
}

// Ends an imaging: asks whether the file failed, restores the save and the
// graphics state, pops the context parameters and gives the context its
// status procedure back.
int FinishImaging(VGXContext ctxt, VGXPointer pushCookie) {
  Bool failed = False;
  _VGXPCheckForError(ctxt, &failed);
  VGXWritePostScript(ctxt, kRestoreText, sizeof kRestoreText - 1);
  XVGXPopContextParameters(pushCookie);
  if (ImagingStatus* s = FindImaging(ctxt)) {
    UnlinkImaging(s);
    XVGXRegisterStatusProc(ctxt, s->previousStatusProc);
    Free(s);
  }
  return failed ? VGXStatusPostScriptError : VGXStatusSuccess;
}

void HandlePreviewStatus(VGXContext ctxt, int status) {
  ImagingStatus* s = FindImaging(ctxt);
  if (!s) return;
  Display* dpy = nullptr;
  XVGXXIDFromContext(&dpy, ctxt);
  if (!dpy) return;
  unsigned long last = LastKnownRequestProcessed(dpy);
  if (last < s->startRequest) {
    // The report belongs to work sent before this imaging.
    if (s->previousStatusProc) s->previousStatusProc(ctxt, status);
  } else if (last >= s->endRequest && status == VGX_STATUS_FROZEN) {
    *s->doneFlag = True;
  }
}

// Without a context the area the file would cover is filled: with pixel 1
// for a mask, else with a 2 by 2 stipple of black on white.
void FillInstead(Screen* screen, Drawable dest, const XRectangle& bbox, int xOffset, int yOffset,
                 double pixelsPerPoint, Bool createMask) {
  int w = 0, h = 0;
  if (!PixelSize(bbox, pixelsPerPoint, w, h)) return;
  Display* dpy = DisplayOfScreen(screen);
  int x = static_cast<int>(std::trunc((bbox.x + xOffset) * pixelsPerPoint));
  int y = static_cast<int>(std::trunc((bbox.y + yOffset) * pixelsPerPoint));
  GC gc = XCreateGC(dpy, dest, 0, nullptr);
  Pixmap stipple = None;
  if (createMask) {
    XSetFunction(dpy, gc, GXcopy);
    XSetForeground(dpy, gc, 1);
  } else {
    static const char pattern[] = {0x01, 0x02};
    stipple = XCreateBitmapFromData(dpy, dest, pattern, 2, 2);
    XSetStipple(dpy, gc, stipple);
    XSetFillStyle(dpy, gc, FillOpaqueStippled);
    XSetForeground(dpy, gc, BlackPixelOfScreen(screen));
    XSetBackground(dpy, gc, WhitePixelOfScreen(screen));
  }
  XFillRectangle(dpy, dest, gc, x, y, static_cast<unsigned int>(w),
                 static_cast<unsigned int>(h));
  XFreeGC(dpy, gc);
  if (stipple) XFreePixmap(dpy, stipple);
}

// The box of a "%%BoundingBox: llx lly urx ury" line: x and y are cut
// toward zero, the size reaches up to cover urx, ury.  0 when the line has
// no numbers, -1 when they do not fit an XRectangle.
int ParseBox(const char* line, XRectangle* bbox) {
  float llx, lly, urx, ury;
  if (std::sscanf(line, "%%%%BoundingBox: %f %f %f %f", &llx, &lly, &urx, &ury) != 4) return 0;
  double x = std::trunc(llx), y = std::trunc(lly);
  double w = std::ceil(urx - x), h = std::ceil(ury - y);
  if (!(x >= SHRT_MIN && x <= SHRT_MAX && y >= SHRT_MIN && y <= SHRT_MAX && w >= 0 &&
        w <= USHRT_MAX && h >= 0 && h <= USHRT_MAX))
    return -1;
  bbox->x = static_cast<short>(x);
  bbox->y = static_cast<short>(y);
  bbox->width = static_cast<unsigned short>(w);
  bbox->height = static_cast<unsigned short>(h);
  return 1;
}

}  // namespace

// A box given as "(atend)" is the last one with numbers that follows it
// (outside embedded documents): programs that write more than one in the
// trailer write the right one last.
bool ScanBoundingBox(FILE* f, XRectangle* bbox) {
  char line[kLineBuffer];
  int nesting = 0;
  unsigned long binary = 0;
  bool continued = false, atend = false, found = false;
  XRectangle last{};
  while (Gets(line, f)) {
    size_t len = std::strlen(line);
    bool wasContinued = continued;
    continued = len > 0 && FilledBuffer(line, len);
    if (binary > 0) {
      PassBinary(binary, len);
      continue;
    }
    if (wasContinued) continue;
    if (StartsWith(line, "%%BeginBinary:")) {
      binary = BinaryCount(line);
      continue;
    }
    if (StartsWith(line, "%%BeginDocument")) {
      ++nesting;
      continue;
    }
    if (std::strcmp(line, "%%EndDocument\n") == 0) {
      if (nesting > 0) --nesting;
      continue;
    }
    if (nesting > 0) continue;
    if (!atend &&
        (std::strcmp(line, "%%EndComments\n") == 0 || std::strcmp(line, "%%EndProlog\n") == 0))
      return false;
    if (!StartsWith(line, "%%BoundingBox:")) continue;
    XRectangle box{};
    int parsed = ParseBox(line, &box);
    if (atend) {
      // A trailer line that does not parse leaves the last good one.
      if (parsed > 0) {
        last = box;
        found = true;
      }
      continue;
    }
    if (parsed != 0) {
      if (parsed > 0) *bbox = box;
      return parsed > 0;
    }
    char word[8] = {};
    if (std::sscanf(line, "%%%%BoundingBox: %7s", word) == 1 && std::strcmp(word, "(atend)") == 0) {
      atend = true;
      continue;
    }
    return false;
  }
  if (found) *bbox = last;
  return found;
}

void SetSleepFunction(void (*sleep)(int ms)) { G().sleepMillis = sleep; }

}  // namespace vgxtk

using namespace vgxtk;

// ---- File functions --------------------------------------------------------

int XVGXSetFileFunctions(XVGXRewindFunction rewindFunction, void* rewindClientData,
                         XVGXGetsFunction getsFunction, void* getsClientData) {
  Globals& g = G();
  if (rewindFunction) {
    g.rewindFunction = rewindFunction;
    g.rewindClientData = rewindClientData;
  }
  if (getsFunction) {
    g.getsFunction = getsFunction;
    g.getsClientData = getsClientData;
  }
  return VGXStatusSuccess;
}

// A DOS EPS file starts with a binary header: the magic C5 D0 D3 C6, then
// the offset and length of the PostScript section (little-endian 32-bit),
// then those of a Windows metafile and a TIFF preview, which are not ours.
void XVGXFileRewindFunc(FILE* f, void*) {
  Globals& g = G();
  std::rewind(f);
  if (g.dosFile == f) g.dosFile = nullptr;
  unsigned char h[12];
  if (std::fread(h, 1, sizeof h, f) == sizeof h && h[0] == 0xC5 && h[1] == 0xD0 && h[2] == 0xD3 &&
      h[3] == 0xC6) {
    auto le32 = [&](int at) {
      return static_cast<unsigned long>(h[at]) | static_cast<unsigned long>(h[at + 1]) << 8 |
             static_cast<unsigned long>(h[at + 2]) << 16 | static_cast<unsigned long>(h[at + 3]) << 24;
    };
    unsigned long offset = le32(4), length = le32(8);
    if (offset <= LONG_MAX && length <= LONG_MAX - offset &&
        std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0) {
      g.dosFile = f;
      g.dosEnd = static_cast<long>(offset + length);
      return;
    }
  }
  std::rewind(f);
}

char* XVGXFileGetsFunc(char* buf, int size, FILE* f, void*) {
  Globals& g = G();
  if (f == g.dosFile) {
    long at = std::ftell(f);
    if (at < 0 || at >= g.dosEnd) return nullptr;
    if (g.dosEnd - at + 1 < size) size = static_cast<int>(g.dosEnd - at + 1);
  }
  return std::fgets(buf, size, f);
}

void XVGXEmbeddedEPSFRewindFunc(FILE* f, EmbeddedFileState* state) {
  state->nestingLevel = 0;
  state->binaryCount = 0;
  state->continuedLine = 0;
  if (state->startPosition < 0 || std::fseek(f, state->startPosition, SEEK_SET) != 0) {
    std::fseek(f, 0, SEEK_END);
    return;
  }
  // The start may be given at the "%%BeginDocument" line that announces the
  // embedded file, as it is when one embedded file follows another: that
  // line belongs to the enclosing file.
  char line[kLineBuffer];
  long at = std::ftell(f);
  if (!std::fgets(line, sizeof line, f) || !StartsWith(line, "%%BeginDocument"))
    std::fseek(f, at, SEEK_SET);
}

char* XVGXEmbeddedGetsFunc(char* buf, int size, FILE* f, EmbeddedFileState* state) {
  if (!std::fgets(buf, size, f)) {
    if (G().imaging) state->startPosition = -1;
    return nullptr;
  }
  size_t len = std::strlen(buf);
  bool wasContinued = state->continuedLine != 0;
  // Every delivered line says whether the next read continues it, so that
  // the line after a long one is looked at again.
  state->continuedLine = len > 0 && static_cast<int>(len) == size - 1 && buf[len - 1] != '\n';
  if (state->binaryCount > 0) {
    PassBinary(state->binaryCount, len);
    return buf;
  }
  if (wasContinued) return buf;
  if (StartsWith(buf, "%%BeginDocument")) {
    ++state->nestingLevel;
  } else if (StartsWith(buf, "%%BeginBinary:")) {
    state->binaryCount = BinaryCount(buf);
  } else if (std::strcmp(buf, "%%EndDocument\n") == 0) {
    if (state->nestingLevel == 0) {
      if (G().imaging) state->startPosition = std::ftell(f);
      return nullptr;
    }
    --state->nestingLevel;
  }
  return buf;
}

// ---- Pixmaps and imaging ---------------------------------------------------

int XVGXCreatePixmapForEPSF(VGXContext context, Screen* screen, FILE* epsf, int depth,
                            double pixelsPerPoint, Pixmap* p, XRectangle* pixelSize,
                            XRectangle* bbox) {
  if (!screen || !epsf || depth <= 0 || !(pixelsPerPoint > 0)) return VGXStatusIllegalValue;
  Display* dpy = DisplayOfScreen(screen);
  if (!context) context = XVGXGetSharedContext(dpy);
  Rewind(epsf);
  XRectangle box{};
  if (!ScanBoundingBox(epsf, &box)) return VGXStatusFailure;
  int w = 0, h = 0;
  if (!PixelSize(box, pixelsPerPoint, w, h)) return VGXStatusFailure;
  Pixmap pixmap = XCreatePixmap(dpy, RootWindowOfScreen(screen), static_cast<unsigned int>(w),
                                static_cast<unsigned int>(h), static_cast<unsigned int>(depth));
  if (p) *p = pixmap;
  if (pixelSize)
    *pixelSize = {0, 0, static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  if (bbox) *bbox = box;
  return context ? VGXStatusSuccess : VGXStatusNoExtension;
}

double XVGXPixelsPerPoint(Screen* screen) {
  if (!screen || WidthMMOfScreen(screen) <= 0) return 1.0;
  return WidthOfScreen(screen) * 25.4 / 72.0 / WidthMMOfScreen(screen);
}

void XVGXSetImagingTimeout(int timeStart, int maxDoubles) {
  G().timeStart = timeStart;
  G().maxDoubles = maxDoubles;
}

int XVGXImageFileIntoDrawable(VGXContext context, Screen* screen, Drawable dest, FILE* file,
                              int drawableHeight, int drawableDepth, XRectangle* bbox,
                              int xOffset, int yOffset, double pixelsPerPoint, Bool clear,
                              Bool createMask, Bool waitForCompletion, Bool* doneReturn) {
  if (!screen || dest == None || !file || !bbox || drawableHeight <= 0 || drawableDepth <= 0 ||
      !(pixelsPerPoint > 0) || (!waitForCompletion && !doneReturn))
    return VGXStatusIllegalValue;
  Display* dpy = DisplayOfScreen(screen);
  if (!context) context = XVGXGetSharedContext(dpy);
  if (!context) {
    FillInstead(screen, dest, *bbox, xOffset, yOffset, pixelsPerPoint, createMask);
    return VGXStatusNoExtension;
  }
  Rewind(file);
  unsigned long startRequest = 0;
  if (!waitForCompletion) {
    VGXWaitContext(context);
    startRequest = NextRequest(dpy);
  }
  Bool defined = False;
  int status = _XVGXTestComponentInitialized(context, ComponentPreview, &defined);
  if (status != VGXStatusSuccess) return status;
  if (!defined) {
    _XVGXSetComponentInitialized(context, ComponentPreview);
    _VGXPDefineExecFunction(context);
  }
  if (createMask && drawableDepth != 1) return VGXStatusIllegalValue;

  // A mask paints black as pixel 1 and white as pixel 0.
  XStandardColormap rgb{}, gray{};
  gray.red_max = 1;
  gray.red_mult = static_cast<unsigned long>(-1L);
  gray.base_pixel = 1;
  unsigned int flags = ContextParamDepth | ContextParamDrawable;
  if (createMask) flags |= ContextParamRGBMap | ContextParamGrayMap;
  VGXPointer cookie = nullptr;
  status = XVGXPushContextParameters(context, screen, drawableDepth, dest, drawableHeight,
                                     createMask ? &rgb : nullptr, createMask ? &gray : nullptr,
                                     flags, &cookie);
  if (status != VGXStatusSuccess) {
    // The push saved the graphics state even though it refused the
    // parameters; the context is left as it was found.
    XVGXPopContextParameters(cookie);
    return status;
  }

  _VGXPSetMatrix(context, xOffset, yOffset, pixelsPerPoint);
  if (clear) _VGXPClearArea(context, bbox->x, bbox->y, bbox->width, bbox->height);
  if (createMask) _VGXPSetMaskTransfer(context);
  _VGXPSaveBeforeExec(context, waitForCompletion ? False : True);
  VGXWritePostScript(context, kExecText, sizeof kExecText - 1);
  Globals& g = G();
  g.imaging = 1;
  char line[kLineBuffer];
  while (Gets(line, file)) VGXWritePostScript(context, line, static_cast<unsigned int>(std::strlen(line)));
  g.imaging = 0;
  // The closing text starts with a newline, which ends a last token the
  // file leaves without one.  A file that is still inside a token after it
  // would take the rest of the closing text into that token and leave the
  // context waiting for its end: the unfinished token is dropped with the
  // file's run instead (a reset), and the imaging ends here, whether or
  // not its caller meant to wait.
  VGXWritePostScript(context, kEndText, 1);
  if (VGXInsideToken(context)) {
    VGXResetContext(context);
    FinishImaging(context, cookie);
    return VGXStatusUnexpectedEOF;
  }
  VGXWritePostScript(context, kEndText + 1, sizeof kEndText - 2);

  if (waitForCompletion) return FinishImaging(context, cookie);

  *doneReturn = False;
  auto* s = static_cast<ImagingStatus*>(Calloc(1, sizeof(ImagingStatus)));
  if (!s) {
    // No record to wait with: the imaging is finished here and now.
    VGXWaitContext(context);
    if (XVGXGetContextStatus(context) == VGX_STATUS_FROZEN) XVGXUnfreezeContext(context);
    return FinishImaging(context, cookie);
  }
  s->context = context;
  s->pushCookie = cookie;
  s->doneFlag = doneReturn;
  s->startRequest = startRequest;
  s->endRequest = ULONG_MAX;
  s->previousStatusProc = XVGXRegisterStatusProc(context, HandlePreviewStatus);
  s->next = g.imagings;
  if (s->next) s->next->prev = s;
  g.imagings = s;
  XVGXSetStatusMask(context, 0, 0, VGX_FROZENMASK);

  int wait = g.timeStart;
  for (int k = 0;; ++k) {
    if (XVGXGetContextStatus(context) == VGX_STATUS_FROZEN) {
      XVGXUnfreezeContext(context);
      return FinishImaging(context, cookie);
    }
    if (k >= g.maxDoubles) break;
    Sleep(wait);
    wait *= 2;
  }
  s->endRequest = NextRequest(dpy) - 1;
  return VGXStatusImagingIncomplete;
}

int XVGXCheckImagingResults(VGXContext context, Screen* screen) {
  if (!context) {
    if (!screen) return VGXStatusIllegalValue;
    context = XVGXGetSharedContext(DisplayOfScreen(screen));
    if (!context) return VGXStatusNoExtension;
  }
  ImagingStatus* s = FindImaging(context);
  if (!s) return VGXStatusIllegalValue;
  if (XVGXGetContextStatus(context) != VGX_STATUS_FROZEN) return VGXStatusImagingIncomplete;
  XVGXUnfreezeContext(context);
  return FinishImaging(context, s->pushCookie);
}
