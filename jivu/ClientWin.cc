// Client windows: a window manager reparents each top-level window into a
// frame of its own, and marks the client window it manages with the
// WM_STATE property.  Starting from a frame (or any window), the search
// tests all children of a window before it descends into any of them, so
// the client is found before windows nested inside the decorations.
#include "jivint.hh"

namespace jiv {

// Whether win carries the WM_STATE property; asks for no data.
static bool clientwin_has_state(Display* dpy, Window win, Atom wm_state) {
  Atom type = None;
  int format = 0;
  unsigned long nitems = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(dpy, win, wm_state, 0, 0, False, AnyPropertyType, &type,
                                  &format, &nitems, &after, &data);
  if (data) XFree(data);
  return status == Success && type != None;
}

// The first window with WM_STATE below win, children before grandchildren;
// None when there is none or the tree cannot be read.
static Window clientwin_try_children(Display* dpy, Window win, Atom wm_state) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int nchildren = 0;
  if (!XQueryTree(dpy, win, &root, &parent, &children, &nchildren)) return None;
  Window found = None;
  for (unsigned int i = 0; i < nchildren && found == None; ++i)
    if (clientwin_has_state(dpy, children[i], wm_state)) found = children[i];
  for (unsigned int i = 0; i < nchildren && found == None; ++i)
    found = clientwin_try_children(dpy, children[i], wm_state);
  if (children) XFree(children);
  return found;
}

}  // namespace jiv

extern "C" Window JivClientWindow(Display* dpy, Window win) {
  // Without the atom no window can carry the property; looking it up must
  // not create it.
  Atom wm_state = XInternAtom(dpy, "WM_STATE", True);
  if (wm_state == None) return win;
  if (jiv::clientwin_has_state(dpy, win, wm_state)) return win;
  Window found = jiv::clientwin_try_children(dpy, win, wm_state);
  return found != None ? found : win;
}
