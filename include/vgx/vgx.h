/*
 * vgx: a PostScript client library with its own interpreter.
 *
 * Contexts interpret PostScript Level 2 in the calling process, during the
 * calls that give them input, and paint into ordinary X drawables with core
 * requests, or into a page in client memory with no X server at all.  Contexts live in spaces (shared virtual memory); text contexts
 * interpret nothing and hand their input on as PostScript text.  Every
 * function is exported with VGX_API; every call given a null context does
 * nothing and returns 0, null or False.
 */
#ifndef VGX_VGX_H
#define VGX_VGX_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#if defined(__GNUC__)
#define VGX_API __attribute__((visibility("default")))
#else
#define VGX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types ------------------------------------------------------------- */

typedef struct _VGXSpaceRec *VGXSpace; /* opaque: memory shared by contexts */
typedef struct _VGXContextRec *VGXContext;

typedef struct _VGXContextRec {
    VGXSpace space;            /* the space the context lives in */
    unsigned int contextFlags; /* VGX_FLAG_SYNC: the caller waits after each sequence */
    /* the library's own fields follow; callers never touch them */
} VGXContextRec;
#define VGX_FLAG_SYNC 0x1u

typedef void (*VGXTextProc)(VGXContext ctxt, const char *buf, unsigned long count);
typedef void (*VGXErrorProc)(VGXContext ctxt, int errorCode, unsigned long arg1,
                             unsigned long arg2);
typedef void (*XVGXStatusProc)(VGXContext ctxt, int status);

typedef struct _VGXContextExtensionRec {
    int extensionId;                      /* the library's */
    struct _VGXContextExtensionRec *next; /* the library's */
    /* the caller's fields follow */
} VGXContextExtensionRec;

typedef struct _VGXResultsRec {
    int type;    /* VGX_RESULT_BOOL, VGX_RESULT_INT, VGX_RESULT_FLOAT, VGX_RESULT_STRING */
    int count;   /* -1: a single value; >= 0: an array of that many */
    void *value; /* where the value goes */
} VGXResultsRec, *VGXResults;
enum { VGX_RESULT_BOOL = 0, VGX_RESULT_INT = 1, VGX_RESULT_FLOAT = 2, VGX_RESULT_STRING = 3 };

/* Error codes given to an error procedure. */
enum {
    VGX_ERR_PS = 0,              /* arg1: error name, arg2: offending command (const char *) */
    VGX_ERR_INVALIDCONTEXT = 1,
    VGX_ERR_RESULTTAGCHECK = 2,
    VGX_ERR_RESULTTYPECHECK = 3,
    VGX_ERR_WARNING = 4          /* arg1: message (const char *) */
};

/* Context status values, and the masks of XVGXSetStatusMask. */
enum {
    VGX_STATUS_ERROR = 0,
    VGX_STATUS_RUNNING = 1,
    VGX_STATUS_NEEDSINPUT = 2,
    VGX_STATUS_ZOMBIE = 3,
    VGX_STATUS_FROZEN = 4
};
enum {
    VGX_RUNNINGMASK = 1,
    VGX_NEEDSINPUTMASK = 2,
    VGX_ZOMBIEMASK = 4,
    VGX_FROZENMASK = 8
};

/* ---- Writing and reading ----------------------------------------------- */

/* Starts a binary object sequence (token 128 to 131); its header gives the
 * whole length, whose rest may follow in VGXWriteStringChars calls.  Copies
 * buf. */
VGX_API void VGXBinObjSeqWrite(VGXContext ctxt, const void *buf, unsigned int count);

/* Appends PostScript text (or any input bytes).  Copies buf. */
VGX_API void VGXWritePostScript(VGXContext ctxt, const char *buf, unsigned int count);

/* Appends raw bytes continuing the sequence or string being written. */
VGX_API void VGXWriteStringChars(VGXContext ctxt, const char *buf, unsigned int count);

/* Stores in *indices[i] the process-wide user-name index of names[i]; a null
 * name repeats the previous one. */
VGX_API void VGXMapNames(VGXContext ctxt, unsigned int nNames, const char **names,
                         int **indices);

/* Sets the table that results of printobject and writeobject fill; the
 * caller keeps it, and it is forgotten when VGXAwaitReturnValues returns. */
VGX_API void VGXSetResultTable(VGXContext ctxt, VGXResults table, unsigned int length);

/* Runs queued input until the result tagged with the table's length arrives
 * (or the context needs input, is frozen or is destroyed). */
VGX_API void VGXAwaitReturnValues(VGXContext ctxt);

/* Returns when all input written so far has been consumed, or the context is
 * frozen or waiting for more input. */
