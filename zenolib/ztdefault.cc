// Default substitution: the library's built-in defaults for a request.
//
// After the configuration's request rules have run, a request may still
// leave out what every match needs: a weight and slant to score styles
// against, the rendering switches, and a pixel size, which is what bitmap
// fonts are chosen by and what the renderer asks FreeType for.  This fills
// exactly the elements that are missing and leaves everything the request
// says alone, so an application's or a rule's choice always wins.
#include "ztint.hh"

namespace zt {
namespace {

// Rendering switches that are not in the base object table; the names are
// static, as pattern element names must outlive the pattern.
constexpr char kObjHinting[] = "hinting";
constexpr char kObjVerticalLayout[] = "verticallayout";
constexpr char kObjAutohint[] = "autohint";
constexpr char kObjGlobalAdvance[] = "globaladvance";
constexpr char kObjDpi[] = "dpi";

struct ZtBoolDefault {
  const char* object;
  ZtBool value;
};

constexpr ZtBoolDefault kZtBoolDefaults[] = {
    {kObjHinting, ZtTrue},
    {kObjVerticalLayout, ZtFalse},
    {kObjAutohint, ZtFalse},
    {kObjGlobalAdvance, ZtTrue},
};

constexpr int kZtMediumWeight = 100;  // "medium"
constexpr int kZtRomanSlant = 0;      // "roman"
constexpr double kZtDefaultSize = 12;
constexpr double kZtDefaultScale = 1;
constexpr double kZtDefaultDpi = 75;

// The first value of object as a double (an integer converts); when there
// is no usable one, the element becomes the single value fallback.
double ztdefault_number(ZtPattern* p, const char* object, double fallback) {
  double d;
  if (ZtPatternGetDouble(p, object, 0, &d) == ZtResultMatch) return d;
  ZtPatternDel(p, object);
  ZtPatternAddDouble(p, object, fallback);
  return fallback;
}

}  // namespace
}  // namespace zt

using namespace zt;

extern "C" void ZtDefaultSubstitute(ZtPattern* p) {
  if (!p) return;
  // A named style stands for its own weight and slant.
  if (!ZtPatternFindElt(p, kObjStyle)) {
    if (!ZtPatternFindElt(p, kObjWeight)) ZtPatternAddInteger(p, kObjWeight, kZtMediumWeight);
    if (!ZtPatternFindElt(p, kObjSlant)) ZtPatternAddInteger(p, kObjSlant, kZtRomanSlant);
  }
  for (const ZtBoolDefault& d : kZtBoolDefaults)
    if (!ZtPatternFindElt(p, d.object)) ZtPatternAddBool(p, d.object, d.value);
  if (!ZtPatternFindElt(p, kObjPixelSize)) {
    const double size = ztdefault_number(p, kObjSize, kZtDefaultSize);
    const double scale = ztdefault_number(p, kObjScale, kZtDefaultScale);
    const double dpi = ztdefault_number(p, kObjDpi, kZtDefaultDpi);
    ZtPatternAddDouble(p, kObjPixelSize, dpi / 72 * (size * scale));
  }
}
