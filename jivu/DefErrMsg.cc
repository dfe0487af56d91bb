// X error reports: the standard multi-line description of a protocol
// error, as Xlib's default handler prints it, with every text taken from
// Xlib's error database so that it reads in the user's language; and an
// error handler for programs that walk window trees, where windows vanish
// between a query and the next request.
//
// The report reads the display's list of initialised extensions (for the
// name of an extension request and the text of an extension error) and
// the serial of the last request sent, both kept in Xlib's display record.
//
// Database texts are printf formats that the system supplies; they are
// filled through ErrPrintValue, which gives each text exactly one integer
// of the width its conversion asks for and never reads a missing argument.
#include "jivint.hh"

#include <X11/Xlibint.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstring>

namespace jiv {

// Room for each database text, as large as Xlib's own report uses.
inline constexpr int kErrBufSize = 5120;

inline constexpr const char* kErrMessageType = "XlibMessage";

// The core errors whose resource id is worth printing, and how it is
// labelled.
struct ErrValueLine {
  int error_code;
  const char* key;
  const char* default_text;
};

inline constexpr ErrValueLine kErrValueLines[] = {
    {BadValue, "Value", "Value 0x%x"},
    {BadAtom, "AtomID", "AtomID 0x%x"},
    {BadWindow, "ResourceID", "ResourceID 0x%x"},
    {BadPixmap, "ResourceID", "ResourceID 0x%x"},
    {BadCursor, "ResourceID", "ResourceID 0x%x"},
    {BadFont, "ResourceID", "ResourceID 0x%x"},
    {BadDrawable, "ResourceID", "ResourceID 0x%x"},
    {BadColor, "ResourceID", "ResourceID 0x%x"},
    {BadGC, "ResourceID", "ResourceID 0x%x"},
    {BadIDChoice, "ResourceID", "ResourceID 0x%x"},
};

// The errors a window-walking program expects and JivSimpleErrorHandler
// passes over: the window or drawable went away under it.
struct ErrIgnored {
  int error_code;
  int request_code;
};

inline constexpr ErrIgnored kErrIgnored[] = {
    {BadWindow, X_GetWindowAttributes},
    {BadWindow, X_QueryTree},
    {BadDrawable, X_GetGeometry},
};

static const char* errmsg_ext_name(const _XExtension* ext) {
  return ext && ext->name ? ext->name : "";
}

// A conversion's length modifiers are dropped and "ll" is used instead, so
// the value always travels as a long long whatever the text says.
static bool errmsg_is_flag(char c) { return c && std::strchr("-+ #0", c); }
static bool errmsg_is_length(char c) { return c && std::strchr("hlLqjzt", c); }
static bool errmsg_is_digit(char c) { return c >= '0' && c <= '9'; }

void ErrPrintValue(FILE* fp, const char* format, unsigned long long value) {
  bool used = false;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      std::fputc(*p++, fp);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      std::fputc('%', fp);
      ++p;
      continue;
    }
    // '%' flags width .precision length conversion.  Widths and precisions
    // beyond three digits are not honoured: no label needs them.
    char spec[32];
    std::size_t n = 0;
    spec[n++] = '%';
    bool usable = true;
    while (errmsg_is_flag(*p)) {
      if (n < 8) spec[n++] = *p;
      ++p;
    }
    int digits = 0;
    for (; errmsg_is_digit(*p); ++p, ++digits)
      if (digits < 3) spec[n++] = *p;
    if (digits > 3) usable = false;
    if (*p == '.') {
      spec[n++] = *p++;
      digits = 0;
      for (; errmsg_is_digit(*p); ++p, ++digits)
        if (digits < 3) spec[n++] = *p;
      if (digits > 3) usable = false;
    }
    int lengths = 0;
    for (; errmsg_is_length(*p); ++p) ++lengths;
    if (lengths > 2) usable = false;
    const char conv = *p;
    if (conv) ++p;
    if (!conv || !std::strchr("diouxX", conv) || used || !usable) {
      std::fwrite(start, 1, static_cast<std::size_t>(p - start), fp);
      continue;
    }
    spec[n++] = 'l';
    spec[n++] = 'l';
    spec[n++] = conv;
    spec[n] = '\0';
    if (conv == 'd' || conv == 'i')
      std::fprintf(fp, spec, static_cast<long long>(value));
    else
      std::fprintf(fp, spec, value);
    used = true;
  }
}

// The extension whose requests have this major opcode, if initialised.
static _XExtension* errmsg_ext_by_opcode(Display* dpy, int major) {
  for (_XExtension* ext = dpy->ext_procs; ext; ext = ext->next)
    if (ext->codes.major_opcode == major) return ext;
  return nullptr;
}