VGX_API void VGXWaitContext(VGXContext ctxt);

/* Flushes the context's output. */
VGX_API void VGXFlushContext(VGXContext ctxt);

/* Drops queued input and returns the context to its top-level loop. */
VGX_API void VGXResetContext(VGXContext ctxt);

/* Raises interrupt in the context. */
VGX_API void VGXInterruptContext(VGXContext ctxt);

/* Bounds the running time of each job of the context to `milliseconds` (0,
 * the default: no bound).  A job past it ends with the timeout error, which
 * no `stopped` catches, and the input queued for it is dropped.  A job
 * starts with the context, and again after VGXResetContext, the end of its
 * input (VGXEndInput) or a timeout; only time spent running counts. */
VGX_API void VGXSetTimeLimit(VGXContext ctxt, unsigned long milliseconds);

/* Says that no more input follows (to chained children too) and runs what
 * is queued: a token or binary object sequence the input leaves unfinished
 * is a syntaxerror.  The job then ends; later input starts another. */
VGX_API void VGXEndInput(VGXContext ctxt);

/* 1 when the context waits for the rest of a token or binary object
 * sequence that the input written so far leaves unfinished (a name or
 * number at the very end counts: more characters could continue it); 0
 * otherwise, and for a text context.  A caller that adds text of its own
 * after a document writes a newline and then asks this: text written while
 * a token is open would become part of it. */
VGX_API int VGXInsideToken(VGXContext ctxt);

/* ---- Current context ---------------------------------------------------- */

/* The process-wide current context; null until set. */
VGX_API VGXContext VGXGetCurrentContext(void);

/* Makes ctxt (which may be null) the current context. */
VGX_API void VGXSetContext(VGXContext ctxt);

/* ---- Operator wraps ----------------------------------------------------- */

/* Each runs its operator after all input written before it (chained children
 * get it too); those with a result wait for it as VGXAwaitReturnValues. */
VGX_API void VGXgsave(VGXContext ctxt);
VGX_API void VGXgrestore(VGXContext ctxt);
VGX_API void VGXsendfloat(VGXContext ctxt, double num);
VGX_API void VGXgetboolean(VGXContext ctxt, int *it);
VGX_API void VGXinfill(VGXContext ctxt, double x, double y, int *b);
VGX_API void VGXineofill(VGXContext ctxt, double x, double y, int *b);
VGX_API void VGXinstroke(VGXContext ctxt, double x, double y, int *b);

/* ---- User objects ------------------------------------------------------- */

/* A fresh user-object index: 0, 1, 2, ... for the process. */
VGX_API int VGXNewUserObjectIndex(void);

/* ---- Contexts and spaces ------------------------------------------------ */

/* A context in a space of its own that interprets nothing and hands its input
 * to textProc as PostScript text; null on failure.  Caller destroys it. */
VGX_API VGXContext VGXCreateTextContext(VGXTextProc textProc, VGXErrorProc errorProc);

/* Everything written to parent is also written to child, before parent runs
 * it; 0 on success. */
VGX_API int VGXChainContext(VGXContext parent, VGXContext child);

/* Ends child's chaining to its parent. */
VGX_API void VGXUnchainContext(VGXContext child);

/* Default text procedure: writes to standard output. */
VGX_API void VGXDefaultTextBackstop(VGXContext ctxt, const char *buf, unsigned long count);

/* Default error procedure: prints "%%[ Error: <name>; OffendingCommand:
 * <command> ]%%" through the context's text procedure, or standard error. */
VGX_API void VGXDefaultErrorProc(VGXContext ctxt, int errorCode, unsigned long arg1,
                                 unsigned long arg2);

/* Destroys the context (unchaining it first). */
VGX_API void VGXDestroyContext(VGXContext ctxt);

/* Destroys the space and all its contexts. */
VGX_API void VGXDestroySpace(VGXSpace space);

/* ---- Extension records -------------------------------------------------- */

/* A fresh extension-record id: 1, 2, 3, ... for the process. */
VGX_API int VGXGenerateExtensionRecID(void);

/* Links rec (its extensionId set by the caller) to the context; the caller
 * keeps it, and vgx never frees it or touches the caller's fields. */
VGX_API void VGXAddContextExtensionRec(VGXContext ctxt, VGXContextExtensionRec *rec);

/* The context's record with that id, or null. */
VGX_API VGXContextExtensionRec *VGXGetContextExtensionRec(VGXContext ctxt, int extensionId);

/* Unlinks and returns the context's record with that id, or null. */
VGX_API VGXContextExtensionRec *VGXRemoveContextExtensionRec(VGXContext ctxt, int extensionId);

/* ---- X side ------------------------------------------------------------- */

