// Internal functions of the configuration file reader: its messages and
// element names.  Not exported: hidden in the shared object.
#ifndef ZENOLIB_ZTXML_HH
#define ZENOLIB_ZTXML_HH

#include <zenolib/zenolib.h>

namespace zt {

// The state of one configuration file being read (ztxml.cc).
struct ZtConfigParse;

// Severities of the reader's messages, printed as "info", "warning" and
// "error"; any other value prints "unknown".
enum ZtConfigSeverity : int {
  ZtSevereInfo = 0,
  ZtSevereWarning = 1,
  ZtSevereError = 2,
};

// Element codes of the configuration file; names not in the table map to
// ZtElementUnknown.
enum ZtElement : int {
  ZtElementNone = 0,
  ZtElementZenotype, ZtElementDir, ZtElementCache, ZtElementInclude, ZtElementConfig,
  ZtElementMatch, ZtElementAlias, ZtElementBlank, ZtElementRescan, ZtElementPrefer,
  ZtElementAccept, ZtElementDefault, ZtElementFamily, ZtElementTest, ZtElementEdit,
  ZtElementInt, ZtElementDouble, ZtElementString, ZtElementMatrix, ZtElementBool,
  ZtElementCharSet, ZtElementName, ZtElementConst, ZtElementOr, ZtElementAnd,
  ZtElementEqual, ZtElementNotEqual, ZtElementLess, ZtElementLessEqual, ZtElementMore,
  ZtElementMoreEqual, ZtElementPlus, ZtElementMinus, ZtElementTimes, ZtElementDivide,
  ZtElementNot, ZtElementIf,
  ZtElementUnknown
};

// The code of an element name (exact, case-sensitive comparison).
ZtElement ZtElementMap(const char* name);

// Prints one message on standard error: "Zenotype <severity>: ", then, with
// a parse state, the file name in quotes (when known) and the current line,
// then the formatted text and a newline.  An error marks the parse state's
// load as failed.
void ZtConfigMessage(ZtConfigParse* parse, ZtConfigSeverity severe, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace zt

#endif  // ZENOLIB_ZTXML_HH
