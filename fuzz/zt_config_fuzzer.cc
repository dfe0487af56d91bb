// Fuzz target for the configuration file reader: the input becomes
// "fuzz.conf" in a private directory that is both HOME and the search path,
// and is loaded into a fresh configuration with complaints on, and again
// with complaints off (which must report success).  The rules that come
// out must be made of what the reader builds: tests with a comparison
// (never Contains, which has no element), edits with an edit mode, and
// expressions of the reader's node kinds only, a Not with one operand.
// Nothing may crash, overrun, hang or leak.
//
// The directory also holds "loop.conf", which includes "fuzz.conf", so an
// input that includes it closes a loop through two files.  Include names
// stay inside the directory: an input that mentions include (in UTF-8 or
// UTF-16) is not loaded when it could spell a path leading out of it, that
// is when it holds a character reference or a "/" other than those of "</"
// and "/>" (a name such as "</x" or "x/>" stays below the directory), or
// when the build's fixed configuration directory exists, where a bare
// name would also be looked for.
#include "fuzz_quiet.hh"

#include "ztint.hh"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;
std::string g_file;
bool g_fixed_dir_exists = false;

void Check(bool ok) {
  if (!ok) std::abort();
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr);
  if (size) Check(std::fwrite(data, 1, size, f) == size);
  Check(std::fclose(f) == 0);
}

void RemoveDir() {
  unlink(g_file.c_str());
  unlink((g_dir + "/loop.conf").c_str());
  rmdir(g_dir.c_str());
}

bool Mentions(const uint8_t* data, size_t size, std::string_view what) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  return text.find(what) != std::string_view::npos;
}

// Whether a "/" occurs other than in "</" or "/>".
bool HasPathSlash(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++)
    if (data[i] == '/' && !(i > 0 && data[i - 1] == '<') && !(i + 1 < size && data[i + 1] == '>')) return true;
  return false;
}

// The element name in UTF-8 and in UTF-16 of either byte order, which a
// byte order mark selects.
bool MentionsInclude(const uint8_t* data, size_t size) {
  using namespace std::string_view_literals;
  return Mentions(data, size, "include"sv) || Mentions(data, size, "i\0n\0c\0l\0u\0d\0e"sv);
}

// Walks an expression without recursion: trees from the reader can be
// hundreds of thousands of nodes deep.
void CheckExpr(const ZtExpr* root) {
  std::vector<const ZtExpr*> todo;
  if (root) todo.push_back(root);
  while (!todo.empty()) {
    const ZtExpr* e = todo.back();
    todo.pop_back();
    switch (e->op) {
      case ZtOpInteger: case ZtOpDouble: case ZtOpBool: break;
      case ZtOpString: Check(e->u.string != nullptr); break;
      case ZtOpMatrix: Check(e->u.matrix != nullptr); break;
      case ZtOpField: Check(e->u.field != nullptr); break;
      case ZtOpConst: Check(e->u.constant != nullptr); break;
      case ZtOpNot:
        Check(e->u.tree.left && !e->u.tree.right);
        todo.push_back(e->u.tree.left);
        break;
      default:
        Check(e->op >= ZtOpQuest && e->op <= ZtOpComma && e->op != ZtOpContains);
        Check(e->u.tree.left && e->u.tree.right);
        todo.push_back(e->u.tree.left);
        todo.push_back(e->u.tree.right);
        break;
    }
  }
}

void CheckRules(const ZtConfig* config, const ZtSubst* rule) {
  for (; rule; rule = rule->next) {
    int tests = 0;
    for (const ZtTest* t = rule->test; t; t = t->next, tests++) {
      Check(t->qual == ZtQualAny || t->qual == ZtQualAll);
      Check(t->field != nullptr && t->expr != nullptr);
      Check(t->op >= ZtOpEqual && t->op <= ZtOpMoreEqual && t->op != ZtOpContains);
      CheckExpr(t->expr);
    }
    Check(tests <= config->maxTests);
    for (const ZtEdit* e = rule->edit; e; e = e->next) {
      Check(e->field != nullptr);
      Check(e->op >= ZtOpAssign && e->op <= ZtOpAppendLast);
      CheckExpr(e->expr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char templ[] = "/tmp/zt-config-fuzz-XXXXXX";
  Check(mkdtemp(templ) != nullptr);
  g_dir = templ;
  g_file = g_dir + "/fuzz.conf";
  setenv("HOME", g_dir.c_str(), 1);
  setenv("ZENOTYPE_PATH", g_dir.c_str(), 1);
  unsetenv("ZENOTYPE_FILE");
  unsetenv("ZT_DEBUG");
  const char loop[] = "<zenotype><include>fuzz.conf</include></zenotype>";
  WriteBytes(g_dir + "/loop.conf", reinterpret_cast<const uint8_t*>(loop), sizeof loop - 1);
  char** path = ZtConfigGetPath();
  Check(path != nullptr);
  const char* fixed = nullptr;
  for (char** p = path; *p; p++) fixed = *p;
  struct stat st;
  g_fixed_dir_exists = fixed && stat(fixed, &st) == 0;
  ZtConfigFreePath(path);
  std::atexit(RemoveDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSilenceDiagnostics();
  if (MentionsInclude(data, size) &&
      (g_fixed_dir_exists || HasPathSlash(data, size) || Mentions(data, size, "&")))
    return 0;
  WriteBytes(g_file, data, size);
  for (const ZtBool complain : {ZtTrue, ZtFalse}) {
    ZtConfig* config = ZtConfigCreate();
    Check(config != nullptr);
    const ZtBool ok = ZtConfigParseAndLoad(config, "fuzz.conf", complain);
    Check(complain || ok);
    CheckRules(config, config->patternSubsts);
    CheckRules(config, config->fontSubsts);
    ZtConfigDestroy(config);
  }
  return 0;
}
