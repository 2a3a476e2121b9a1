// Benchmark storage: count elements of T on 64-byte boundaries, every element set to one value.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>

namespace zynbench {

template <class T>
class Buffer {
 public:
  Buffer(std::size_t count, const T& value)
      : m_count(count), m_data(static_cast<T*>(allocate(count * sizeof(T)))) {
    for (std::size_t i = 0; i < count; ++i) {
      data()[i] = value;
    }
  }

  T* data() const { return m_data.get(); }
  // The storage as raw doubles, padding included.
  double* doubles() const { return reinterpret_cast<double*>(m_data.get()); }
  unsigned count() const { return static_cast<unsigned>(m_count); }

 private:
  struct Free {
    void operator()(T* data) const { std::free(data); }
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
  std::unique_ptr<T, Free> m_data;
};

}  // namespace zynbench
