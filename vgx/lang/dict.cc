// dict: dictionaries — open addressing over a power-of-two table.
//
// Keys are normalised before hashing the way the language compares them: a
// string key becomes the name of its text, and a real with an integral value
// the equal integer, so (abc), /abc and 1.0 / 1 find the same entries.
// Composite keys compare by identity.
#include <cmath>
#include <new>

#include "lang/interp.hh"

namespace vgx {

namespace {

uint64_t KeyHash(const Obj& k) {
  uint64_t h = static_cast<uint64_t>(k.type) << 56;
  switch (k.type) {
    case T::Array: case T::PackedArray: case T::Dict: case T::File: case T::GState:
      h ^= (static_cast<uint64_t>(k.v.c.ref) << 20) ^ k.v.c.off ^ (k.global() ? 1ull << 50 : 0);
      break;
    default:
      h ^= k.v.u;
  }
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

bool KeyEq(const Obj& a, const Obj& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case T::Null: case T::Mark: return true;
    case T::Array: case T::PackedArray: case T::Dict: case T::File: case T::GState:
      return a.v.c.ref == b.v.c.ref && a.v.c.off == b.v.c.off && a.len == b.len &&
             a.global() == b.global();
    default:
      return a.v.u == b.v.u;
  }
}

// Finds key's slot: the one holding it, or the empty slot where it would go.
[[gnu::always_inline]] inline size_t FindSlot(const DictBody& d, const Obj& key) {
  size_t mask = d.slots.size() - 1;
  size_t i = KeyHash(key) & mask;
  while (true) {
    const auto& s = d.slots[i];
    if (s.key.type == T::Null || KeyEq(s.key, key)) return i;
    i = (i + 1) & mask;
  }
}

}  // namespace

// Normalises a dictionary key (see above); typecheck for null.
static Obj NormKey(Interp& in, const Obj& key) {
  switch (key.type) {
    case T::Null: Throw(kTypeCheck);
    case T::String: {
      in.CheckRead(key);
      Obj n = MakeName(InternChecked(in.SV(key)));
      return n;
    }
    case T::Name: { Obj k = key; k.attr = 0; return k; }
    case T::Real:
      if (std::isfinite(key.v.r) && key.v.r == std::floor(key.v.r) &&
          std::fabs(key.v.r) < 2147483648.0f)
        return MakeInt(static_cast<int32_t>(key.v.r));
      return key;
    default: {
      Obj k = key;
      if (!k.composite()) k.attr = 0;
      else k.attr &= kGlobal;
      return k;
    }
  }
}

bool Interp::DictGet(const Obj& d, const Obj& key, Obj* val) {
  DictBody& b = DictB(d);
  Obj k = key.type == T::Name ? MakeName(key.v.u) : NormKey(*this, key);
  const auto& s = b.slots[FindSlot(b, k)];
  if (s.key.type == T::Null) return false;
  if (val) *val = s.val;
  return true;
}

void Interp::DictPut(const Obj& d, const Obj& key, const Obj& val) {
  if (DictB(d).access != kUnlimited) Throw(kInvalidAccess);
  CheckStore(d, val);
  if (key.composite()) CheckStore(d, key);
  DictPutRaw(d, key, val);
}

void Interp::DictPutRaw(const Obj& d, const Obj& key, const Obj& val) {
  Obj k = NormKey(*this, key);
  DictBody& b = DictB(d);
  size_t i = FindSlot(b, k);
  if (b.slots[i].key.type != T::Null) {
    Touch(d);
    b.slots[i].val = val;
    return;
  }
  Touch(d);
  // Grow at half full so probes stay short; the table never shrinks.
  if ((b.count + 1) * 2 > b.slots.size()) {
    // The new table is made and charged before the old one goes, so running
    // out of memory leaves the dictionary as it was.
    size_t want = b.slots.size() * 2;
    VMOf(d).Charge(static_cast<ptrdiff_t>((want - b.slots.size()) * sizeof(DictBody::Slot)));
    std::vector<DictBody::Slot> grown;
    try {
      grown.assign(want, DictBody::Slot{});
    } catch (const std::bad_alloc&) {
      VMOf(d).Charge(-static_cast<ptrdiff_t>((want - b.slots.size()) * sizeof(DictBody::Slot)));
      throw;
    }
    grown.swap(b.slots);
    for (auto& s : grown)
      if (s.key.type != T::Null) b.slots[FindSlot(b, s.key)] = s;
    i = FindSlot(b, k);
  }
  b.slots[i].key = k;
  b.slots[i].val = val;
  ++b.count;
  ++space->dict_epoch;
  if (b.count > b.maxlen) b.maxlen = b.count;
}

bool Interp::DictUndef(const Obj& d, const Obj& key) {
  Obj k = NormKey(*this, key);
  DictBody& b = DictB(d);
  size_t i = FindSlot(b, k);
  if (b.slots[i].key.type == T::Null) return false;
  Touch(d);
  ++space->dict_epoch;
  // Re-insert the rest of the probe run so no lookup stops early.
  size_t mask = b.slots.size() - 1;
  b.slots[i] = DictBody::Slot{};
  --b.count;
  for (size_t j = (i + 1) & mask; b.slots[j].key.type != T::Null; j = (j + 1) & mask) {
    DictBody::Slot s = b.slots[j];
    b.slots[j] = DictBody::Slot{};
    b.slots[FindSlot(b, s.key)] = s;
  }
  return true;
}

bool Interp::Load(const Obj& key, Obj* val, Obj* where) {
  Obj k = key.type == T::Name ? MakeName(key.v.u) : NormKey(*this, key);
  for (size_t i = ds.size(); i-- > 0;) {
    DictBody& b = DictB(ds[i]);
    const auto& s = b.slots[FindSlot(b, k)];
    if (s.key.type != T::Null) {
      *val = s.val;
      if (where) *where = ds[i];
      return true;
    }
  }
  return false;
}

bool Interp::LoadNameSlow(const Obj& name, Obj* val) {
  CacheEntry& c = cache_[name.v.u % kCacheSize];
  Obj k = MakeName(name.v.u);
  for (size_t i = ds.size(); i-- > 0;) {
    DictBody& b = DictB(ds[i]);
    const auto& s = b.slots[FindSlot(b, k)];
    if (s.key.type != T::Null) {
      *val = s.val;
      c.id = name.v.u;
      c.space_epoch = space->dict_epoch;
      c.ds_epoch = ds_epoch;
      c.val = &s.val;
      return true;
    }
  }
  return false;
}

Obj Interp::LoadOrThrow(const Obj& key) {
  Obj v;
  if (!Load(key, &v)) Throw(kUndefined);
  return v;
}

}  // namespace vgx
