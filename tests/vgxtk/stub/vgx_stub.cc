// The recording stand-in for libvgx.so.1 (see vgx_stub.hh).  Contexts are
// plain records; nothing is interpreted.
#include "vgx_stub.hh"

#include <cstring>
#include <map>

// Lists the contexts made in the space so that VGXDestroySpace can mark them. One destroyed on its
// own stays listed, and marking it again changes nothing.
struct _VGXSpaceRec {
  std::vector<VGXContext> contexts;
};

namespace vgxstub {
namespace {

// What a VGXContext handle really points at. Records outlive their destruction, which only clears
// alive, so tests can still ask about a destroyed context.
struct Context {
  VGXContextRec rec;  // first, so that a VGXContext points at it
  Display* dpy = nullptr;
  bool text = false;
  bool alive = true;
  // Head of a list linked through the clients' own records; the stub allocates and frees none of
  // them.
  VGXContextExtensionRec* recs = nullptr;
  XVGXStatusProc statusProc = nullptr;
  VGXContext parent = nullptr;
  // Position in the scripted statuses, kept per context so that each one walks the list from its
  // start.
  size_t statusAsked = 0;
  // The caller's array, not a copy: it must stay valid until VGXAwaitReturnValues, which forgets
  // it.
  VGXResults table = nullptr;
  unsigned int tableLength = 0;
};

struct State {
  std::vector<Call> calls;
  Answers answers;
  // Maps a name to its index, which is also its position in nameList, so the two must grow
  // together.
  std::map<std::string, int> names;
  std::vector<std::string> nameList;
  std::vector<Context*> contexts;  // every context ever made; never freed
  int nextObject = 0;
  // Starts at 1, which keeps real ids apart from the 0 that VGXAddContextExtensionRec logs for a
  // null record.
  int nextExtension = 1;
  VGXContext current = nullptr;
};

// Built on first use and not destroyed, so calls made during static construction or at exit still
// find it.
State& S() {
  static State* s = new State;  // lives for the process, like vgx's tables
  return *s;
}

// Valid only for handles from NewContext, and only while rec stays the first member. Null stays
// null, so callers test the handle before following the result.
Context* C(VGXContext ctxt) { return reinterpret_cast<Context*>(ctxt); }

// The reference points into the vector of calls, so it holds only until the next Log or Reset.
// Callers add bytes, reals or args through it straight away.
Call& Log(const char* fn, VGXContext ctxt, std::vector<long> args = {}) {
  Call c;
  c.fn = fn;
  c.ctxt = ctxt;
  c.args = std::move(args);
  S().calls.push_back(std::move(c));
  return S().calls.back();
}

// A null space gets a fresh one; otherwise the context joins the space given. Context has no
// initializer for rec, so its fields are set by hand here. Nothing is logged: that is left to the
// callers.
VGXContext NewContext(Display* dpy, bool text, VGXSpace space) {
  auto* c = new Context;
  c->rec.space = space ? space : new _VGXSpaceRec;
  c->rec.contextFlags = 0;
  c->dpy = dpy;
  c->text = text;
  S().contexts.push_back(c);
  auto ctxt = reinterpret_cast<VGXContext>(c);
  c->rec.space->contexts.push_back(ctxt);
  return ctxt;
}

// Gives every boolean entry the same value and leaves other types alone. With length 0 the table
// is not touched, so a null table is fine then.
void StoreBool(VGXResults table, unsigned int length, int value) {
  for (unsigned int k = 0; k < length; ++k)
    if (table[k].type == VGX_RESULT_BOOL && table[k].value)
      *static_cast<int*>(table[k].value) = value;
}

}  // namespace

std::vector<Call>& Calls() { return S().calls; }
Answers& Answer() { return S().answers; }
// Clears only the log and the answers. Names, contexts, counters and the current context carry on,
// so name indices and handles from before a reset remain usable.
void Reset() {
  S().calls.clear();
  S().answers = Answers{};
}
// The inverse of VGXMapNames; an index not handed out gives an empty string.
std::string UserName(int index) {
  return index >= 0 && static_cast<size_t>(index) < S().nameList.size()
             ? S().nameList[static_cast<size_t>(index)]
             : std::string();
}
XVGXStatusProc StatusProcOf(VGXContext ctxt) { return ctxt ? C(ctxt)->statusProc : nullptr; }
VGXContext ChainParentOf(VGXContext child) { return child ? C(child)->parent : nullptr; }
bool Alive(VGXContext ctxt) { return ctxt && C(ctxt)->alive; }
// Bypasses the log, so a test's own setup does not show among the calls it checks.
VGXContext MakeContext(Display* dpy) { return NewContext(dpy, false, nullptr); }

}  // namespace vgxstub

