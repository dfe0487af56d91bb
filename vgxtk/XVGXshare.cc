// Shared contexts and context parameters: the toolkit's records per display
// and per context, the display's shared context, the shared GCs, context
// parameters with push and pop, graphics states kept as user objects,
// component flags and the tracing text context.
#include "XVGXshare.hh"

#include <cstdlib>

#include "XVGXswraps.hh"

namespace vgxtk {

// The state is built on the first call and lives until the process ends, so code that runs during
// static initialisation can use it too.
Globals& G() {
  static Globals g;
  return g;
}

// A count of 0 still allocates one element, so null means failure and not an empty request. The
// zero fill matters, because FreeDisplayRecord tests lists and GC slots for null before it
// releases them.
void* Calloc(size_t count, size_t size) {
  Globals& g = G();
  // With failAllocationAt at 3, two calls succeed and the third returns null. The counter then
  // rests at 0, which turns the injection off.
  if (g.failAllocationAt > 0 && --g.failAllocationAt == 0) return nullptr;
  return std::calloc(count ? count : 1, size);
}

void Free(void* p) { std::free(p); }

namespace {

// Accepts a half-built record: only the first screenCount screens are visited, and lists or slots
// that are still null are skipped. It must run while the display is open, because XFreeGC uses it.
void FreeDisplayRecord(DisplayInfo* info) {
  for (int s = 0; s < info->screenCount; ++s) {
    if (info->sharedGCs && info->sharedGCs[s]) {
      for (int k = 0; k < info->depthCounts[s]; ++k)
        if (info->sharedGCs[s][k]) XFreeGC(info->display, info->sharedGCs[s][k]);
      Free(info->sharedGCs[s]);
    }
    // This list was allocated by XListDepths, so it goes back through XFree and not through Free.
    if (info->depthLists && info->depthLists[s]) XFree(info->depthLists[s]);
  }
  Free(info->sharedGCs);
  Free(info->depthLists);
  Free(info->depthCounts);
  Free(info);
}

// A new display record with each screen's depths and empty GC slots, or
// null when memory ran out.
DisplayInfo* NewDisplayInfo(Display* dpy) {
  auto* info = static_cast<DisplayInfo*>(Calloc(1, sizeof(DisplayInfo)));
  if (!info) return nullptr;
  info->display = dpy;
  // The zero fill would read as kExtensionPresent, whose value is 0, so the unknown state has to
  // be set explicitly.
  info->extensionState = kExtensionUnknown;
  int screens = ScreenCount(dpy);
  info->depthCounts = static_cast<int*>(Calloc(static_cast<size_t>(screens), sizeof(int)));
  info->depthLists = static_cast<int**>(Calloc(static_cast<size_t>(screens), sizeof(int*)));
  info->sharedGCs = static_cast<GC**>(Calloc(static_cast<size_t>(screens), sizeof(GC*)));
  // screenCount is still 0 here, so the cleanup releases the arrays and looks at no screen.
  if (!info->depthCounts || !info->depthLists || !info->sharedGCs) {
    FreeDisplayRecord(info);
    return nullptr;
  }
  for (int s = 0; s < screens; ++s) {
    // Raised before the screen is filled in, so that a failure later in this pass also releases
    // this screen's depth list.
    info->screenCount = s + 1;
    int count = 0;
    info->depthLists[s] = XListDepths(dpy, s, &count);
    // When Xlib gives no list the count is 0, and SharedGC then finds no depth on this screen.
    info->depthCounts[s] = info->depthLists[s] ? count : 0;
    info->sharedGCs[s] =
        static_cast<GC*>(Calloc(static_cast<size_t>(info->depthCounts[s]), sizeof(GC)));
    if (!info->sharedGCs[s]) {
      FreeDisplayRecord(info);
      return nullptr;
    }
  }
  return info;
}

// The context's record, found or created and linked to its display's
// record; null for a context without a display or when memory ran out.
ContextInfo* FindOrAttachContextInfo(VGXContext ctxt, Display* dpy) {
  // An attached record is returned even when dpy is null; the display matters only for making a
  // new one.
  if (ContextInfo* rec = FindContextInfo(ctxt)) return rec;
  if (!dpy) return nullptr;
  DisplayInfo* display = FindDisplayInfo(dpy);
  if (!display) return nullptr;
  auto* rec = static_cast<ContextInfo*>(Calloc(1, sizeof(ContextInfo)));
  if (!rec) return nullptr;
  // One id serves all contexts of the process. While it is 0 no record can have been attached,
  // which is why FindContextInfo and DropContext stop early on 0.
  if (G().extensionId == 0) G().extensionId = VGXGenerateExtensionRecID();
  // The id must be in the record before it is added, since lookup and removal find the record by
  // that id.
  rec->ext.extensionId = G().extensionId;
  rec->displayInfo = display;
  VGXAddContextExtensionRec(ctxt, &rec->ext);
  return rec;
}

void InstallLibDict(VGXContext ctxt, ContextInfo* rec) {
  // A second install would put a new, empty dictionary over the old one and lose what was defined
  // in it, such as ExecPS. The flag limits it to once per record.
  if (rec->componentFlags & ComponentLibDict) return;
  rec->componentFlags |= ComponentLibDict;
  _VGXSInstallVGXlibDict(ctxt);
}

// Removes the context's record; destroys the context's space too when
// destroyContext is set.
void DropContext(VGXContext ctxt, bool destroyContext) {
  if (!ctxt || G().extensionId == 0) return;
  // The cast back from the extension record works because ext is the first member of ContextInfo.
  auto* rec =
      reinterpret_cast<ContextInfo*>(VGXRemoveContextExtensionRec(ctxt, G().extensionId));
  // A context without a record is left alone, even when destroyContext is set.
  if (!rec) return;
  // Clearing the pointer keeps the display from handing out a context that is going away; the next
  // XVGXGetSharedContext creates a new one.
  if (rec->displayInfo && rec->displayInfo->sharedContext == ctxt)
    rec->displayInfo->sharedContext = nullptr;
  if (destroyContext) VGXDestroySpace(ctxt->space);
  // The text context was made for this record by XVGXChainTextContext, so it is destroyed with the
  // record in both modes.
  if (rec->textContext) VGXDestroySpace(rec->textContext->space);
  Free(rec);
}

bool SameDisplay(Screen* screen, Display* dpy) {
  return screen && dpy && DisplayOfScreen(screen) == dpy;
}

}  // namespace

// Looking up an unknown display creates its record and puts it at the head of the list, so even a
// plain query can allocate.
DisplayInfo* FindDisplayInfo(Display* dpy) {
  if (!dpy) return nullptr;
  Globals& g = G();
  for (DisplayInfo* info = g.displays; info; info = info->next)
    if (info->display == dpy) return info;
  DisplayInfo* info = NewDisplayInfo(dpy);
  if (!info) return nullptr;
  info->next = g.displays;
  g.displays = info;
  return info;
}

ContextInfo* FindContextInfo(VGXContext ctxt) {
  if (!ctxt || G().extensionId == 0) return nullptr;
  return reinterpret_cast<ContextInfo*>(VGXGetContextExtensionRec(ctxt, G().extensionId));
}

// The GC stays owned by the display record and goes to every caller that asks for the same screen
// and depth, so a caller must not free it.
GC SharedGC(DisplayInfo* info, Screen* screen, int depth) {
  if (!info || !screen) return nullptr;
  int s = XScreenNumberOfScreen(screen);
  if (s < 0 || s >= info->screenCount) return nullptr;
  for (int k = 0; k < info->depthCounts[s]; ++k) {
    if (info->depthLists[s][k] != depth) continue;
    // This is a reference into the table: assigning gc below fills the slot, and the next call
    // returns the same GC. If creation fails, the slot stays null and is tried again.
    GC& gc = info->sharedGCs[s][k];
    if (gc) return gc;
    Display* dpy = info->display;
    // The root window has the default depth and can serve as the drawable itself. With a default
    // of 24, a request for 24 uses the root window and one for 8 goes through a pixmap.
    if (depth == DefaultDepthOfScreen(screen)) {
      gc = XCreateGC(dpy, RootWindowOfScreen(screen), 0, nullptr);
    } else {
      // A GC can only be made on a drawable of its depth; the pixmap is
      // needed for that moment only.
      Pixmap p = XCreatePixmap(dpy, RootWindowOfScreen(screen), 1, 1,
                               static_cast<unsigned int>(depth));
      gc = XCreateGC(dpy, p, 0, nullptr);
      XFreePixmap(dpy, p);
    }
    return gc;
  }
  return nullptr;
}

int NewUserObjectIndex() {
  // Index 0 is never handed out: callers take 0 for "no object".
  int index = VGXNewUserObjectIndex();
  return index != 0 ? index : VGXNewUserObjectIndex();
}

}  // namespace vgxtk