// The extension an error code belongs to: the first whose error-text hook
// knows the code, else the one whose error range starts closest at or
// below it.  buffer receives the hook's text.
static _XExtension* errmsg_ext_by_error(Display* dpy, int code, char* buffer) {
  for (_XExtension* ext = dpy->ext_procs; ext; ext = ext->next) {
    if (!ext->error_string) continue;
    buffer[0] = '\0';
    ext->error_string(dpy, code, &ext->codes, buffer, kErrBufSize);
    buffer[kErrBufSize - 1] = '\0';
    if (buffer[0]) return ext;
  }
  _XExtension* best = nullptr;
  for (_XExtension* ext = dpy->ext_procs; ext; ext = ext->next) {
    const int first = ext->codes.first_error;
    if (first && first <= code && (!best || first > best->codes.first_error)) best = ext;
  }
  return best;
}

int ErrPrintReport(Display* dpy, XErrorEvent* event, FILE* fp, ErrorDbLookup lookup) {
  char buffer[kErrBufSize];
  char mesg[kErrBufSize];
  char key[kErrBufSize];
  const int code = event->error_code;
  const int major = event->request_code;

  // Title: "<X Error>:  <error text>".
  XGetErrorText(dpy, code, buffer, kErrBufSize);
  lookup(dpy, kErrMessageType, "XError", "X Error", mesg, kErrBufSize);
  std::fprintf(fp, "%s:  %s\n  ", mesg, buffer);

  // The request, by major code and name.
  lookup(dpy, kErrMessageType, "MajorCode", "Request Major code %d", mesg, kErrBufSize);
  ErrPrintValue(fp, mesg, static_cast<unsigned long long>(major));
  _XExtension* request_ext = nullptr;
  if (major < 128) {
    std::snprintf(key, sizeof key, "%d", major);
    lookup(dpy, "XRequest", key, "", buffer, kErrBufSize);
  } else {
    request_ext = errmsg_ext_by_opcode(dpy, major);
    std::snprintf(buffer, sizeof buffer, "%s", errmsg_ext_name(request_ext));
  }
  std::fprintf(fp, " (%s)\n  ", buffer);

  if (major >= 128) {
    lookup(dpy, kErrMessageType, "MinorCode", "Request Minor code %d", mesg, kErrBufSize);
    ErrPrintValue(fp, mesg, static_cast<unsigned long long>(event->minor_code));
    if (request_ext) {
      std::snprintf(key, sizeof key, "%s.%d", errmsg_ext_name(request_ext), event->minor_code);
      lookup(dpy, "XRequest", key, "", buffer, kErrBufSize);
      std::fprintf(fp, " (%s)", buffer);
    }
    std::fputs("\n  ", fp);
  }

  // The value the request carried.
  if (code >= 128) {
    _XExtension* error_ext = errmsg_ext_by_error(dpy, code, buffer);
    if (error_ext)
      std::snprintf(key, sizeof key, "%s.%d", errmsg_ext_name(error_ext),
                    code - error_ext->codes.first_error);
    else
      std::snprintf(key, sizeof key, "Value");
    // The value line goes after the two spaces the request lines left (so
    // it is indented by four) and ends without new ones: the extensions'
    // own hooks print next, and the error-serial line starts at the margin.
    // Reports of extension errors have always read this way, and people and
    // programs compare them with the ones they saw before.
    lookup(dpy, kErrMessageType, key, "", mesg, kErrBufSize);
    if (mesg[0]) {
      std::fputs("  ", fp);
      ErrPrintValue(fp, mesg, event->resourceid);
      std::fputs("\n", fp);
    }
    for (_XExtension* ext = dpy->ext_procs; ext; ext = ext->next)
      if (ext->error_values) ext->error_values(dpy, event, fp);
  } else {
    for (const ErrValueLine& line : kErrValueLines) {
      if (line.error_code != code) continue;
      lookup(dpy, kErrMessageType, line.key, line.default_text, mesg, kErrBufSize);
      ErrPrintValue(fp, mesg, event->resourceid);
      std::fputs("\n  ", fp);
      break;
    }
  }

  lookup(dpy, kErrMessageType, "ErrorSerial", "Error Serial #%d", mesg, kErrBufSize);
  ErrPrintValue(fp, mesg, event->serial);
  std::fputs("\n  ", fp);
  lookup(dpy, kErrMessageType, "CurrentSerial", "Current Serial #%d", mesg, kErrBufSize);
  ErrPrintValue(fp, mesg, static_cast<unsigned long long>(X_DPY_GET_REQUEST(dpy)));
  std::fputs("\n", fp);

  return code == BadImplementation ? 0 : 1;
}

}  // namespace jiv

extern "C" int JivPrintDefaultErrorMessage(Display* dpy, XErrorEvent* event, FILE* fp) {
  return jiv::ErrPrintReport(dpy, event, fp, XGetErrorDatabaseText);
}

extern "C" int JivSimpleErrorHandler(Display* dpy, XErrorEvent* event) {
  for (const jiv::ErrIgnored& e : jiv::kErrIgnored)
    if (event->error_code == e.error_code && event->request_code == e.request_code) return 0;
  return JivPrintDefaultErrorMessage(dpy, event, stderr);
}
