// vm: the virtual memory of a space (bodies, save levels, limits) and the
// process-wide name tables.
//
// A body made while save serial S is the innermost save carries `created`
// S.  Touch snapshots a body the first time it changes under a save newer
// than the body, so restore can put the contents back; the snapshot list and
// the list of bodies made belong to the save record, so a restore walks only
// what changed since its save.
#include "lang/object.hh"

#include <deque>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

#include "lang/interp.hh"
#include "stream/stream.hh"
#include "lang/system_names.hh"

namespace vgx {

namespace {

long g_fail_countdown = 0;

// The name tables: one struct of the process-wide state of names.  A
// name's text never moves once interned (a deque keeps its elements in
// place), so the views NameText hands out outlive later interning.
// Contexts on different threads share them: readers take the lock shared,
// a new name takes it alone.
struct NameTables {
  std::shared_mutex lock;
  std::deque<std::string> text;
  std::unordered_map<std::string, uint32_t> ids;
  std::vector<uint32_t> user;  // user-name index -> name id
  std::unordered_map<uint32_t, uint32_t> user_of;  // name id -> user index
  size_t bytes = 0;  // the text of every name
  NameTables() {
    for (unsigned i = 0; i < kSystemNameCount; ++i) {
      text.emplace_back(kSystemNames[i]);
      if (*kSystemNames[i]) ids.emplace(kSystemNames[i], i);
    }
  }
};

NameTables& Names() {
  static NameTables* t = new NameTables;  // lives for the process
  return *t;
}

}  // namespace

void TestFailAllocation(long n) { g_fail_countdown = n; }

uint32_t Intern(std::string_view s) {
  NameTables& t = Names();
  std::string key(s);
  {
    std::shared_lock<std::shared_mutex> read(t.lock);
    auto it = t.ids.find(key);
    if (it != t.ids.end()) return it->second;
  }
  std::unique_lock<std::shared_mutex> write(t.lock);
  auto it = t.ids.find(key);
  if (it != t.ids.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(t.text.size());
  t.text.emplace_back(s);
  t.ids.emplace(std::string(s), id);
  t.bytes += s.size();
  return id;
}

uint32_t InternChecked(std::string_view s) {
  NameTables& t = Names();
  // Names are never freed, so what documents may add is bounded: the
  // length of one name, their number and their text in all.  The
  // interpreter's own names (error names, dictionary keys it defines) go
  // through Intern, so that reporting the limitcheck still works.
  if (s.size() > kMaxNameLength) Throw(kLimitCheck);
  {
    std::shared_lock<std::shared_mutex> read(t.lock);
    if ((t.text.size() >= kMaxNames || t.bytes + s.size() > kMaxNameBytes) && !t.ids.count(std::string(s)))
      Throw(kLimitCheck);
  }
  return Intern(s);
}

std::string_view NameText(uint32_t id) {
  NameTables& t = Names();
  std::shared_lock<std::shared_mutex> read(t.lock);
  return id < t.text.size() ? std::string_view(t.text[id]) : std::string_view();
}

uint32_t NameCount() {
  NameTables& t = Names();
  std::shared_lock<std::shared_mutex> read(t.lock);
  return static_cast<uint32_t>(t.text.size());
}

uint32_t SystemName(uint32_t index) {
  if (index >= kSystemNameCount || !*kSystemNames[index]) return UINT32_MAX;
  return index;
}

int UserNameIndex(std::string_view s) {
  NameTables& t = Names();
  uint32_t id;
  try {
    id = Intern(s);
  } catch (const Error&) {
    return -1;  // the name table is full
  }
  std::unique_lock<std::shared_mutex> write(t.lock);
  auto it = t.user_of.find(id);
  if (it != t.user_of.end()) return static_cast<int>(it->second);
  uint32_t index = static_cast<uint32_t>(t.user.size());
  t.user.push_back(id);
  t.user_of.emplace(id, index);
  return static_cast<int>(index);
}

bool UserName(uint32_t index, uint32_t* id) {
  NameTables& t = Names();
  std::shared_lock<std::shared_mutex> read(t.lock);
  if (index >= t.user.size() || t.user[index] == UINT32_MAX) return false;
  *id = t.user[index];
  return true;
}

int DefineUserName(uint32_t index, uint32_t id) {
  NameTables& t = Names();
  std::unique_lock<std::shared_mutex> write(t.lock);
  if (index > kMaxUserName) return -1;
  if (index < t.user.size() && t.user[index] != UINT32_MAX) return t.user[index] == id ? 0 : -2;
  // Indices skipped on the way stay free (UINT32_MAX) until defined;
  // VGXMapNames goes on numbering past the end of the table.
  if (index >= t.user.size()) t.user.resize(index + 1, UINT32_MAX);
  t.user[index] = id;
  t.user_of.emplace(id, index);
  return 0;
}

// ---- Bodies -----------------------------------------------------------------

std::unique_ptr<Body> ArrayBody::Snapshot() const {
  auto b = std::make_unique<ArrayBody>();
  b->v = v;
  return b;
}

std::unique_ptr<Body> StringBody::Snapshot() const {
  auto b = std::make_unique<StringBody>();
  b->v = v;
  return b;
}

std::unique_ptr<Body> DictBody::Snapshot() const {
  auto b = std::make_unique<DictBody>();
  b->slots = slots;
  b->count = count;
  b->maxlen = maxlen;
  b->access = access;
  return b;
}

void DictBody::Restore(Body& b) {
  auto& d = static_cast<DictBody&>(b);
  slots = std::move(d.slots);
  count = d.count;
  maxlen = d.maxlen;
  access = d.access;
}

// ---- VM -----------------------------------------------------------------------

VM::~VM() = default;

void VM::Charge(ptrdiff_t delta) {
  if (delta > 0 && used_ + static_cast<size_t>(delta) > limit_) throw VMFull{};
  used_ += delta;
  if (delta > 0) since_gc_ += static_cast<size_t>(delta);
}

void VM::Sweep(const std::vector<bool>& marked) {
  for (uint32_t ref = 0; ref < bodies_.size(); ++ref) {
    if (!bodies_[ref] || (ref < marked.size() && marked[ref])) continue;
    used_ -= bodies_[ref]->Size();
    bodies_[ref].reset();
    free_.push_back(ref);
  }
  since_gc_ = 0;
}

Obj VM::Add(std::unique_ptr<Body> b, T type, uint32_t len) {
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) throw VMFull{};
  Charge(static_cast<ptrdiff_t>(b->Size()));
  b->created = serial();
  b->snapped = serial();
  uint32_t ref;
  if (!free_.empty()) {
    ref = free_.back();
    free_.pop_back();
    bodies_[ref] = std::move(b);
  } else {
    ref = static_cast<uint32_t>(bodies_.size());
    bodies_.push_back(std::move(b));
  }
  if (!saves_.empty()) saves_.back().made.push_back(ref);
  Obj o;
  o.type = type;
  o.len = len;
  o.v.c.ref = ref;
  o.v.c.off = 0;
  if (global_) o.attr |= kGlobal;
  return o;
}

Obj VM::NewArray(uint32_t n, T type) {
  if (n > limit_ / sizeof(Obj)) throw VMFull{};
  auto b = std::make_unique<ArrayBody>();
  b->v.resize(n);
  return Add(std::move(b), type, n);
}

Obj VM::NewString(uint32_t n) {
  if (n > limit_) throw VMFull{};
  auto b = std::make_unique<StringBody>();
  b->v.resize(n);
  return Add(std::move(b), T::String, n);
}

Obj VM::NewDict(uint32_t maxlen) {
  if (maxlen > limit_ / sizeof(DictBody::Slot)) throw VMFull{};
  auto b = std::make_unique<DictBody>();
  b->maxlen = maxlen;
  size_t cap = 8;
  while (cap < static_cast<size_t>(maxlen) * 2) cap <<= 1;
  b->slots.resize(cap);
  return Add(std::move(b), T::Dict, 0);
}

Obj VM::NewFile(std::shared_ptr<Stream> s) {
  auto b = std::make_unique<FileBody>();
  b->s = std::move(s);
  return Add(std::move(b), T::File, 0);
}

Obj VM::NewGState(const GStateData& g) {
  auto b = std::make_unique<GStateBody>();
  b->g = g;
  b->g.gfx = nullptr;
  Obj o = Add(std::move(b), T::GState, 0);
  return o;
}

void VM::Touch(uint32_t ref) {
  if (saves_.empty()) return;
  Body* b = Get(ref);
  uint32_t s = saves_.back().serial;
  if (!b || b->created >= s || b->snapped == s) return;
  std::unique_ptr<Body> copy = b->Snapshot();
  if (!copy) return;
  Charge(static_cast<ptrdiff_t>(copy->Size()));
  saves_.back().snaps.push_back(Snap{ref, b->snapped, std::move(copy)});
  b->snapped = s;
}

uint32_t VM::Save() {
  SaveRec r;
  r.serial = next_serial_++;
  saves_.push_back(std::move(r));
  return saves_.back().serial;
}

bool VM::NewerThan(uint32_t ref, int level) const {
  Body* b = Get(ref);
  return b && level >= 1 && level <= this->level() && b->created >= saves_[level - 1].serial;
}

void VM::RestoreTo(int level) {
  while (static_cast<int>(saves_.size()) >= level && !saves_.empty()) {
    SaveRec& r = saves_.back();
    for (auto it = r.snaps.rbegin(); it != r.snaps.rend(); ++it) {
      Body* b = Get(it->ref);
      used_ -= it->copy->Size();
      if (b && b->created < r.serial) {
        ptrdiff_t before = static_cast<ptrdiff_t>(b->Size());
        b->Restore(*it->copy);
        b->snapped = it->snapped;
        used_ += b->Size() - before;
      }
    }
    for (uint32_t ref : r.made) {
      if (ref < bodies_.size() && bodies_[ref] && bodies_[ref]->created >= r.serial) {
        used_ -= bodies_[ref]->Size();
        bodies_[ref].reset();
        free_.push_back(ref);
      }
    }
    saves_.pop_back();
  }
}

}  // namespace vgx