using namespace vgxtk;

// ---- Context registry and shared context ----------------------------------

void XVGXRegisterContext(VGXContext context, Bool makeSharedContext) {
  if (!context) return;
  Display* dpy = nullptr;
  XVGXXIDFromContext(&dpy, context);
  ContextInfo* rec = FindOrAttachContextInfo(context, dpy);
  if (!rec) return;
  // This replaces the context that was shared before, which is neither destroyed nor unregistered
  // here.
  if (makeSharedContext) rec->displayInfo->sharedContext = context;
  rec->displayInfo->extensionState = kExtensionPresent;
  InstallLibDict(context, rec);
}

VGXContext XVGXGetSharedContext(Display* dpy) {
  DisplayInfo* info = FindDisplayInfo(dpy);
  // An earlier failure to create a context is remembered, so later calls return at once until the
  // state is set back to present, as XVGXRegisterContext does.
  if (!info || info->extensionState == kExtensionAbsent) return nullptr;
  if (info->sharedContext) {
    info->extensionState = kExtensionPresent;
    return info->sharedContext;
  }
  VGXContext ctxt = XVGXCreateSimpleContext(dpy, None, nullptr, 0, 0, VGXDefaultTextBackstop,
                                            VGXDefaultErrorProc, nullptr);
  if (!ctxt) {
    info->extensionState = kExtensionAbsent;
    return nullptr;
  }
  ContextInfo* rec = FindOrAttachContextInfo(ctxt, dpy);
  if (!rec) {
    // Out of memory, not out of PostScript: a later call may try again.
    VGXDestroySpace(ctxt->space);
    return nullptr;
  }
  info->sharedContext = ctxt;
  // The dictionary must exist before the depth is set, because the procedure that sets it begins
  // by opening that dictionary. The depth call also needs the record attached above.
  InstallLibDict(ctxt, rec);
  Screen* screen = DefaultScreenOfDisplay(dpy);
  XVGXSetContextDepth(ctxt, screen, DefaultDepthOfScreen(screen));
  info->extensionState = kExtensionPresent;
  return ctxt;
}

