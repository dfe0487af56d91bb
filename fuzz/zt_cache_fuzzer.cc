// Fuzz target for the two cache file readers: the input becomes a file in a
// private directory and is read both as a per-user cache file and as that
// directory's "fonts.cache".  Whatever is read must write out and read back
// as the same thing:
//   - the per-user cache, every entry marked used, is saved and loaded
//     again and must hold the very same entries (quoting and numbers round
//     trip for any byte string);
//   - the directory's fonts and subdirectories are written back into the
//     directory's cache file and read again, and must give the same
//     subdirectories and the same files in the same order, each font with
//     exactly one file.
// Nothing may crash, overrun, loop or leak, and no lock, new or temporary
// file may stay behind.
#include "fuzz_quiet.hh"

#include "ztint.hh"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;

void Check(bool ok) {
  if (!ok) std::abort();
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr);
  if (size) Check(std::fwrite(data, 1, size, f) == size);
  Check(std::fclose(f) == 0);
}

std::vector<std::string> Entries(const ZtFileCache* c) {
  std::vector<std::string> out;
  for (int b = 0; b < zt::kFileCacheBuckets; b++)
    for (const zt::ZtFileCacheEnt* e = c->ents[b]; e; e = e->next) {
      out.push_back(std::string(e->file) + '\0' + std::to_string(e->id) + '\0' +
                    std::to_string(static_cast<long long>(e->time)) + '\0' + e->name);
    }
  std::sort(out.begin(), out.end());
  return out;
}

void FuzzUserCache(const std::string& path) {
  ZtFileCache* c = ZtFileCacheCreate();
  Check(c != nullptr);
  ZtFileCacheLoad(c, path.c_str());
  int n = 0;
  for (int b = 0; b < zt::kFileCacheBuckets; b++)
    for (zt::ZtFileCacheEnt* e = c->ents[b]; e; e = e->next, n++) {
      Check(e->hash % zt::kFileCacheBuckets == static_cast<uint32_t>(b));
      Check(e->id >= 0 && e->time >= 0 && !e->referenced);
      e->referenced = ZtTrue;
    }
  Check(n == c->entries && c->referenced == 0 && !c->updated);
  c->referenced = n;
  c->updated = ZtTrue;
  const std::string saved = g_dir + "/saved";
  Check(ZtFileCacheSave(c, saved.c_str()));
  ZtFileCache* again = ZtFileCacheCreate();
  ZtFileCacheLoad(again, saved.c_str());
  Check(Entries(again) == Entries(c));
  ZtFileCacheDestroy(again);
  ZtFileCacheDestroy(c);
  unlink(saved.c_str());
}

// Every font's one "file" value, in set order.
std::vector<std::string> Files(const ZtFontSet* set) {
  std::vector<std::string> out;
  for (int i = 0; i < set->nfont; i++) {
    const char* file = nullptr;
    ZtValue second;
    Check(ZtPatternGetString(set->fonts[i], zt::kObjFile, 0, &file) == ZtResultMatch);
    Check(ZtPatternGet(set->fonts[i], zt::kObjFile, 1, &second) == ZtResultNoId);
    out.push_back(file);
  }
  return out;
}

// The whole file; empty when it is missing.
std::string ReadBytes(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

void FuzzDirCache(const std::string& cache_file) {
  ZtFontSet* set = ZtFontSetCreate();
  ZtStrSet* dirs = ZtStrSetCreate();
  Check(ZtFileCacheReadDir(set, dirs, cache_file.c_str()));
  const std::vector<std::string> files = Files(set);
  const std::vector<std::string> subdirs(dirs->strs, dirs->strs + dirs->num);
  for (const std::string& f : files) Check(f[0] == '/');
  const std::string before = ReadBytes(cache_file);
  if (ZtFileCacheWriteDir(set, dirs, cache_file.c_str())) {
    ZtFontSet* set2 = ZtFontSetCreate();
    ZtStrSet* dirs2 = ZtStrSetCreate();
    Check(ZtFileCacheReadDir(set2, dirs2, cache_file.c_str()));
    Check(Files(set2) == files);
    Check(std::vector<std::string>(dirs2->strs, dirs2->strs + dirs2->num) == subdirs);
    ZtFontSetDestroy(set2);
    ZtStrSetDestroy(dirs2);
  } else {
    Check(ReadBytes(cache_file) == before);  // a failed write leaves the old file as it was
  }
  ZtFontSetDestroy(set);
  ZtStrSetDestroy(dirs);
}

void RemoveDirectory() {
  if (DIR* d = opendir(g_dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        unlink((g_dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char templ[] = "/tmp/zt-cache-fuzz-XXXXXX";
  Check(mkdtemp(templ) != nullptr);
  g_dir = templ;
  std::atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSilenceDiagnostics();
  const std::string cache_file = g_dir + "/fonts.cache";
  WriteBytes(cache_file, data, size);
  FuzzUserCache(cache_file);
  // Writing the file again may recreate it after a failed write removed
  // it; either way the file is no older than its directory.
  WriteBytes(cache_file, data, size);
  FuzzDirCache(cache_file);
  // Only the directory's own cache file may remain.
  if (DIR* d = opendir(g_dir.c_str())) {
    while (dirent* e = readdir(d))
      Check(e->d_name[0] == '.' || std::strcmp(e->d_name, "fonts.cache") == 0);
    closedir(d);
  }
  return 0;
}
