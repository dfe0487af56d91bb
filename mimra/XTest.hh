// The XTEST client's private face: the per-display record and the request
// walk of XTestDiscard, reached by the tests.
#ifndef MIMRA_XTEST_HH
#define MIMRA_XTEST_HH

#include "Mimra.hh"

namespace mimra {

// The display's XTEST record (made on first use; codes null when the
// server lacks XTEST); null only when memory runs out.
XExtDisplayInfo* xtest_find_display(Display* dpy);

// The first event code of the X Input extension as the display's record
// holds it (0: the server lacks X Input), and a way to change it, which the
// tests use to stand for a server without X Input.
int xtest_xinput_base(XExtDisplayInfo* info);
void xtest_set_xinput_base(XExtDisplayInfo* info, int base);

// How many requests the bytes [begin, end) of an output buffer hold,
// stepping by each request's length (the extended 32-bit length when the
// 16-bit one is 0).  A length that is 0 or runs past end makes the rest one
// last request, so the walk always ends.
uint64_t xtest_count_requests(const unsigned char* begin, const unsigned char* end);

}  // namespace mimra

#endif  // MIMRA_XTEST_HH