void XVGXDestroySharedContext(VGXContext context) { DropContext(context, true); }

void XVGXUnregisterContext(VGXContext context) { DropContext(context, false); }

void XVGXFreeDisplayInfo(Display* dpy) {
  // p points at the link that leads to the record, so the head and later records are unlinked the
  // same way. An unknown display leaves the list unchanged.
  for (DisplayInfo** p = &G().displays; *p; p = &(*p)->next) {
    if ((*p)->display != dpy) continue;
    DisplayInfo* info = *p;
    *p = info->next;
    FreeDisplayRecord(info);
    return;
  }
}

Bool XVGXExtensionPresent(Display* dpy) {
  DisplayInfo* info = FindDisplayInfo(dpy);
  // Without a record there is nowhere to keep the answer, so the extension is asked directly on
  // each such call.
  if (!info) return dpy && XVGXLInit(dpy, nullptr, nullptr) != -1 ? True : False;
  if (info->extensionState == kExtensionUnknown)
    info->extensionState =
        XVGXLInit(dpy, nullptr, nullptr) == -1 ? kExtensionAbsent : kExtensionPresent;
  return info->extensionState == kExtensionPresent ? True : False;
}

int XVGXChainTextContext(VGXContext context, Bool enable) {
  ContextInfo* rec = FindContextInfo(context);
  if (!rec) return VGXStatusUnregisteredContext;
  bool on = enable != False;
  // Asking for the state the context is already in does nothing, so the context is not chained or
  // unchained twice.
  if (on == (rec->chained != 0)) return VGXStatusSuccess;
  if (!on) {
    VGXUnchainContext(rec->textContext);
    rec->chained = 0;
    return VGXStatusSuccess;
  }
  // The text context is created on the first enable and kept when chaining is turned off, so a
  // later enable chains the same one again.
  if (!rec->textContext) {
    rec->textContext = VGXCreateTextContext(VGXDefaultTextBackstop, VGXDefaultErrorProc);
    if (!rec->textContext) return VGXStatusNoExtension;
  }
  if (VGXChainContext(context, rec->textContext) != 0) return VGXStatusFailure;
  // Set only after the chaining worked, so that a failed call can be repeated.
  rec->chained = 1;
  return VGXStatusSuccess;
}

