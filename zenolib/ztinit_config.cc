// Start-up: the library's first configuration, its reload, its version.
//
// The first call that needs a configuration and finds none current starts
// the library (ZtConfigGetCurrent calls ZtInit): the default configuration
// file is read, every font directory it names is scanned through the cache
// files, and the result becomes current.  A file that cannot be read is
// reported by the reader and replaced by a fixed fallback with one font
// directory, so a program still gets an answer, if a poor one.
//
// Listing the current fonts brings the library up to date first: at most
// once per rescan interval the configuration files and directories are
// checked, and when one changed the whole configuration is read again and
// every font rebuilt.  A reload that fails keeps the old configuration.
//
// A start runs a good part of the library (the reader, scanning, the cache
// files); a flag in the globals makes sure that nothing in it that takes a
// null configuration can start the library a second time while the first
// start is still under way.
#include "ztint.hh"

#include <ctime>

using zt::globals;

namespace zt {
namespace {

// Caller owns the result: a configuration whose only directory is the
// fallback font directory, without rules; null when it cannot be made.
ZtConfig* ZtInitFallbackConfig() {
  ZtConfig* config = ZtConfigCreate();
  if (config && !ZtConfigAddDir(config, kFallbackFontDir)) {
    ZtConfigDestroy(config);
    return nullptr;
  }
  return config;
}

}  // namespace
}  // namespace zt

// The main file is registered for the up-to-date test, so that editing it
// is noticed like a change in a configured directory.  Failing to register
// it only costs that notice.
extern "C" ZtConfig* ZtInitLoadConfig(void) {
  ZtConfig* config = ZtConfigCreate();
  if (!config) return nullptr;
  if (!ZtConfigParseAndLoad(config, nullptr, ZtTrue)) {
    ZtConfigDestroy(config);
    return zt::ZtInitFallbackConfig();
  }
  ZtConfigAddConfigFile(config, nullptr);
  return config;
}

extern "C" ZtConfig* ZtInitLoadConfigAndFonts(void) {
  ZtConfig* config = ZtInitLoadConfig();
  if (config && !ZtConfigBuildFonts(config)) {
    ZtConfigDestroy(config);
    return nullptr;
  }
  return config;
}

extern "C" ZtBool ZtInit(void) {
  if (globals.config || globals.init_running) return ZtTrue;
  globals.init_running = true;
  ZtConfig* config = ZtInitLoadConfigAndFonts();
  if (config && !ZtConfigSetCurrent(config)) ZtConfigDestroy(config);
  globals.init_running = false;
  return ZtTrue;
}

extern "C" ZtBool ZtInitReinitialize(void) {
  ZtConfig* config = ZtInitLoadConfigAndFonts();
  if (!config) return ZtFalse;
  if (!ZtConfigSetCurrent(config)) {
    ZtConfigDestroy(config);
    return ZtFalse;
  }
  return ZtTrue;
}

// The interval is checked before any file status is read: most calls of a
// busy program end at the clock.
extern "C" ZtBool ZtInitBringUptoDate(void) {
  ZtInit();
  ZtConfig* config = globals.config;
  if (!config) return ZtFalse;
  if (config->rescanInterval == 0) return ZtTrue;
  if (std::time(nullptr) - config->rescanTime < config->rescanInterval) return ZtTrue;
  if (ZtConfigUptoDate(config)) return ZtTrue;
  return ZtInitReinitialize();
}

extern "C" int ZtGetVersion(void) { return zt::kVersion; }
