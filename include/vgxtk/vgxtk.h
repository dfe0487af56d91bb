/*
 * vgxtk: a PostScript display toolkit over the vgx client library.
 *
 * Shares one PostScript context per X display among the parts of a program,
 * points contexts at a GC, drawable and colour maps (with push and pop),
 * keeps graphics states in user objects, images Encapsulated PostScript
 * files into drawables (at once or asynchronously, with a time-out), and
 * sends user paths and user objects.  Every PostScript procedure travels as
 * one binary object sequence.  The toolkit keeps its records per process
 * and per display and is used from one thread.  Every function is exported
 * with VGXTK_API.
 */
#ifndef VGXTK_VGXTK_H
#define VGXTK_VGXTK_H

#include <stdio.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vgx/vgx.h>

#if defined(__GNUC__)
#define VGXTK_API __attribute__((visibility("default")))
#else
#define VGXTK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes, flags and handles ------------------------------------ */

/* The result of most toolkit calls. */
enum {
    VGXStatusSuccess = 0,             /* done */
    VGXStatusFailure = 1,             /* failed (no bounding box, empty size) */
    VGXStatusNoExtension = 2,         /* no PostScript context for the display */
    VGXStatusUnregisteredContext = 3, /* the context carries no toolkit record */
    VGXStatusIllegalValue = 4,        /* an argument is out of range or inconsistent */
    VGXStatusPostScriptError = 5,     /* the PostScript code that was run failed */
    VGXStatusImagingIncomplete = 6,   /* imaging is still going on */
    VGXStatusUnexpectedEOF = 7        /* the file ended inside a token or binary object sequence */
};

/* Which context parameters XVGXSetContextParameters sets. */
enum {
    ContextParamDepth = 1,    /* screen and depth, that is the GC */
    ContextParamDrawable = 2, /* drawable and its height */
    ContextParamRGBMap = 4,
    ContextParamGrayMap = 8
};

/* Component bits of _XVGXSetComponentInitialized; other bits are free. */
enum {
    ComponentLibDict = 1, /* the toolkit's private dictionary is installed */
    ComponentPreview = 2  /* the EPS imaging procedure is defined */
};

typedef int VGXGState;     /* a graphics state kept as a user object */
typedef void *VGXPointer;  /* a push cookie, handed back to the pop call */

/* ---- Shared contexts ------------------------------------------------------ */

/* Gives the context a toolkit record (installing the private dictionary once)
 * and, with makeSharedContext, makes it its display's shared context. */
VGXTK_API void XVGXRegisterContext(VGXContext context, Bool makeSharedContext);

/* The display's shared context, created on first use; null when the display
 * has no PostScript (asked once).  The toolkit owns it. */
VGXTK_API VGXContext XVGXGetSharedContext(Display *dpy);

/* Drops the context's record and destroys the context's space (with the
 * context) and its tracing text context.  A context without a record is left
 * alone. */
VGXTK_API void XVGXDestroySharedContext(VGXContext context);

/* Drops the context's record and its tracing text context; the context
 * stays. */
VGXTK_API void XVGXUnregisterContext(VGXContext context);

/* Releases the display's record with its depth lists and shared GCs.  Its
 * contexts are unregistered or destroyed before. */
VGXTK_API void XVGXFreeDisplayInfo(Display *dpy);

/* True when PostScript contexts can be had for the display (asked once). */
VGXTK_API Bool XVGXExtensionPresent(Display *dpy);

/* Chains (enable) or unchains a text context that prints what the context
 * is sent; the text context is made on first use and kept. */
VGXTK_API int XVGXChainTextContext(VGXContext context, Bool enable);

/* Records that a toolkit component has initialised the context. */
VGXTK_API int _XVGXSetComponentInitialized(VGXContext context, unsigned int bit);

/* Stores in *result whether any of the bits is set for the context. */
VGXTK_API int _XVGXTestComponentInitialized(VGXContext context, unsigned int bit,
                                            Bool *result);

/* ---- Context parameters ---------------------------------------------------- */

/* Points the context at the shared GC of screen and depth, the drawable
 * (origin at its lower left corner, height pixels up) and colour maps, as
 * flags says; a null map means the screen's default map. */
VGXTK_API int XVGXSetContextParameters(VGXContext context, Screen *screen, int depth,
                                       Drawable drawable, int height,
                                       XStandardColormap *rgbMap,
                                       XStandardColormap *grayMap, unsigned int flags);