int _XVGXSetComponentInitialized(VGXContext context, unsigned int bit) {
  ContextInfo* rec = FindContextInfo(context);
  if (!rec) return VGXStatusUnregisteredContext;
  rec->componentFlags |= bit;
  return VGXStatusSuccess;
}

int _XVGXTestComponentInitialized(VGXContext context, unsigned int bit, Bool* result) {
  ContextInfo* rec = FindContextInfo(context);
  if (result) *result = rec && (rec->componentFlags & bit) ? True : False;
  return rec ? VGXStatusSuccess : VGXStatusUnregisteredContext;
}

// ---- Context parameters ----------------------------------------------------

int XVGXSetContextParameters(VGXContext context, Screen* screen, int depth,
                             Drawable drawable, int height, XStandardColormap* rgbMap,
                             XStandardColormap* grayMap, unsigned int flags) {
  ContextInfo* rec = FindContextInfo(context);
  if (!rec) return VGXStatusUnregisteredContext;
  Display* dpy = nullptr;
  XVGXXIDFromContext(&dpy, context);

  // Everything is checked before anything is sent, so that a refused call
  // leaves the context as it was.
  int gcId = 0;
  if (flags & ContextParamDepth) {
    // The GC must come from the context's own display. A screen of another display, or a depth the
    // screen does not list, ends in a null GC and a refusal.
    GC gc = SameDisplay(screen, dpy) ? SharedGC(rec->displayInfo, screen, depth) : nullptr;
    if (!gc) return VGXStatusIllegalValue;
    // The interpreter works with the server's id of the GC, not with the client's GC pointer.
    gcId = static_cast<int>(XGContextFromGC(gc));
  }
  if ((flags & ContextParamDrawable) && drawable != None && height <= 0)
    return VGXStatusIllegalValue;
  // Both maps start zeroed because their fields are sent even when not requested; the Bool
  // arguments tell the procedure to ignore them.
  XStandardColormap rgb{}, gray{};
  if (flags & ContextParamRGBMap) {
    if (rgbMap)
      rgb = *rgbMap;
    else
      XVGXGetDefaultColorMaps(dpy, screen, drawable, &rgb, nullptr);
  }
  if (flags & ContextParamGrayMap) {
    if (grayMap)
      gray = *grayMap;
    else
      XVGXGetDefaultColorMaps(dpy, screen, drawable, nullptr, &gray);
    // The context has one colormap for both maps. An RGB map on colormap 33 with a gray map on 41
    // is therefore refused when both are set in one call.
    if ((flags & ContextParamRGBMap) && gray.colormap != rgb.colormap)
      return VGXStatusIllegalValue;
  }
  if (flags & (ContextParamDepth | ContextParamDrawable | ContextParamRGBMap |
               ContextParamGrayMap)) {
    // Ids and pixel values are unsigned long in Xlib, but a binary object carries a 32-bit
    // integer.
    auto I = [](unsigned long v) { return static_cast<int>(v); };
    _VGXSSetContextParameters(
        context, gcId, I(drawable), height, I(rgb.colormap), I(rgb.base_pixel), I(rgb.red_max),
        I(rgb.red_mult), I(rgb.green_max), I(rgb.green_mult), I(rgb.blue_max),
        I(rgb.blue_mult), I(gray.base_pixel), I(gray.red_max), I(gray.red_mult),
        (flags & ContextParamDepth) ? True : False, (flags & ContextParamDrawable) ? True : False,
        (flags & ContextParamRGBMap) ? True : False, (flags & ContextParamGrayMap) ? True : False);
  }
  return VGXStatusSuccess;
}

