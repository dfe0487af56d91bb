// A recording stand-in for libvgx.so.1: every export of <vgx/vgx.h>, which
// logs what it is given and answers as the test tells it.  The toolkit's
// byte-exact tests run against it; the stand-in carries the SONAME
// libvgx.so.1 so that it can be put in front of the real library.
#ifndef VGXTK_TESTS_VGX_STUB_HH
#define VGXTK_TESTS_VGX_STUB_HH

#include <vgx/vgx.h>

#include <string>
#include <vector>

#define VGX_STUB_API __attribute__((visibility("default")))

namespace vgxstub {

// One call as the stand-in saw it.
struct Call {
  std::string fn;           // the function's name
  VGXContext ctxt = nullptr;
  std::string bytes;        // what a write was given
  std::vector<long> args;   // integer arguments, in order
  std::vector<double> reals;
};

// How the stand-in answers.
struct Answers {
  bool createSimpleFails = false;  // XVGXCreateSimpleContext gives null
  bool createTextFails = false;    // VGXCreateTextContext gives null
  int chainResult = 0;             // VGXChainContext
  int lInit = 0;                   // XVGXLInit
  // Successive answers of XVGXGetContextStatus (the last one repeats);
  // empty: running.
  std::vector<int> statuses;
  int resultBool = 0;   // what VGXAwaitReturnValues puts in a boolean slot
  bool resultArrives = true;  // false: the await returns with the slots untouched
  int boolAnswer = 0;   // VGXgetboolean, VGXinfill, VGXineofill, VGXinstroke
  bool insideToken = false;  // VGXInsideToken
  bool haveMaps = false;  // XVGXGetDefaultColorMaps answers cube and gray
  XStandardColormap cube{};
  XStandardColormap gray{};
};

VGX_STUB_API std::vector<Call>& Calls();
VGX_STUB_API Answers& Answer();
// Forgets the calls and the answers (the process-wide name table, object
// indices and extension ids stay, as in the real library).
VGX_STUB_API void Reset();

// The user name with the given index, or "".
VGX_STUB_API std::string UserName(int index);
// The status procedure now registered for the context.
VGX_STUB_API XVGXStatusProc StatusProcOf(VGXContext ctxt);
// The context a text context is chained to, or null.
VGX_STUB_API VGXContext ChainParentOf(VGXContext child);
// True while the context has not been destroyed.
VGX_STUB_API bool Alive(VGXContext ctxt);
// A context on dpy as XVGXCreateSimpleContext would make it (not logged).
VGX_STUB_API VGXContext MakeContext(Display* dpy);

}  // namespace vgxstub

#endif  // VGXTK_TESTS_VGX_STUB_HH
