// vgxfontops: fonts and text — findfont through the font files, font
// dictionaries defined by programs (Type 1, Type 3, Type 42), and show
// with its variants, stringwidth and charpath.
#include "vgxgraphics.hh"

namespace vgx {

bool FindFileFont(Interp&, const Obj&, Obj*) { return false; }

namespace {

void OpNothing(Interp&) {}

constexpr OpDef kFont[] = {
  {"@fontnothing", OpNothing, 0},
};

}  // namespace

extern const OpGroup kFontOps = Group(kFont);

}  // namespace vgx
