/*
 * mimra: the client side of the XTEST and RECORD extensions.
 *
 * XTEST makes the server act as if the user had pressed keys and buttons or
 * moved the pointer (also for X Input devices), compares window cursors and
 * lets a connection ignore server grabs.  RECORD creates recording contexts
 * that name clients and ranges of protocol traffic and, once a context is
 * enabled, hands each recorded protocol element to a callback, inside a
 * blocking call or through Xlib's reply processing.
 *
 * Every function is exported with MIMRA_API.  Requests are queued in Xlib's
 * output buffer; only the calls that need an answer wait for the server.
 * Without the extension on the server every request function prints Xlib's
 * "extension missing" message and returns 0 (XTestQueryExtension quietly
 * returns False).
 */
#ifndef MIMRA_MIMRA_H
#define MIMRA_MIMRA_H

#include <X11/Xlib.h>

#if defined(__GNUC__)
#define MIMRA_API __attribute__((visibility("default")))
#else
#define MIMRA_API
#endif

/* The device calls take the X Input client library's XDevice.  When its
 * header is installed it is used; otherwise a record of the same layout is
 * declared here, of which only device_id is read. */
#define MIMRA_HAVE_XINPUT_H 0
#if defined(__has_include)
#if __has_include(<X11/extensions/XInput.h>)
#include <X11/extensions/XInput.h>
#undef MIMRA_HAVE_XINPUT_H
#define MIMRA_HAVE_XINPUT_H 1
#endif
#endif
#if !MIMRA_HAVE_XINPUT_H && !defined(_XINPUT_H_)
typedef struct {
  unsigned char input_class;
  unsigned char event_type_base;
} XInputClassInfo;

typedef struct {
  XID device_id;
  int num_classes;
  XInputClassInfo* classes;
} XDevice;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- XTEST ------------------------------------------------------------ */

/* The protocol version this library speaks. */
#define XTestMajorVersion 2
#define XTestMinorVersion 2

/* The cursor argument that stands for the cursor currently shown. */
#define XTestCurrentCursor ((Cursor)1)

/* Asks the server for its XTEST version.  True with the extension's first
 * event and error codes and the server's versions stored; False (nothing
 * stored, no message) when the server lacks XTEST or the reply fails. */
MIMRA_API Bool XTestQueryExtension(Display* dpy, int* event_base, int* error_base,
                                   int* major_version, int* minor_version);

/* True when the window's cursor is `cursor` (None: the window has no cursor
 * of its own; XTestCurrentCursor: the cursor now shown).  Waits for the
 * server; False when the reply fails. */
MIMRA_API Bool XTestCompareCursorWithWindow(Display* dpy, Window window, Cursor cursor);
/* True when the window's cursor is the cursor now shown. */
MIMRA_API Bool XTestCompareCurrentCursorWithWindow(Display* dpy, Window window);

/* The fake-input calls queue one request and return 1 without waiting; the
 * server acts `delay` milliseconds after it reads the request. */
MIMRA_API int XTestFakeKeyEvent(Display* dpy, unsigned int keycode, Bool is_press,
                                unsigned long delay);
MIMRA_API int XTestFakeButtonEvent(Display* dpy, unsigned int button, Bool is_press,
                                   unsigned long delay);
/* Moves the pointer to (x, y) on the root window of `screen`, or of the
 * screen the pointer is on when screen is -1.  Returns 0, sending nothing,
 * for any other screen number the display does not have. */
MIMRA_API int XTestFakeMotionEvent(Display* dpy, int screen, int x, int y,
                                   unsigned long delay);
/* Moves the pointer by (dx, dy). */
MIMRA_API int XTestFakeRelativeMotionEvent(Display* dpy, int dx, int dy, unsigned long delay);

/* The device calls send the X Input device events of `device`, with the
 * values of axes 0 .. n_axes - 1 (axes are not read when n_axes is 0 or
 * less).  They return 0, sending nothing, when the server lacks X Input or
 * when the axis numbers do not fit the protocol's byte (more than 255). */
