// The configuration record and the configuration module's internal
// functions: directory sets, the rescan interval, the up-to-date test and the
// search path for configuration files.  Not exported: hidden in the shared
// object.  The rule evaluator, the configuration file reader, matching and
// listing read and fill the record directly.
#ifndef ZENOLIB_ZTCFG_HH
#define ZENOLIB_ZTCFG_HH

#include <zenolib/zenolib.h>

#include <ctime>

// One configuration.  Its creator owns it until it is made current; from
// then on the library does.  The three string sets and cache are never null
// in a live configuration.
struct _ZtConfig {
  ZtStrSet* configDirs;   // every directory a dir element named
  char* cache;            // per-user cache file, "~" already expanded
  ZtBlanks* blanks;       // made on first use; may be null
  ZtStrSet* fontDirs;     // directories to scan; grows by subdirectories
  ZtStrSet* configFiles;  // files for the up-to-date test
  ZtSubst* patternSubsts; // rules applied to requests, in the order added
  ZtSubst* fontSubsts;    // rules applied to fonts
  ZtSubst* lastSubsts[2]; // the last rule of each list (by ZtMatchKind), for appending
  int maxTests;           // most tests in any rule of either list
  ZtFontSet* fonts[ZtSetApplication + 1];  // by ZtSetName; either may be null
  std::time_t rescanTime; // creation or the last successful up-to-date test
  int rescanInterval;     // seconds between rescan checks; 0 disables them
};

extern "C" {

// Add dir ("~" expanded) to the configuration or font directories; false
// when memory runs out or "~" cannot be expanded.
ZtBool ZtConfigAddConfigDir(ZtConfig* config, const char* dir);
ZtBool ZtConfigAddFontDir(ZtConfig* config, const char* dir);

// The search path for configuration files, visible to the tests: caller
// owns the result (ZtConfigFreePath), a null-terminated array of the
// elements of ZENOTYPE_PATH followed by the fixed configuration directory;
// null when memory runs out.
char** ZtConfigGetPath(void);
void ZtConfigFreePath(char** path);

}  // extern "C"

#endif  // ZENOLIB_ZTCFG_HH