/* A context drawing into drawable with gc's clip, its device origin at (x, y)
 * in X coordinates, in space (null: a new one); null on failure.  Drawable 0
 * and gc null: nothing to draw on until setXgcdrawable. */
VGX_API VGXContext XVGXCreateSimpleContext(Display *dpy, Drawable drawable, GC gc, int x,
                                           int y, VGXTextProc textProc,
                                           VGXErrorProc errorProc, VGXSpace space);

/* Stores the context's display in *dpy (null for a text context) and returns
 * an id unique among live contexts (0 for a text context). */
VGX_API unsigned long XVGXXIDFromContext(Display **dpy, VGXContext ctxt);

/* Fills colorCube and grayRamp (either may be null) with the standard colour
 * maps of the screen's default visual (a null screen: the default screen). */
VGX_API void XVGXGetDefaultColorMaps(Display *dpy, Screen *screen, Drawable drawable,
                                     XStandardColormap *colorCube,
                                     XStandardColormap *grayRamp);

/* 0 or more when contexts can be made for the display, -1 when not (always -1
 * while the environment variable VGX_DISABLE is set to a non-empty value).
 * Either pointer may be null. */
VGX_API int XVGXLInit(Display *dpy, int *numberType, char **floatingName);

/* Installs the context's status procedure; returns the previous one. */
VGX_API XVGXStatusProc XVGXRegisterStatusProc(VGXContext ctxt, XVGXStatusProc proc);

/* Enables and disables status reports; next reports the next later change to
 * one of those statuses, once. */
VGX_API void XVGXSetStatusMask(VGXContext ctxt, unsigned long enableMask,
                               unsigned long disableMask, unsigned long nextMask);

/* The context's status (VGX_STATUS_...). */
VGX_API int XVGXGetContextStatus(VGXContext ctxt);

/* A frozen context goes on with its queued input at once. */
VGX_API void XVGXUnfreezeContext(VGXContext ctxt);

/* ---- Raster side -------------------------------------------------------- */

/* Pixel formats of raster contexts.  Rows run from the top of the page
 * down; colours are 8 bits a channel. */
enum {
    VGX_RASTER_MASK = 0, /* 1 bit a pixel, most significant bit first; 1: black */
    VGX_RASTER_GRAY = 1, /* 8 bits a pixel, 0 black to 255 white */
    VGX_RASTER_RGB = 2,  /* 24 bits: red, green, blue bytes */
    VGX_RASTER_RGBA = 3  /* 32 bits: red, green, blue, alpha (not premultiplied);
                            the page starts transparent */
};

/* A raster context's page, as VGXGetRaster describes it. */
typedef struct _VGXRasterRec {
    int format;                      /* VGX_RASTER_... */
    int width, height;               /* in pixels */
    int bitsPerPixel;                /* 1, 8, 24 or 32 */
    unsigned long bytesPerLine;      /* from one row to the next */
    double xResolution, yResolution; /* pixels per inch */
    const unsigned char *data;       /* the context's pixels, valid while it lives */
} VGXRasterRec;

/* A context painting into a blank page of width by height pixels (1 to
 * 32767) in client memory, at xres by yres pixels per inch (the page
 * device's HWResolution: the default matrix maps 1/72 inch to that), in
 * space (null: a new one); no display is needed.  Null on failure (a size
 * or format out of range, no memory).  Caller destroys it. */
VGX_API VGXContext VGXCreateRasterContext(int format, int width, int height, double xres,
                                          double yres, VGXTextProc textProc,
                                          VGXErrorProc errorProc, VGXSpace space);

/* Describes a raster context's page in *raster (what has been painted by
 * the input run so far); 0 on success, -1 for any other context (*raster
 * untouched). */
VGX_API int VGXGetRaster(VGXContext ctxt, VGXRasterRec *raster);

/* Makes a raster context's page blank again (white, or transparent for
 * VGX_RASTER_RGBA); the graphics state stays. */
VGX_API void VGXResetRasterPage(VGXContext ctxt);

/* Anti-aliasing: fills, strokes, clips and their edges painted by the
 * fraction of each pixel they cover, where the context's device blends (a
 * raster context in any format but VGX_RASTER_MASK); hairlines stay one
 * pixel wide.  Off for every new context; PostScript switches it with the
 * page device key /AntiAlias. */
VGX_API void VGXSetAntialias(VGXContext ctxt, int on);

/* True when the context paints anti-aliased (as VGXSetAntialias or the
 * page device last set it). */
VGX_API int VGXGetAntialias(VGXContext ctxt);

#ifdef __cplusplus
}
#endif

#endif /* VGX_VGX_H */