/* XVGXSetContextParameters with one flag: the GC of screen and depth. */
VGXTK_API int XVGXSetContextDepth(VGXContext context, Screen *screen, int depth);
/* The drawable alone (its GC stays); needs no toolkit record. */
VGXTK_API int XVGXSetContextDrawable(VGXContext context, Drawable drawable, int height);
/* The colour cube alone (null: the default one). */
VGXTK_API int XVGXSetContextRGBMap(VGXContext context, XStandardColormap *map);
/* The gray ramp alone (null: the default one). */
VGXTK_API int XVGXSetContextGrayMap(VGXContext context, XStandardColormap *map);

/* gsave, then XVGXSetContextParameters; *pushCookieReturn is handed to
 * XVGXPopContextParameters, which undoes both. */
VGXTK_API int XVGXPushContextParameters(VGXContext context, Screen *screen, int depth,
                                        Drawable drawable, int height,
                                        XStandardColormap *rgbMap,
                                        XStandardColormap *grayMap, unsigned int flags,
                                        VGXPointer *pushCookieReturn);
VGXTK_API int XVGXPopContextParameters(VGXPointer pushCookie); /* 4: not a pushed context */

/* ---- Graphics states ------------------------------------------------------- */

/* Keeps the current graphics state as a new user object, stored in *gsReturn. */
VGXTK_API int XVGXCaptureContextGState(VGXContext context, VGXGState *gsReturn);
/* Refreshes the kept state from the current graphics state. */
VGXTK_API int XVGXUpdateContextGState(VGXContext context, VGXGState gs);
/* Drops the kept state. */
VGXTK_API int XVGXFreeContextGState(VGXContext context, VGXGState gs);
/* Makes the kept state current. */
VGXTK_API int XVGXSetContextGState(VGXContext context, VGXGState gs);
/* gsave, then XVGXSetContextGState; XVGXPopContextGState undoes both. */
VGXTK_API int XVGXPushContextGState(VGXContext context, VGXGState gs,
                                    VGXPointer *pushCookieReturn);
VGXTK_API int XVGXPopContextGState(VGXPointer pushCookie);

/* ---- The toolkit's PostScript procedures of contexts ---------------------- */
/* Each sends one binary object sequence with its arguments and waits for a
 * synchronous context; a null context sends nothing. */

VGXTK_API void _VGXSInstallVGXlibDict(VGXContext ctxt);
VGXTK_API void _VGXSSetContextParameters(VGXContext ctxt, int gc, int drawable, int height,
                                         int colormap, int rgbBase, int redMax,
                                         int redMult, int greenMax, int greenMult,
                                         int blueMax, int blueMult, int grayBase,
                                         int grayMax, int grayMult, Bool doGC,
                                         Bool doDrawable, Bool doRGB, Bool doGray);
VGXTK_API void _VGXSSetContextDrawable(VGXContext ctxt, int drawable, int height);
VGXTK_API void _VGXSCaptureGState(VGXContext ctxt, int index);
VGXTK_API void _VGXSUpdateGState(VGXContext ctxt, int index);
VGXTK_API void _VGXSRestoreGState(VGXContext ctxt, int index);
VGXTK_API void _VGXSDefineUserObject(VGXContext ctxt, int index);
VGXTK_API void _VGXSUndefineUserObject(VGXContext ctxt, int index);

/* ---- EPS preview ------------------------------------------------------------ */

typedef void (*XVGXRewindFunction)(FILE *f, void *clientData);
typedef char *(*XVGXGetsFunction)(char *buf, int size, FILE *f, void *clientData);

/* Where an EPS file embedded in another file begins, and the reader's place
 * in it; owned by the caller and given as client data to the embedded file
 * functions. */
typedef struct {
    long startPosition;         /* -1 once the enclosing file ended while imaging */
    int nestingLevel;           /* nested documents inside the embedded one */
    unsigned long binaryCount;  /* bytes of binary data still to pass over */
    int continuedLine;          /* the last read stopped inside a line */
} EmbeddedFileState;

/* Replaces the process-wide file functions; a null function leaves its pair
 * as it was.  Returns 0. */
VGXTK_API int XVGXSetFileFunctions(XVGXRewindFunction rewindFunction,
                                   void *rewindClientData, XVGXGetsFunction getsFunction,
                                   void *getsClientData);

/* The default file functions: rewind the stream; read one line (at most
 * size - 1 characters, newline kept).  A file with a DOS EPS binary header
 * is rewound to its PostScript section, and reading ends with that section. */
VGXTK_API void XVGXFileRewindFunc(FILE *f, void *data);
VGXTK_API char *XVGXFileGetsFunc(char *buf, int size, FILE *f, void *data);

/* File functions for an EPS file embedded in f at state->startPosition; the
 * file ends at its "%%EndDocument" line, after which startPosition points at
 * what follows. */
VGXTK_API void XVGXEmbeddedEPSFRewindFunc(FILE *f, EmbeddedFileState *state);
VGXTK_API char *XVGXEmbeddedGetsFunc(char *buf, int size, FILE *f,
                                     EmbeddedFileState *state);

