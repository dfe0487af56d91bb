// A scratch directory for a zenolib benchmark program: made on first use,
// set as HOME so nothing of the caller's is read or written, and removed
// with everything in it when the program exits.
#ifndef ZX_BENCH_ZT_BENCH_SCRATCH_HH
#define ZX_BENCH_ZT_BENCH_SCRATCH_HH

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>

inline const std::string& ZtBenchScratchHome(const char* tag) {
  // The name is never destroyed: the exit handler that removes the
  // directory runs after static strings are gone.
  static const std::string* dir = [tag] {
    const char* tmp = std::getenv("TMPDIR");
    auto* templ = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/zt-bench-" + tag + "-XXXXXX");
    if (!mkdtemp(templ->data())) std::abort();
    setenv("HOME", templ->c_str(), 1);
    std::atexit([] {
      nftw(
          dir->c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
          16, FTW_DEPTH | FTW_PHYS);
    });
    return templ;
  }();
  return *dir;
}

#endif  // ZX_BENCH_ZT_BENCH_SCRATCH_HH
