// Internal rule-object functions: the charset constant, rule-list release
// and the word lookups of the configuration file.  Not exported: hidden in
// the shared object.
#ifndef ZENOLIB_ZTRULE_HH
#define ZENOLIB_ZTRULE_HH

#include <zenolib/zenolib.h>

// One word of a lookup table: an attribute value and its operator.
struct ZtOpWord {
  const char* name;
  ZtOp op;
};

extern "C" {

// Caller owns the result (ZtExprDestroy), which holds its own reference on
// cs (the caller keeps its reference); null for a null set or when memory
// runs out.
ZtExpr* ZtExprCreateCharSet(ZtCharSet* cs);

// Releases a list of rules: each rule's test and edit chains, then the
// record; null is ignored.
void ZtSubstDestroy(ZtSubst* rule);

// The operator of word in table (exact comparison), ZtOpInvalid when the
// word is absent or null.
ZtOp ZtConfigLexOp(const char* word, const ZtOpWord* table, int count);
// The comparison of a test's "compare" attribute ("eq", "not_eq", "less",
// "less_eq", "more", "more_eq"), or ZtOpInvalid.
ZtOp ZtConfigLexCompare(const char* word);
// The mode of an edit's "mode" attribute ("assign", "assign_replace",
// "prepend", "prepend_first", "append", "append_last"), or ZtOpInvalid.
ZtOp ZtConfigLexMode(const char* word);
// A boolean word: true when it starts with t, T, y, Y or 1.
ZtBool ZtConfigLexBool(const char* word);

}  // extern "C"

#endif  // ZENOLIB_ZTRULE_HH
