/* zt-demo: a short tour of what zenolib can do so far. */
#include <zenolib/zenolib.h>

#include <stdio.h>

int main(void) {
  printf("zenolib debug switches: %d (set ZT_DEBUG to change)\n", ZtDebug());
  ZtMemReport();
  return 0;
}
