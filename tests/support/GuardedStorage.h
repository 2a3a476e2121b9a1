// One page of storage between two pages that fault on any access: a test that places an array
// at begin() or ending at end() sees a read or write outside it end the process (so such tests
// run it in a child process).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>

namespace zyntest {

class GuardedStorage {
 public:
  GuardedStorage() : m_page(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages =
        mmap(nullptr, 3 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
      throw std::runtime_error("cannot map guarded storage");
    }
    m_pages = static_cast<char*>(pages);
    if (mprotect(m_pages, m_page, PROT_NONE) != 0 ||
        mprotect(m_pages + 2 * m_page, m_page, PROT_NONE) != 0) {
      munmap(m_pages, 3 * m_page);
      throw std::runtime_error("cannot guard the storage");
    }
  }
  ~GuardedStorage() { munmap(m_pages, 3 * m_page); }
  GuardedStorage(const GuardedStorage&) = delete;
  GuardedStorage& operator=(const GuardedStorage&) = delete;

  // The first double of the page, right after the leading guard.
  double* begin() const { return reinterpret_cast<double*>(m_pages + m_page); }
  // Past the last double of the page, where the trailing guard starts.
  double* end() const { return reinterpret_cast<double*>(m_pages + 2 * m_page); }

 private:
  std::size_t m_page;
  char* m_pages;
};

}  // namespace zyntest
