// Fuzz target for font names: any byte string (up to its first NUL) is
// parsed with ZtNameParse, which must always give a pattern (syntax never
// fails, and memory does not run out here).  Its name text must then be
// stable: parsing the unparsed text and unparsing again gives the same
// text, with the same elements apart from "file", which names never carry.
//
// A table registered at start adds objects of the types no base object has
// (void, face), a second charset object, and a "weight" that shadows the
// base one as a string, so that those paths are walked too.  Nothing may
// crash, overrun, leak or loop.
#include "fuzz_quiet.hh"

#include <zenolib/zenolib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const ZtObjectType kFuzzTypes[] = {
    {"zxvoid", ZtTypeVoid},
    {"zxface", ZtTypeFTFace},
    {"zxcoverage", ZtTypeCharSet},
    {"weight", ZtTypeString},
};
const ZtConstant kFuzzConsts[] = {{"zxheavy", "weight", 300}};

void Check(bool ok) {
  if (!ok) std::abort();
}

int Elements(const ZtPattern* p) {
  return p->count - (ZtPatternFindElt(p, "file") ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Check(ZtNameRegisterObjectTypes(kFuzzTypes, 4));
  Check(ZtNameRegisterConstants(kFuzzConsts, 1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSilenceDiagnostics();
  const std::string name(reinterpret_cast<const char*>(data), size);
  ZtPattern* p = ZtNameParse(name.c_str());
  Check(p != nullptr);
  for (int i = 0; i < p->count; i++) Check(p->elements[i].values != nullptr);
  char* text = ZtNameUnparse(p);
  Check(text != nullptr);

  ZtPattern* q = ZtNameParse(text);
  Check(q != nullptr);
  Check(Elements(q) == Elements(p));
  char* again = ZtNameUnparse(q);
  Check(again != nullptr);
  Check(std::strcmp(text, again) == 0);

  std::free(again);
  std::free(text);
  ZtPatternDestroy(q);
  ZtPatternDestroy(p);
  return 0;
}
