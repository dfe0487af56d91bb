// The toolkit's records: one per X display (in a process-wide list) and one
// per registered context (attached to the context as a vgx extension
// record), with the process-wide state of every module in one place.
#ifndef VGXTK_XVGXSHARE_HH
#define VGXTK_XVGXSHARE_HH

#include <vgxtk/vgxtk.h>

#include <cstddef>
#include <cstdio>

namespace vgxtk {

enum ExtensionState { kExtensionPresent = 0, kExtensionAbsent = 1, kExtensionUnknown = 2 };

struct DisplayInfo {
  Display* display;
  int extensionState;
  VGXContext sharedContext;
  int screenCount;
  int* depthCounts;  // per screen
  int** depthLists;  // per screen, from XListDepths
  GC** sharedGCs;    // per screen, one slot per listed depth
  DisplayInfo* next;
};

struct ContextInfo {
  VGXContextExtensionRec ext;  // id and link: vgx's
  VGXContext textContext;
  int chained;
  unsigned int componentFlags;
  DisplayInfo* displayInfo;
};

// An asynchronous imaging in progress.
struct ImagingStatus {
  VGXContext context;
  VGXPointer pushCookie;
  Bool* doneFlag;
  unsigned long startRequest;
  unsigned long endRequest;
  XVGXStatusProc previousStatusProc;
  ImagingStatus* prev;
  ImagingStatus* next;
};

struct Globals {
  DisplayInfo* displays = nullptr;
  int extensionId = 0;  // 0: not yet asked from vgx
  // EPS preview
  XVGXRewindFunction rewindFunction = nullptr;  // null: the default
  void* rewindClientData = nullptr;
  XVGXGetsFunction getsFunction = nullptr;
  void* getsClientData = nullptr;
  int timeStart = 200;
  int maxDoubles = 3;
  int imaging = 0;
  ImagingStatus* imagings = nullptr;
  // The DOS EPS file the default rewind function last found, and where its
  // PostScript section ends: the default gets function stops there.
  FILE* dosFile = nullptr;
  long dosEnd = -1;
  // Waits between status checks; tests put a recorder here.
  void (*sleepMillis)(int ms) = nullptr;
  // Allocation failure injection: when above 0, the allocation that brings
  // it to 0 fails.
  long failAllocationAt = 0;
};
Globals& G();

// calloc and free of the toolkit's records (failure can be injected).
void* Calloc(size_t count, size_t size);
void Free(void* p);

// The display's record, found or created (null when memory ran out).
DisplayInfo* FindDisplayInfo(Display* dpy);
// The context's record, or null.
ContextInfo* FindContextInfo(VGXContext ctxt);
// The shared GC of a screen and depth, made on first use; null when the
// screen does not list the depth.
GC SharedGC(DisplayInfo* info, Screen* screen, int depth);
// A fresh user-object index from vgx, never 0.
int NewUserObjectIndex();

}  // namespace vgxtk

#endif  // VGXTK_XVGXSHARE_HH
