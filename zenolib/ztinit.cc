// The library's process-wide state: the one `zt::globals` record of
// ztint.hh, which every module shares.  Start-up itself (the first
// configuration, its reload) is ztinit_config.cc; the allocator and the
// memory accounting are ztmem.cc.
#include "ztint.hh"

namespace zt {

Globals globals;

}  // namespace zt
