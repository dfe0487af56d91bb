// Fuzz target for the resource database reader: the input becomes a
// database file in a private directory, which is then read through every
// public call and every policy, changed in place and read again (so that
// remembered section offsets meet a different file), with a warning hook
// that checks its strings.  Nothing may crash, overrun or loop.
//
// Input: one control byte (policy and file layout), then the file's bytes.
#include "fuzz_quiet.hh"

#include <krims/krims.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string g_dir;
size_t g_sink = 0;

void FuzzWarning(const char* fileName, const char* extraInfo) {
  g_sink += std::strlen(fileName) + std::strlen(extraInfo);
}

int FuzzEnumerate(const char* type, const char* name, const char* file, char* data) {
  g_sink += std::strlen(type) + std::strlen(name) + std::strlen(file);
  int* budget = reinterpret_cast<int*>(data);
  return --*budget <= 0;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void ListAll(const char* path, const char* type, const char* name) {
  char** names = nullptr;
  char** files = nullptr;
  int n = ListKrimsourceFiles(path, nullptr, type, name, &names, &files);
  for (int i = 0; i < n; ++i) g_sink += std::strlen(names[i]) + std::strlen(files[i]);
  if (n > 0) {
    KrimsFree(reinterpret_cast<char*>(names));
    KrimsFree(reinterpret_cast<char*>(files));
  }
}

}  // namespace

static void RemoveDirectory() {
  unlink((g_dir + "/Krims.upr").c_str());
  unlink((g_dir + "/second.upr").c_str());
  rmdir(g_dir.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char templ[] = "/tmp/krims-fuzz-XXXXXX";
  if (!mkdtemp(templ)) std::abort();
  g_dir = templ;
  std::atexit(RemoveDirectory);
  KrimsFileWarningHandler = FuzzWarning;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSilenceDiagnostics();
  if (size < 1) return 0;
  const uint8_t control = data[0];
  ++data;
  --size;
  const std::string main = g_dir + "/Krims.upr", second = g_dir + "/second.upr";
  WriteBytes(main, data, size);
  if (control & 0x10)
    WriteBytes(second, data + size / 2, size - size / 2);
  else
    unlink(second.c_str());

  static const char* kSaved[] = {"FontAFM", "Encoding", nullptr};
  SetKrimsourcePolicy(control & 3, 0, (control & 4) ? kSaved : nullptr);
  const char* path = g_dir.c_str();

  // Types first (headers only, or everything under KrimsKeepEverything).
  char** types = nullptr;
  int typeCount = ListKrimsourceTypes(path, nullptr, &types);
  std::string typeNames[4];
  int kept = typeCount < 4 ? typeCount : 4;
  for (int i = 0; i < kept; ++i) typeNames[i] = types[i];
  KrimsFree(reinterpret_cast<char*>(types));

  for (int i = 0; i < kept; ++i) {
    const char* type = typeNames[i].c_str();
    char** names = nullptr;
    char** files = nullptr;
    int n = ListKrimsourceFiles(path, nullptr, type, nullptr, &names, &files);
    std::string first = n > 0 ? names[0] : "";
    if (n > 0) {
      KrimsFree(reinterpret_cast<char*>(names));
      KrimsFree(reinterpret_cast<char*>(files));
    }
    ListAll(path, type, first.c_str());
    int budget = (control >> 5) + 1;
    EnumerateKrimsourceFiles(path, nullptr, type, (control & 8) ? first.c_str() : nullptr,
                             FuzzEnumerate, reinterpret_cast<char*>(&budget));
  }
  ListAll(path, "FontOutline", nullptr);

  // The file changes under the known offsets.
  WriteBytes(main, data, size - size / 3);
  FreeKrimsourceStorage(0);
  for (int i = 0; i < kept; ++i) ListAll(path, typeNames[i].c_str(), nullptr);
  int budget = 1000;
  EnumerateKrimsourceFiles(path, nullptr, kept ? typeNames[0].c_str() : "FontOutline", nullptr,
                           FuzzEnumerate, reinterpret_cast<char*>(&budget));
  CheckKrimsourceTime(path, nullptr);

  FreeKrimsourceStorage(1);
  return 0;
}
