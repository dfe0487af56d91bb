/*
 * jivu: small utilities for X clients.
 *
 * Finding the client window that a window manager has framed, mapping
 * cursor shape names to cursor-font glyph indices, printing the standard
 * report of an X protocol error (and an error handler that ignores the
 * errors a window-walking program expects), reading the host name, and
 * copying and comparing strings under ISO 8859-1 (Latin-1) case folding.
 * The library keeps no state of its own.  Every function is exported with
 * JIV_API.
 */
#ifndef JIVU_JIVU_H
#define JIVU_JIVU_H

#include <stdio.h>

#include <X11/Xlib.h>

#if defined(__GNUC__)
#define JIV_API __attribute__((visibility("default")))
#define JIV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define JIV_API
#define JIV_PRINTF(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Client windows --------------------------------------------------- */

/* The client window at or below win: win itself when it carries WM_STATE,
 * else the first window below it that does, searching all children of a
 * window before any grandchild; win when there is none.  Nothing to free. */
JIV_API Window JivClientWindow(Display* dpy, Window win);

/* ---- Cursor names ------------------------------------------------------ */

/* The cursor-font glyph index of a shape name such as "xterm", ignoring
 * case; -1 for an unknown name or one of 40 bytes or more.  Reads name
 * only. */
JIV_API int JivCursorNameToIndex(const char* name);

/* ---- X error reports --------------------------------------------------- */

/* Writes the standard multi-line report of event to fp, with texts from
 * Xlib's error database.  Returns 0 for BadImplementation, 1 otherwise.
 * The caller keeps event and fp. */
JIV_API int JivPrintDefaultErrorMessage(Display* dpy, XErrorEvent* event, FILE* fp);

/* An error handler for XSetErrorHandler: ignores (returns 0 for) BadWindow
 * from GetWindowAttributes or QueryTree and BadDrawable from GetGeometry;
 * reports every other error on stderr and returns what
 * JivPrintDefaultErrorMessage returns. */
JIV_API int JivSimpleErrorHandler(Display* dpy, XErrorEvent* event);

/* ---- Host name --------------------------------------------------------- */

/* Stores the host name in buf, NUL-terminated within maxlen bytes (buf's
 * last byte, buf[maxlen - 1], is always NUL), and returns its length; an
 * empty name and 0 when the system cannot give it in that room.  Writes
 * nothing when maxlen is below 1. */
JIV_API int JivGetHostname(char* buf, int maxlen);

/* ---- Latin-1 strings --------------------------------------------------- */

/* Copies src to dst with every Latin-1 letter in lower (upper) case; dst
 * must hold strlen(src) + 1 bytes and may equal src. */
JIV_API void JivCopyISOLatin1Lowered(char* dst, const char* src);
JIV_API void JivCopyISOLatin1Uppered(char* dst, const char* src);

/* The same, writing at most size bytes including the terminating NUL;
 * nothing at all when size is 0 or negative. */
JIV_API void JivNCopyISOLatin1Lowered(char* dst, const char* src, int size);
JIV_API void JivNCopyISOLatin1Uppered(char* dst, const char* src, int size);

/* Compares two strings ignoring Latin-1 case: negative, 0 or positive. */
JIV_API int JivCompareISOLatin1(const char* first, const char* second);

/* Formats into at most size bytes of buf (always NUL-terminated) and
 * returns the length the whole output would have; when size is below 1
 * writes nothing and returns size. */
JIV_API int JivSnprintf(char* buf, int size, const char* format, ...) JIV_PRINTF(3, 4);

#ifdef __cplusplus
}
#endif

#endif /* JIVU_JIVU_H */
