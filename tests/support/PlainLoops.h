// The plain model of every kernel of the catalogue (PlainModels.h) over an arena of the doubles
// each result may have; and the check that a kernel leaves an arena as the plain loop does,
// bit for bit, padding and everything outside the range included.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "KernelArena.h"
#include "TestValues.h"

namespace zyntest {

// The bits as sixteen hexadecimal digits.
std::string hexBits(std::uint64_t bits);

// A double as the plain loop leaves it, given as the bit patterns it may have. IEEE 754 fixes
// every result bit but one choice: when both operands of an operation are NaNs, which payload
// the result keeps is up to the compiled code (two builds of the same plain loop differ), so
// such a result may be either operand's NaN, quieted. Everything else is one exact pattern.
class Value {
 public:
  Value(double value) : m_patterns{bitsOf(value)} {}

  bool allows(double actual) const {
    return std::find(m_patterns.begin(), m_patterns.end(), bitsOf(actual)) != m_patterns.end();
  }
  std::string describe() const {
    std::string text;
    for (std::uint64_t bits : m_patterns) {
      text += (text.empty() ? "" : " or ") + hexBits(bits);
    }
    return text;
  }

  friend Value operator*(const Value& a, const Value& b) {
    return combine(a, b, [](double x, double y) { return x * y; });
  }
  friend Value operator+(const Value& a, const Value& b) {
    return combine(a, b, [](double x, double y) { return x + y; });
  }

 private:
  Value() = default;

  bool isNaN() const { return std::isnan(fromBits(m_patterns.front())); }

  template <class Operation>
  static Value combine(const Value& a, const Value& b, Operation operation) {
    if (!a.isNaN() && !b.isNaN()) {
      return Value(operation(fromBits(a.m_patterns.front()), fromBits(b.m_patterns.front())));
    }
    Value result;
    for (const Value* operand : {&a, &b}) {
      for (std::uint64_t bits : operand->isNaN() ? operand->m_patterns : Patterns{}) {
        result.m_patterns.push_back(bits | 0x0008'0000'0000'0000u);
      }
    }
    return result;
  }

  using Patterns = std::vector<std::uint64_t>;
  Patterns m_patterns;
};

using Arena = std::vector<Value>;

// Runs the plain loop of k over arena as b binds it: elements in ascending order, each reading
// everything it needs, the factor afresh, before its first write.
void runPlainLoop(const CataloguedKernel& k, Arena& arena, const Binding& b);

// Expects actual, the arena after the kernel ran, to hold what the plain loop leaves in before.
void expectPlainLoopResult(const CataloguedKernel& k, const std::vector<double>& before,
                           const std::vector<double>& actual, const Binding& b);
// Runs a new kernel over a copy of arena and expects the plain loop's result.
void expectKernelMatchesPlainLoop(const CataloguedKernel& k, const std::vector<double>& arena,
                                  const Binding& b);

}  // namespace zyntest
