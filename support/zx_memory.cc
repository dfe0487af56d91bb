// The accounting table's counting and printing (the allocator is inline in
// zx_memory.hh).
#include "zx_memory.hh"

#include <climits>
#include <cstdio>

namespace zx {
namespace {

// a + b, wrapping around instead of overflowing: a long-running program
// with accounting on can allocate more than 2 GiB in all.
int zx_memory_wrap_add(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

int zx_memory_wrap_sub(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

// The bytes since the last report never wrap: a wrapped sum would hide a
// due report.
int zx_memory_saturate_add(int a, int b) {
  long long sum = static_cast<long long>(a) + b;
  return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

// The row (or the total) as printed: counts and bytes, allocated, freed,
// and with active what is still allocated.
void zx_memory_print_row(const char* name, int alloc_count, int alloc_mem, int free_count, int free_mem,
                         bool active) {
  std::printf("\t%8.8s%8d%8d%8d%8d", name, alloc_count, alloc_mem, free_count, free_mem);
  if (active)
    std::printf("%8d%8d", zx_memory_wrap_sub(alloc_count, free_count), zx_memory_wrap_sub(alloc_mem, free_mem));
  std::printf("\n");
}

}  // namespace

bool MemCount(MemRow& row, MemTotals& totals, int size, bool freed) {
  int& count = freed ? row.free_count : row.alloc_count;
  int& mem = freed ? row.free_mem : row.alloc_mem;
  int& total_count = freed ? totals.free_count : totals.alloc_count;
  int& total_mem = freed ? totals.free_mem : totals.alloc_mem;
  int& notify = freed ? totals.free_notify : totals.alloc_notify;
  count = zx_memory_wrap_add(count, 1);
  mem = zx_memory_wrap_add(mem, size);
  total_count = zx_memory_wrap_add(total_count, 1);
  total_mem = zx_memory_wrap_add(total_mem, size);
  notify = zx_memory_saturate_add(notify, size);
  return notify > kMemNotice;
}

void MemPrint(const MemRow* rows, int count, MemTotals& totals, const MemReportFormat& format) {
  std::printf("%s\n", format.title);
  if (format.active) {
    std::printf("\t   Which       Alloc           Free           Active\n");
    std::printf("\t           count   bytes   count   bytes   count   bytes\n");
  } else {
    std::printf("\t   Which       Alloc           Free\n");
    std::printf("\t           count   bytes   count   bytes\n");
  }
  for (int i = 0; i < count; i++)
    zx_memory_print_row(format.names[i], rows[i].alloc_count, rows[i].alloc_mem, rows[i].free_count,
                        rows[i].free_mem, format.active);
  zx_memory_print_row("Total", totals.alloc_count, totals.alloc_mem, totals.free_count, totals.free_mem,
                      format.active);
  totals.alloc_notify = 0;
  totals.free_notify = 0;
}

}  // namespace zx
