// Benchmark storage: count elements of T starting shift bytes past a 64-byte boundary (0, or 16
// as malloc and NumPy give arrays), every element set to one value.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace zynbench {

template <class T>
class Buffer {
 public:
  Buffer(std::size_t count, const T& value, std::size_t shift = 0)
      : m_count(count),
        m_storage(static_cast<std::byte*>(allocate(shift + count * sizeof(T)))),
        m_data(reinterpret_cast<T*>(m_storage.get() + shift)) {
    for (std::size_t i = 0; i < count; ++i) {
      data()[i] = value;
    }
  }

  T* data() const { return m_data; }
  // The storage as raw doubles, padding included.
  double* doubles() const { return reinterpret_cast<double*>(m_data); }
  unsigned count() const { return static_cast<unsigned>(m_count); }

 private:
  struct Free {
    void operator()(std::byte* storage) const { std::free(storage); }
  };

  static void* allocate(std::size_t bytes) {
    constexpr std::size_t kAlignment = 64;
    void* data = std::aligned_alloc(kAlignment, (bytes + kAlignment - 1) / kAlignment * kAlignment);
    if (data == nullptr) {
      throw std::bad_alloc();
    }
    return data;
  }

  std::size_t m_count;
  std::unique_ptr<std::byte, Free> m_storage;
  T* m_data;
};

}  // namespace zynbench
