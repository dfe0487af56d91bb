#include "vgxtk_testing.hh"