using namespace vgxstub;

extern "C" {

// The bytes are copied into the log, so the caller may reuse its buffer at once.
void VGXBinObjSeqWrite(VGXContext ctxt, const void* buf, unsigned int count) {
  Log("VGXBinObjSeqWrite", ctxt).bytes.assign(static_cast<const char*>(buf), count);
}
void VGXWritePostScript(VGXContext ctxt, const char* buf, unsigned int count) {
  Log("VGXWritePostScript", ctxt).bytes.assign(buf, count);
}
void VGXWriteStringChars(VGXContext ctxt, const char* buf, unsigned int count) {
  Log("VGXWriteStringChars", ctxt).bytes.assign(buf, count);
}

// A null entry repeats the name before it. With an empty table, a, null, b gives indices 0, 0, 1
// and logs "a a b ". A null with no name before it is skipped and its index left unwritten.
void VGXMapNames(VGXContext ctxt, unsigned int nNames, const char** names, int** indices) {
  // Holding this reference through the loop works because nothing in the loop logs another call.
  Call& c = Log("VGXMapNames", ctxt);
  const char* last = nullptr;
  for (unsigned int k = 0; k < nNames; ++k) {
    const char* name = names[k] ? names[k] : last;
    last = name;
    if (!name) continue;
    auto it = S().names.find(name);
    if (it == S().names.end()) {
      // The index is the list's size before the push below, which is the position the name is
      // about to take.
      it = S().names.emplace(name, static_cast<int>(S().nameList.size())).first;
      S().nameList.push_back(name);
    }
    *indices[k] = it->second;
    c.bytes += name;
    c.bytes += ' ';
  }
}

void VGXSetResultTable(VGXContext ctxt, VGXResults table, unsigned int length) {
  Log("VGXSetResultTable", ctxt, {static_cast<long>(length)});
  if (!ctxt) return;
  C(ctxt)->table = table;
  C(ctxt)->tableLength = length;
}
void VGXAwaitReturnValues(VGXContext ctxt) {
  Log("VGXAwaitReturnValues", ctxt);
  if (!ctxt) return;
  // When no result is to arrive, the caller's variables keep their values. The table is dropped
  // either way, so a second await stores nothing until a new table is set.
  if (S().answers.resultArrives)
    StoreBool(C(ctxt)->table, C(ctxt)->tableLength, S().answers.resultBool);
  C(ctxt)->table = nullptr;
  C(ctxt)->tableLength = 0;
}
void VGXWaitContext(VGXContext ctxt) { Log("VGXWaitContext", ctxt); }
void VGXFlushContext(VGXContext ctxt) { Log("VGXFlushContext", ctxt); }
void VGXResetContext(VGXContext ctxt) { Log("VGXResetContext", ctxt); }
void VGXSetAntialias(VGXContext ctxt, int on) { Log("VGXSetAntialias", ctxt, {on}); }
void VGXInterruptContext(VGXContext ctxt) { Log("VGXInterruptContext", ctxt); }
// The tools' bounds on the document: nothing runs here, so nothing to bound.
void VGXSetTimeLimit(VGXContext, unsigned long) {}
void VGXEndInput(VGXContext) {}
int VGXInsideToken(VGXContext ctxt) {
  Log("VGXInsideToken", ctxt);
  return ctxt && S().answers.insideToken ? 1 : 0;
}

VGXContext VGXGetCurrentContext(void) { return S().current; }
void VGXSetContext(VGXContext ctxt) { S().current = ctxt; }

void VGXgsave(VGXContext ctxt) { Log("VGXgsave", ctxt); }
void VGXgrestore(VGXContext ctxt) { Log("VGXgrestore", ctxt); }
void VGXsendfloat(VGXContext ctxt, double num) { Log("VGXsendfloat", ctxt).reals = {num}; }
// The answer is stored only for a non-null context, so with a null one the caller's variable keeps
// its value.
void VGXgetboolean(VGXContext ctxt, int* it) {
  Log("VGXgetboolean", ctxt);
  if (ctxt && it) *it = S().answers.boolAnswer;
}
// Shared body of the three hit tests; fn keeps them apart in the log, and the point goes into
// reals.
static void InTest(const char* fn, VGXContext ctxt, double x, double y, int* b) {
  Log(fn, ctxt).reals = {x, y};
  if (ctxt && b) *b = S().answers.boolAnswer;
}
void VGXinfill(VGXContext ctxt, double x, double y, int* b) { InTest("VGXinfill", ctxt, x, y, b); }
void VGXineofill(VGXContext ctxt, double x, double y, int* b) {
  InTest("VGXineofill", ctxt, x, y, b);
}
void VGXinstroke(VGXContext ctxt, double x, double y, int* b) {
  InTest("VGXinstroke", ctxt, x, y, b);
}

int VGXNewUserObjectIndex(void) {
  int index = S().nextObject++;
  Log("VGXNewUserObjectIndex", nullptr, {index});
  return index;
}

// The callbacks are ignored, as nothing here produces text or errors. Success is logged after
// creation so that the entry carries the new handle; failure is logged with a null one.
VGXContext VGXCreateTextContext(VGXTextProc, VGXErrorProc) {
  if (S().answers.createTextFails) {
    Log("VGXCreateTextContext", nullptr);
    return nullptr;
  }
  VGXContext ctxt = NewContext(nullptr, true, nullptr);
  Log("VGXCreateTextContext", ctxt);
  return ctxt;
}
// Logged under the parent, with the child as argument. The scripted result decides the outcome: no
// loop is looked for, and any result but 0 leaves the child's parent as it was.
int VGXChainContext(VGXContext parent, VGXContext child) {
  Log("VGXChainContext", parent).args = {reinterpret_cast<long>(child)};
  if (S().answers.chainResult == 0 && child) C(child)->parent = parent;
  return S().answers.chainResult;
}
void VGXUnchainContext(VGXContext child) {
  Log("VGXUnchainContext", child);
  if (child) C(child)->parent = nullptr;
}
void VGXDefaultTextBackstop(VGXContext, const char*, unsigned long) {}
void VGXDefaultErrorProc(VGXContext, int, unsigned long, unsigned long) {}

void VGXDestroyContext(VGXContext ctxt) {
  Log("VGXDestroyContext", ctxt);
  if (ctxt) C(ctxt)->alive = false;
}
// The space record itself is kept, because its contexts still point at it through rec.space.
void VGXDestroySpace(VGXSpace space) {
  Log("VGXDestroySpace", nullptr).args = {reinterpret_cast<long>(space)};
  if (!space) return;
  for (VGXContext ctxt : space->contexts) C(ctxt)->alive = false;
  space->contexts.clear();
}

int VGXGenerateExtensionRecID(void) {
  int id = S().nextExtension++;
  Log("VGXGenerateExtensionRecID", nullptr, {id});
  return id;
}
// Adds at the front and overwrites the record's next, so a record can be in only one list at a
// time. If two share an id, the later one is found first.
void VGXAddContextExtensionRec(VGXContext ctxt, VGXContextExtensionRec* rec) {
  Log("VGXAddContextExtensionRec", ctxt, {rec ? rec->extensionId : 0});
  if (!ctxt || !rec) return;
  rec->next = C(ctxt)->recs;
  C(ctxt)->recs = rec;
}
VGXContextExtensionRec* VGXGetContextExtensionRec(VGXContext ctxt, int extensionId) {
  if (!ctxt) return nullptr;
  for (VGXContextExtensionRec* r = C(ctxt)->recs; r; r = r->next)
    if (r->extensionId == extensionId) return r;
  return nullptr;
}
VGXContextExtensionRec* VGXRemoveContextExtensionRec(VGXContext ctxt, int extensionId) {
  Log("VGXRemoveContextExtensionRec", ctxt, {extensionId});
  if (!ctxt) return nullptr;
  // Walks the links rather than the records, so the head is unlinked in the same way as any other.
  for (VGXContextExtensionRec** p = &C(ctxt)->recs; *p; p = &(*p)->next)
    if ((*p)->extensionId == extensionId) {
      VGXContextExtensionRec* r = *p;
      *p = r->next;
      return r;
    }
  return nullptr;
}

VGXContext XVGXCreateSimpleContext(Display* dpy, Drawable drawable, GC gc, int x, int y,
                                   VGXTextProc, VGXErrorProc, VGXSpace space) {
  VGXContext ctxt = S().answers.createSimpleFails ? nullptr : NewContext(dpy, false, space);
  // Pointers are logged as 1 or 0 for given or null, so tests can compare arguments without
  // knowing addresses.
  Log("XVGXCreateSimpleContext", ctxt,
      {static_cast<long>(drawable), gc ? 1L : 0L, x, y, space ? 1L : 0L});
  return ctxt;
}
// The record's address serves as the id, so it is nonzero and differs between contexts. Text
// contexts and null give 0, and the display is written even then.
unsigned long XVGXXIDFromContext(Display** dpy, VGXContext ctxt) {
  if (dpy) *dpy = ctxt ? C(ctxt)->dpy : nullptr;
  return ctxt && !C(ctxt)->text ? reinterpret_cast<unsigned long>(ctxt) : 0;
}
void XVGXGetDefaultColorMaps(Display*, Screen* screen, Drawable drawable,
                             XStandardColormap* colorCube, XStandardColormap* grayRamp) {
  Log("XVGXGetDefaultColorMaps", nullptr,
      {screen ? 1L : 0L, static_cast<long>(drawable), colorCube ? 1L : 0L, grayRamp ? 1L : 0L});
  // Without scripted maps the caller's structures are left untouched.
  if (!S().answers.haveMaps) return;
  if (colorCube) *colorCube = S().answers.cube;
  if (grayRamp) *grayRamp = S().answers.gray;
}
int XVGXLInit(Display*, int*, char**) {
  Log("XVGXLInit", nullptr);
  return S().answers.lInit;
}
// Hands back the previous proc, as a caller that wants to chain to it or reinstate it needs. The
// stub does not call the proc itself; StatusProcOf lets a test do so.
XVGXStatusProc XVGXRegisterStatusProc(VGXContext ctxt, XVGXStatusProc proc) {
  Log("XVGXRegisterStatusProc", ctxt, {proc ? 1L : 0L});
  if (!ctxt) return nullptr;
  XVGXStatusProc old = C(ctxt)->statusProc;
  C(ctxt)->statusProc = proc;
  return old;
}
void XVGXSetStatusMask(VGXContext ctxt, unsigned long enableMask, unsigned long disableMask,
                       unsigned long nextMask) {
  Log("XVGXSetStatusMask", ctxt,
      {static_cast<long>(enableMask), static_cast<long>(disableMask),
       static_cast<long>(nextMask)});
}
int XVGXGetContextStatus(VGXContext ctxt) {
  Log("XVGXGetContextStatus", ctxt);
  if (!ctxt) return 0;
  const std::vector<int>& st = S().answers.statuses;
  if (st.empty()) return VGX_STATUS_RUNNING;
  // Steps through the script and then repeats its last entry: with two statuses, the first call
  // gives the first, the second and all later calls the second. An empty script returns above
  // without counting.
  size_t k = C(ctxt)->statusAsked++;
  return st[k < st.size() ? k : st.size() - 1];
}
void XVGXUnfreezeContext(VGXContext ctxt) { Log("XVGXUnfreezeContext", ctxt); }

}  // extern "C"