MIMRA_API int XTestFakeDeviceKeyEvent(Display* dpy, XDevice* device, unsigned int keycode,
                                      Bool is_press, int* axes, int n_axes,
                                      unsigned long delay);
MIMRA_API int XTestFakeDeviceButtonEvent(Display* dpy, XDevice* device, unsigned int button,
                                         Bool is_press, int* axes, int n_axes,
                                         unsigned long delay);
MIMRA_API int XTestFakeProximityEvent(Display* dpy, XDevice* device, Bool in_prox, int* axes,
                                      int n_axes, unsigned long delay);
/* Moves the device's axes first_axis .. first_axis + n_axes - 1 (absolute
 * values, or offsets when is_relative).  Returns 0, sending nothing, for a
 * negative first_axis or n_axes, or axis numbers past 255. */
MIMRA_API int XTestFakeDeviceMotionEvent(Display* dpy, XDevice* device, Bool is_relative,
                                         int first_axis, int* axes, int n_axes,
                                         unsigned long delay);

/* Makes this connection impervious to server grabs (or not again). */
MIMRA_API int XTestGrabControl(Display* dpy, Bool impervious);

/* Stores a server id into a GC record / a visual id into a visual record,
 * for test programs that build these records themselves. */
MIMRA_API void XTestSetGContextOfGC(GC gc, GContext gid);
MIMRA_API void XTestSetVisualIDOfVisual(Visual* visual, VisualID visualid);

/* Throws away the requests still in Xlib's output buffer, as if they had
 * never been made (the display's request count goes back).  True when
 * there was anything to throw away. */
MIMRA_API Bool XTestDiscard(Display* dpy);

/* ---- RECORD ----------------------------------------------------------- */

/* Datum flags: what each recorded element carries in front of it. */
#define XRecordFromServerTime     0x01
#define XRecordFromClientTime     0x02
#define XRecordFromClientSequence 0x04

/* Client specifications besides a client's resource id. */
#define XRecordCurrentClients 1
#define XRecordFutureClients  2
#define XRecordAllClients     3

/* Categories of intercepted data. */
#define XRecordFromServer    0
#define XRecordFromClient    1
#define XRecordClientStarted 2
#define XRecordClientDied    3
#define XRecordStartOfData   4
#define XRecordEndOfData     5

/* The extension's one error, relative to its first error code. */
#define XRecordBadContext 0

typedef unsigned long XRecordClientSpec; /* a 32-bit client value */
typedef XID XRecordContext;

typedef struct {
  unsigned char first;
  unsigned char last;
} XRecordRange8;

typedef struct {
  unsigned short first;
  unsigned short last;
} XRecordRange16;

typedef struct {
  XRecordRange8 ext_major;
  XRecordRange16 ext_minor;
} XRecordExtRange;

/* The protocol traffic a context records for its clients. */
typedef struct {
  XRecordRange8 core_requests;
  XRecordRange8 core_replies;
  XRecordExtRange ext_requests;
  XRecordExtRange ext_replies;
  XRecordRange8 delivered_events;
  XRecordRange8 device_events;
  XRecordRange8 errors;
  Bool client_started;
  Bool client_died;
} XRecordRange;

typedef struct {
  XRecordClientSpec client;
  unsigned long nranges;
  XRecordRange** ranges;
} XRecordClientInfo;

/* A context's settings as read back by XRecordGetContext. */
typedef struct {
  Bool enabled;
  int datum_flags;
  unsigned long nclients;
  XRecordClientInfo** client_info;
} XRecordState;

/* One recorded element, handed to the callback; the library owns it until
 * XRecordFreeData.  `data` points at the element (a request, reply, event,
 * error or connection setup answer) and is null for categories without
 * one; `dataLen` counts 4-byte units.  Each field also answers to the
 * name the X sample library gives it (id_base, server_time ...). */
/* Unnamed unions are standard from C11 and C++; GNU compilers accept them
 * in earlier C dialects when marked as an extension, so programs built with
 * -std=c99 -pedantic-errors can include this header. */
#if defined(__GNUC__) && !defined(__cplusplus) && \
    (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L)