/* Makes a pixmap (caller frees it) of the file's bounding box at
 * pixelsPerPoint on the screen; any out pointer may be null.  Returns 2 when
 * there is no context (the pixmap is made all the same). */
VGXTK_API int XVGXCreatePixmapForEPSF(VGXContext context, Screen *screen, FILE *epsf,
                                      int depth, double pixelsPerPoint, Pixmap *p,
                                      XRectangle *pixelSize, XRectangle *bbox);

/* The screen's pixels per PostScript point. */
VGXTK_API double XVGXPixelsPerPoint(Screen *screen);

/* The polling of asynchronous imaging: first wait timeStart milliseconds,
 * doubled at most maxDoubles times. */
VGXTK_API void XVGXSetImagingTimeout(int timeStart, int maxDoubles);

/* Images the EPS file into dest; done is required when waitForCompletion is
 * False and becomes True once a later imaging status arrives.  A file that
 * ends inside a token or binary object sequence is finished at once, with
 * what it painted kept, and gives VGXStatusUnexpectedEOF. */
VGXTK_API int XVGXImageFileIntoDrawable(VGXContext context, Screen *screen, Drawable dest,
                                        FILE *file, int drawableHeight, int drawableDepth,
                                        XRectangle *bbox, int xOffset, int yOffset,
                                        double pixelsPerPoint, Bool clear, Bool createMask,
                                        Bool waitForCompletion, Bool *doneReturn);

/* Finishes an asynchronous imaging when the context has completed it (0 or
 * 5), else 6. */
VGXTK_API int XVGXCheckImagingResults(VGXContext context, Screen *screen);

/* ---- The toolkit's PostScript procedures of EPS preview ------------------ */
/* As above; _VGXPCheckForError also waits for its answer and stores True in
 * *err when the file failed (or no answer came). */

VGXTK_API void _VGXPSetMatrix(VGXContext ctxt, int xOffset, int yOffset,
                              double pixelsPerPoint);
VGXTK_API void _VGXPClearArea(VGXContext ctxt, int x, int y, int w, int h);
VGXTK_API void _VGXPSetMaskTransfer(VGXContext ctxt);
VGXTK_API void _VGXPDefineExecFunction(VGXContext ctxt);
VGXTK_API void _VGXPSaveBeforeExec(VGXContext ctxt, Bool doclientsync);
VGXTK_API void _VGXPCheckForError(VGXContext ctxt, Bool *err);

/* ---- User paths and user objects ------------------------------------------ */

/* Sends the user path (coordinates and bounding box in the representation
 * numType, operator codes without setbbox) and applies the operator whose
 * system-name index is action (113, null: only push the path). */
VGXTK_API void VGXDoUserPath(VGXContext ctxt, const void *coords, int numCoords,
                             int numType, const char *ops, int numOps, const void *bbox,
                             int action);
VGXTK_API void PSDoUserPath(const void *coords, int numCoords, int numType,
                            const char *ops, int numOps, const void *bbox, int action);

/* Tests the point (radius 0) or the circle against the current path or the
 * given user path with one of infill, ineofill, instroke, inufill, inueofill
 * and inustroke; any other action gives False. */
VGXTK_API Bool VGXHitUserPath(VGXContext ctxt, double x, double y, double radius,
                              const void *coords, int numCoords, int numType,
                              const char *ops, int numOps, const void *bbox, int action);
VGXTK_API Bool PSHitUserPath(double x, double y, double radius, const void *coords,
                             int numCoords, int numType, const char *ops, int numOps,
                             const void *bbox, int action);

/* Makes the object on top of the operand stack a new user object; returns
 * its index. */
VGXTK_API int VGXDefineAsUserObj(VGXContext ctxt);
VGXTK_API int PSDefineAsUserObj(void);
/* Makes the object on top of the operand stack the user object index. */
VGXTK_API void VGXRedefineUserObj(VGXContext ctxt, int userObjIndex);
VGXTK_API void PSRedefineUserObj(int userObjIndex);
/* Drops the user object index. */
VGXTK_API void VGXUndefineUserObj(VGXContext ctxt, int userObjIndex);
VGXTK_API void PSUndefineUserObj(int userObjIndex);

/* The first of count successive fresh user-object indices. */
VGXTK_API int VGXReserveUserObjIndices(VGXContext ctxt, int count);
VGXTK_API int PSReserveUserObjIndices(int count);
/* Does nothing: indices are not reused. */
VGXTK_API void VGXReturnUserObjIndices(VGXContext ctxt, int start, int count);
VGXTK_API void PSReturnUserObjIndices(int start, int count);

#ifdef __cplusplus
}
#endif

#endif /* VGXTK_VGXTK_H */