int XVGXSetContextDepth(VGXContext context, Screen* screen, int depth) {
  return XVGXSetContextParameters(context, screen, depth, None, 0, nullptr, nullptr,
                                  ContextParamDepth);
}

// Sets the drawable without touching the GC or colour maps, through a procedure that does not use
// the library dictionary, so no record is looked up.
int XVGXSetContextDrawable(VGXContext context, Drawable drawable, int height) {
  if (drawable != None && height <= 0) return VGXStatusIllegalValue;
  _VGXSSetContextDrawable(context, static_cast<int>(drawable), height);
  return VGXStatusSuccess;
}

int XVGXSetContextRGBMap(VGXContext context, XStandardColormap* map) {
  return XVGXSetContextParameters(context, nullptr, 0, None, 0, map, nullptr,
                                  ContextParamRGBMap);
}

int XVGXSetContextGrayMap(VGXContext context, XStandardColormap* map) {
  return XVGXSetContextParameters(context, nullptr, 0, None, 0, nullptr, map,
                                  ContextParamGrayMap);
}

int XVGXPushContextParameters(VGXContext context, Screen* screen, int depth,
                              Drawable drawable, int height, XStandardColormap* rgbMap,
                              XStandardColormap* grayMap, unsigned int flags,
                              VGXPointer* pushCookieReturn) {
  // This refusal comes before the save and leaves the cookie unwritten, so there is nothing to
  // pop. After any other status the caller still owes a pop.
  if (!FindContextInfo(context)) return VGXStatusUnregisteredContext;
  // The save is made whatever the status; the pop undoes it.
  VGXgsave(context);
  int status = XVGXSetContextParameters(context, screen, depth, drawable, height, rgbMap,
                                        grayMap, flags);
  if (pushCookieReturn) *pushCookieReturn = context;
  return status;
}

// The cookie is the context itself and carries no depth, so pushes and pops must nest: each pop
// undoes the latest save.
int XVGXPopContextParameters(VGXPointer pushCookie) {
  auto context = static_cast<VGXContext>(pushCookie);
  if (!FindContextInfo(context)) return VGXStatusIllegalValue;
  VGXgrestore(context);
  return VGXStatusSuccess;
}

// ---- Graphics states -------------------------------------------------------

int XVGXCaptureContextGState(VGXContext context, VGXGState* gsReturn) {
  // The index is chosen on the client side, so the handle is returned without waiting for the
  // interpreter.
  int index = NewUserObjectIndex();
  if (gsReturn) *gsReturn = index;
  _VGXSCaptureGState(context, index);
  return VGXStatusSuccess;
}

int XVGXUpdateContextGState(VGXContext context, VGXGState gs) {
  _VGXSUpdateGState(context, gs);
  return VGXStatusSuccess;
}

int XVGXFreeContextGState(VGXContext context, VGXGState gs) {
  _VGXSUndefineUserObject(context, gs);
  return VGXStatusSuccess;
}

int XVGXSetContextGState(VGXContext context, VGXGState gs) {
  _VGXSRestoreGState(context, gs);
  return VGXStatusSuccess;
}

int XVGXPushContextGState(VGXContext context, VGXGState gs, VGXPointer* pushCookieReturn) {
  // The save must come before the state is replaced, since the pop returns to what was current at
  // this point.
  VGXgsave(context);
  XVGXSetContextGState(context, gs);
  if (pushCookieReturn) *pushCookieReturn = context;
  return VGXStatusSuccess;
}

int XVGXPopContextGState(VGXPointer pushCookie) {
  VGXgrestore(static_cast<VGXContext>(pushCookie));
  return VGXStatusSuccess;
}
