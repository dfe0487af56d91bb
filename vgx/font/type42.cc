// type42: assembling and checking the sfnt data of a Type 42 font.
#include "font/type42.hh"

namespace vgx::font {

namespace {

// Joins the strings in a local buffer, checks the sfnt header and table directory there, and moves
// the buffer to the caller only on success, so a failure leaves *out untouched.
std::uint32_t type42_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace

Type42Status AssembleSfnts(const ByteView* strings, std::size_t count, Bytes* out) {
  Bytes sfnt;
  for (std::size_t i = 0; i < count; i++) {
    std::size_t n = strings[i].size;
    // A 5-byte string ending in 0 gives 4 bytes; an empty one has even length, so data[n - 1] is
    // not read.
    if (n % 2 == 1 && strings[i].data[n - 1] == 0) n--;
    if (!sfnt.Append(strings[i].data, n)) return Type42Status::kNoMemory;
  }
  const std::uint8_t* d = sfnt.data();
  std::size_t size = sfnt.size();
  if (size < 12) return Type42Status::kInvalid;
  std::uint32_t version = type42_u32(d);
  if (version != 0x00010000 && version != 0x74727565 /* 'true' */ && version != 0x4F54544F /* 'OTTO' */)
    return Type42Status::kInvalid;
  std::size_t tables = static_cast<std::size_t>(d[4]) << 8 | d[5];
  if (tables == 0 || 12 + 16 * tables > size) return Type42Status::kInvalid;
  // With 10 tables the directory ends at 172, the least that is kept.
  std::size_t end = 12 + 16 * tables;
  for (std::size_t t = 0; t < tables; t++) {
    const std::uint8_t* rec = d + 12 + 16 * t;
    // Summed in 64 bits, as two 32-bit values could wrap below size.
    std::uint64_t offset = type42_u32(rec + 8), length = type42_u32(rec + 12);
    if (offset + length > size) return Type42Status::kInvalid;
    if (offset + length > end) end = static_cast<std::size_t>(offset + length);
  }
  sfnt.Truncate(end);
  *out = static_cast<Bytes&&>(sfnt);
  return Type42Status::kOk;
}

}  // namespace vgx::font
