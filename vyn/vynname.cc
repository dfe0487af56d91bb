// Font names: zenolib's name syntax with the library's objects known, and
// the lookup of symbolic words in small tables.
#include "vynint.hh"

#include <cstdlib>
#include <cstring>

namespace vyn {

extern "C" VYN_API ZtPattern* VynNameParse(const char* name) {
  _VynNameInit();
  return ZtNameParse(name);
}

extern "C" VYN_API Bool VynNameUnparse(ZtPattern* pattern, char* dest, int len) {
  char* text = ZtNameUnparse(pattern);
  if (!text) return False;
  const std::size_t need = std::strlen(text) + 1;
  const bool fits = len > 0 && need <= static_cast<std::size_t>(len);
  if (fits) std::memcpy(dest, text, need);
  std::free(text);
  return fits ? True : False;
}

extern "C" VYN_API int _VynMatchSymbolic(const VynSymbolic* table, int n, const char* name, int def) {
  for (int i = 0; i < n; i++)
    if (ZtStrCmpIgnoreCase(table[i].name, name) == 0) return table[i].value;
  return def;
}

}  // namespace vyn
