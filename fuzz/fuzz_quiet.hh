// Every fuzz target calls FuzzSilenceDiagnostics() on each input: the
// libraries' messages (the configuration reader's complaints, RECORD
// protocol warnings, resource-file syntax errors) are printed for almost
// every input a fuzzer makes, hundreds of megabytes in minutes, and bury
// what matters.  They still run, formatting included, but into a null
// stream.  Nothing that reports a fault is lost: libFuzzer writes through
// the stream it took at start-up, before the first input, and the
// sanitizers write to descriptor 2 directly.  Set ZX_FUZZ_VERBOSE=1 to see
// the messages while reproducing a finding.
#ifndef ZX_FUZZ_QUIET_HH
#define ZX_FUZZ_QUIET_HH

#include <cstdio>
#include <cstdlib>

inline void FuzzSilenceDiagnostics() {
  static bool silenced = false;
  if (silenced) return;
  silenced = true;
  const char* verbose = std::getenv("ZX_FUZZ_VERBOSE");
  if (verbose && *verbose && *verbose != '0') return;
  // The C library's standard streams are plain variables that a program
  // may point elsewhere; the descriptors under them stay as they were.
  if (std::FILE* null = std::fopen("/dev/null", "w")) {
    stdout = null;
    stderr = null;
  }
}

#endif  // ZX_FUZZ_QUIET_HH
