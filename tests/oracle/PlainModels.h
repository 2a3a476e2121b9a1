// The plain model of every kernel of the catalogue: the element rule of its loop and the walk
// over a call's elements, in ascending order, each element reading everything it needs (the
// factor afresh) before its first write, so that reads of shared storage see the writes of
// earlier elements. The model works on any memory that gives the doubles of the source, the
// target and the factor by index, in any arithmetic type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "KernelCatalogue.h"
#include "Window.h"

namespace zyntest {

enum class Operand { Source, Target, Factor };

// A call of a kernel as the model sees it: the range, and for the offset kernels each array's
// offset and element count.
struct ModelCall {
  std::uint32_t begin, end;
  std::uint32_t sourceOffset = 0, targetOffset = 0, factorOffset = 0;
  std::uint32_t sourceCount = 0, targetCount = 0, factorCount = 0;
};

// Memory stands for what the model reads and writes:
//   typename Memory::Value                  the arithmetic type, with * and +;
//   Value read(Operand, std::size_t d)      double d of an operand;
//   void write(std::size_t d, Value)        double d of the target.

// Raw arrays of doubles as the model's memory.
struct RawMemory {
  using Value = double;

  const double* source;
  const double* factor;
  double* target;

  double read(Operand operand, std::size_t d) const {
    switch (operand) {
      case Operand::Source:
        return source[d];
      case Operand::Target:
        return target[d];
      case Operand::Factor:
        break;
    }
    return factor[d];
  }
  void write(std::size_t d, double value) { target[d] = value; }
};

// Updates target element t from source element s and factor element f (0 for a scalar factor).
template <class Memory>
void updateElement(const CataloguedKernel& k, Memory& m, std::size_t s, std::size_t t,
                   std::size_t f) {
  using V = typename Memory::Value;
  constexpr Operand S = Operand::Source, T = Operand::Target, F = Operand::Factor;
  if (k.stride == 1) {
    const V product = m.read(S, s) * m.read(F, f);
    m.write(t, product + m.read(T, t));
    return;
  }
  s *= kVec3Doubles;
  t *= kVec3Doubles;
  switch (k.factor) {
    case FactorKind::Real:
    case FactorKind::RealArray: {
      const V factor = m.read(F, f);
      const V products[3] = {m.read(S, s) * factor, m.read(S, s + 1) * factor,
                             m.read(S, s + 2) * factor};
      for (std::size_t c = 0; c < 3; ++c) {
        m.write(t + c, products[c] + m.read(T, t + c));
      }
      return;
    }
    case FactorKind::Vec3: {
      const V d = ((m.read(S, s) * m.read(F, 0)) + (m.read(S, s + 1) * m.read(F, 1))) +
                  (m.read(S, s + 2) * m.read(F, 2));
      for (std::size_t c = 0; c < 3; ++c) {
        m.write(t + c, m.read(T, t + c) + d);
      }
      return;
    }
    case FactorKind::MatrixArray: {
      const std::size_t first = f * kMatrixDoubles;
      const auto row = [&](std::size_t r) {
        const std::size_t e = first + kVec3Doubles * r;
        return ((m.read(F, e) * m.read(S, s)) + (m.read(F, e + 1) * m.read(S, s + 1))) +
               (m.read(F, e + 2) * m.read(S, s + 2));
      };
      const V rows[3] = {row(0), row(1), row(2)};
      for (std::size_t c = 0; c < 3; ++c) {
        m.write(t + c, m.read(T, t + c) + rows[c]);
      }
      return;
    }
  }
}

// Runs one call of k's plain loop over m: the range's elements for a whole-array kernel, the
// windows in step for an offset kernel. Returns the number of elements updated.
template <class Memory>
std::uint32_t runPlainLoop(const CataloguedKernel& k, Memory& m, const ModelCall& call) {
  const bool factorArray = k.factorIsArray();
  if (!k.hasOffsets()) {
    std::uint32_t updated = 0;
    for (std::uint32_t i = call.begin; i < call.end; ++i, ++updated) {
      updateElement(k, m, i, i, factorArray ? i : 0);
    }
    return updated;
  }
  const ModelWindow sw = modelWindow(call.begin, call.end, call.sourceOffset, call.sourceCount);
  const ModelWindow tw = modelWindow(call.begin, call.end, call.targetOffset, call.targetCount);
  ModelWindow fw{0, std::min(sw.length, tw.length)};
  if (factorArray) {
    fw = modelWindow(call.begin, call.end, call.factorOffset, call.factorCount);
  }
  const std::uint32_t length = std::min({sw.length, tw.length, fw.length});
  for (std::uint32_t step = 0; step < length; ++step) {
    updateElement(k, m, sw.first + step, tw.first + step, factorArray ? fw.first + step : 0);
  }
  return length;
}

}  // namespace zyntest
