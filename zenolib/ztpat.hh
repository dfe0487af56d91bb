// Internal value and pattern functions: equality and hashing, shared with
// matching, font sets, rule evaluation and listing.  Not exported: hidden
// in the shared object.
#ifndef ZENOLIB_ZTPAT_HH
#define ZENOLIB_ZTPAT_HH

#include <zenolib/zenolib.h>

extern "C" {

// Equal values position by position, and the same length.
ZtBool ZtValueListEqual(const ZtValueList* la, const ZtValueList* lb);

// Takes one more reference on p (dropped by ZtPatternDestroy); null is
// ignored.
void ZtPatternReference(ZtPattern* p);

// 32-bit hashes, combined with a rotation left by one bit.
uint32_t ZtStringHash(const char* s);
uint32_t ZtDoubleHash(double d);
uint32_t ZtValueHash(ZtValue v);
uint32_t ZtValueListHash(const ZtValueList* list);

}  // extern "C"

namespace zt {

// Adds values at the ends of a pattern's lists in constant time each: it
// remembers the last node of every list it has added to, so that a list of
// n values read from a font name costs n steps rather than n * n / 2.  Only
// valid while nothing else adds to or removes from the pattern's lists.
class PatternAppender {
 public:
  explicit PatternAppender(ZtPattern* p) : p_(p) {}
  PatternAppender(const PatternAppender&) = delete;
  PatternAppender& operator=(const PatternAppender&) = delete;
  ~PatternAppender();

  // As ZtPatternAdd(p, object, value, ZtTrue): the pattern keeps a saved
  // copy; false, and the pattern unchanged, when memory runs out.
  bool Add(const char* object, ZtValue value);

 private:
  struct Tail {
    const char* object;  // the element's name, as the pattern keeps it
    ZtValueList* last;
  };

  ZtPattern* p_;
  Tail* tails_ = nullptr;
  int count_ = 0, capacity_ = 0;
  int recent_ = 0;  // the tail used last: runs of one object are the rule
};

}  // namespace zt

#endif  // ZENOLIB_ZTPAT_HH