#define MIMRA_UNNAMED_UNION __extension__ union
#else
#define MIMRA_UNNAMED_UNION union
#endif
typedef struct {
  MIMRA_UNNAMED_UNION { XID idBase; XID id_base; };
  MIMRA_UNNAMED_UNION { Time serverTime; Time server_time; };
  MIMRA_UNNAMED_UNION { unsigned long clientSeq; unsigned long client_seq; };
  int category;
  MIMRA_UNNAMED_UNION { Bool clientSwapped; Bool client_swapped; };
  unsigned char* data;
  MIMRA_UNNAMED_UNION { unsigned long dataLen; unsigned long data_len; };
} XRecordInterceptData;

/* Called once per recorded element; the callee owns `recorded_data` and
 * gives it back with XRecordFreeData. */
typedef void (*XRecordInterceptProc)(XPointer closure, XRecordInterceptData* recorded_data);

/* The bits of a resource id that name its client (the complement of the
 * display's resource-id mask, within 29 bits). */
MIMRA_API XID XRecordIdBaseMask(Display* dpy);

/* Asks the server for its RECORD version and stores it; True only for a
 * server speaking version 1.12 or later of major version 1. */
MIMRA_API Status XRecordQueryVersion(Display* dpy, int* cmajor_return, int* cminor_return);

/* Creates a context recording `ranges` for `clients` with the given datum
 * flags; returns its id without waiting (0 without the extension, for a
 * negative count, or when the lists are too long for one request).  The
 * lists stay the caller's. */
MIMRA_API XRecordContext XRecordCreateContext(Display* dpy, int datum_flags,
                                              XRecordClientSpec* clients, int nclients,
                                              XRecordRange** ranges, int nranges);
/* Caller owns the result (release with XFree or free): a zero-filled range;
 * null when memory runs out. */
MIMRA_API XRecordRange* XRecordAllocRange(void);
/* Adds clients and ranges to a context; 1 when queued. */
MIMRA_API Status XRecordRegisterClients(Display* dpy, XRecordContext context, int datum_flags,
                                        XRecordClientSpec* clients, int nclients,
                                        XRecordRange** ranges, int nranges);
/* Removes clients from a context; 1 when queued. */
MIMRA_API Status XRecordUnregisterClients(Display* dpy, XRecordContext context,
                                          XRecordClientSpec* clients, int nclients);

/* Reads a context's settings back; caller owns *state_return (release with
 * XRecordFreeState).  0, with nothing stored, when the reply fails, is
 * malformed or memory runs out. */
MIMRA_API Status XRecordGetContext(Display* dpy, XRecordContext context,
                                   XRecordState** state_return);
/* Releases a state made by XRecordGetContext; null is ignored. */
MIMRA_API void XRecordFreeState(XRecordState* state);

/* Enables a context and delivers its elements to callback(closure, data)
 * until the context is disabled from another connection; 1 after the end of
 * data, 0 on failure.  The callbacks run outside Xlib's display lock. */
MIMRA_API Status XRecordEnableContext(Display* dpy, XRecordContext context,
                                      XRecordInterceptProc callback, XPointer closure);
/* Enables a context and returns once recording has started (1), leaving the
 * elements to be delivered inside whatever Xlib call reads replies from the
 * display, such as XRecordProcessReplies; 0 on failure. */
MIMRA_API Status XRecordEnableContextAsync(Display* dpy, XRecordContext context,
                                           XRecordInterceptProc callback, XPointer closure);
/* Lets Xlib read what has arrived, delivering recorded elements. */
MIMRA_API void XRecordProcessReplies(Display* dpy);

/* Stops a context's recording (from a connection other than the one that
 * enabled it) / destroys a context; 1 when queued. */
MIMRA_API Status XRecordDisableContext(Display* dpy, XRecordContext context);
MIMRA_API Status XRecordFreeContext(Display* dpy, XRecordContext context);

/* Gives a delivered element back to the library; also valid after its
 * display has been closed.  Null is ignored. */
MIMRA_API void XRecordFreeData(XRecordInterceptData* data);

#ifdef __cplusplus
}
#endif

#endif /* MIMRA_MIMRA_H */
