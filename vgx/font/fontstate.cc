// fontstate: the one instance of the font machinery's process-wide state.
#include "font/fontstate.hh"

namespace vgx::font {

State state;

}  // namespace vgx::font
