// Library start-up: zenolib is started once per process by the first
// VynInit (explicit, or from the first font match), and the library's own
// pattern objects are registered with zenolib's object-type registry.
#include "vynint.hh"

namespace vyn {
namespace {

// The objects the library adds to font patterns, with their value types.
constexpr ZtObjectType kVynObjectTypes[] = {
    {"core", ZtTypeBool},
    {"xlfd", ZtTypeString},
    {kObjRender, ZtTypeBool},
    {kObjLcdFilter, ZtTypeInteger},
};

// The words of "lcdfilter", in font names and in the Vyn.lcdfilter resource.
constexpr ZtConstant kVynConstants[] = {
    {"lcdnone", kObjLcdFilter, kLcdNone},
    {"lcddefault", kObjLcdFilter, kLcdDefault},
    {"lcdlight", kObjLcdFilter, kLcdLight},
    {"lcdlegacy", kObjLcdFilter, kLcdLegacy},
};

}  // namespace

void _VynNameInit() {
  if (globals.name_initialized) return;
  ZtNameRegisterObjectTypes(kVynObjectTypes, sizeof kVynObjectTypes / sizeof kVynObjectTypes[0]);
  ZtNameRegisterConstants(kVynConstants, sizeof kVynConstants / sizeof kVynConstants[0]);
  globals.name_initialized = true;
}

extern "C" VYN_API Bool VynInit(const char*) {
  // Only the first call does anything, even when it failed: a program that
  // cannot start zenolib finds out once.
  if (globals.config_initialized) return True;
  globals.config_initialized = true;
  if (!ZtInit()) return False;
  _VynNameInit();
  return True;
}

}  // namespace vyn
