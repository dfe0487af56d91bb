// fontmem: the allocator of vgx's font machinery and the small growable
// arrays built on it.
//
// Every heap block of vgx::font comes from Malloc/Realloc below, so that a
// test can make the n-th allocation fail and check that each caller reports
// the failure instead of crashing.  Nothing here throws: a failed growth
// leaves the array as it was and returns false.
#ifndef VGX_FONT_FONTMEM_HH
#define VGX_FONT_FONTMEM_HH

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace vgx::font {

void* Malloc(std::size_t size);
void* Realloc(void* p, std::size_t size);
void Free(void* p);

// Test support: the n-th following allocation fails (n >= 1), and with
// sticky every one after it too.  n = 0 turns injection off.
void TestFailAllocation(long n, bool sticky = false);
// True while an injected failure is still to come (it has not fired yet).
bool TestFailurePending();

// A growable array of trivially copyable elements, owned by its holder.
template <typename T>
class Array {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Array() = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  Array(Array&& other) noexcept { Swap(other); }
  Array& operator=(Array&& other) noexcept {
    if (this != &other) {
      Clear();
      Swap(other);
    }
    return *this;
  }
  ~Array() { Clear(); }

  bool Reserve(std::size_t n) {
    if (n <= capacity_) return true;
    std::size_t grown = capacity_ ? capacity_ * 2 : 16;
    if (grown < n) grown = n;
    if (grown > SIZE_MAX / sizeof(T)) return false;
    void* p = Realloc(data_, grown * sizeof(T));
    if (!p) return false;
    data_ = static_cast<T*>(p);
    capacity_ = grown;
    return true;
  }
  bool Push(const T& v) {
    if (size_ == capacity_ && !Reserve(size_ + 1)) return false;
    data_[size_++] = v;
    return true;
  }
  bool Append(const T* v, std::size_t n) {
    if (n == 0) return true;
    if (n > SIZE_MAX - size_ || !Reserve(size_ + n)) return false;
    std::memcpy(data_ + size_, v, n * sizeof(T));
    size_ += n;
    return true;
  }
  // Grows to n elements; the new ones are zero.
  bool Resize(std::size_t n) {
    if (!Reserve(n)) return false;
    if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
    size_ = n;
    return true;
  }
  void Clear() {
    Free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  void Truncate(std::size_t n) {
    if (n < size_) size_ = n;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

 private:
  void Swap(Array& other) {
    T* d = data_;
    std::size_t s = size_, c = capacity_;
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = d;
    other.size_ = s;
    other.capacity_ = c;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

using Bytes = Array<std::uint8_t>;

// A view of bytes someone else owns.
struct ByteView {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;

  ByteView() = default;
  ByteView(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
  ByteView(const Bytes& b) : data(b.data()), size(b.size()) {}  // NOLINT: views convert freely
};

// Makes one object with the font allocator; null when memory is exhausted.
template <typename T, typename... Args>
T* New(Args&&... args) {
  void* p = Malloc(sizeof(T));
  if (!p) return nullptr;
  return new (p) T(static_cast<Args&&>(args)...);
}

template <typename T>
void Delete(T* p) {
  if (!p) return;
  p->~T();
  Free(p);
}

// A copy of a NUL-terminated string, or null.
char* StrDup(const char* s);

}  // namespace vgx::font

#endif  // VGX_FONT_FONTMEM_HH
