// Every kernel, run through the host, against a plain loop written here, bit for bit: sizes
// around the vector widths, misaligned starts, NaN payloads, infinities, signed zeros and
// subnormals, Vec3 padding that must keep its bits, and storage shared in ways where the
// kernel's own writes reach its later reads. All arrays and scalars live in one arena of
// doubles, so aliasing is a matter of offsets; after a run the kernel's arena must hold what
// the plain loop leaves in a copy of it, padding and everything outside the range included.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"

namespace zyntest {
namespace {

constexpr std::size_t kVec3 = 4;     // doubles per Vec3: x, y, z and padding
constexpr std::size_t kMatrix = 12;  // doubles per Matrix3x3: three padded rows
constexpr std::uint64_t kQuietBit = 0x0008'0000'0000'0000u;

std::string hexBits(std::uint64_t bits) {
  std::ostringstream out;
  out << "0x" << std::hex << std::setw(16) << std::setfill('0') << bits;
  return out.str();
}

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
        result.m_patterns.push_back(bits | kQuietBit);
      }
    }
    return result;
  }

  using Patterns = std::vector<std::uint64_t>;
  Patterns m_patterns;
};

// Where each parameter lives in the arena (offsets in doubles), how long each array is, the
// range and, for the offset kernels, the offsets.
struct Binding {
  std::size_t source, target, factor;
  unsigned sourceCount, targetCount, factorCount;
  unsigned begin, end;
  unsigned sourceOffset = 0, targetOffset = 0, factorOffset = 0;
};

using Arena = std::vector<Value>;

// The window of one array in the offset kernels: [begin + offset, end + offset) modulo 2^32,
// each index cut to count.
struct Window {
  unsigned begin, length;
};
Window windowOf(const Binding& b, unsigned offset, unsigned count) {
  const unsigned first = std::min(b.begin + offset, count);
  const unsigned last = std::min(b.end + offset, count);
  return {first, first < last ? last - first : 0};
}

// The plain loops. Each element reads everything it needs, the factor afresh, before its
// first write, so reads of shared storage see the writes of earlier elements.
void axpyVec3(Arena& a, std::size_t s, std::size_t f, std::size_t t) {
  const Value px = a[s] * a[f];
  const Value py = a[s + 1] * a[f];
  const Value pz = a[s + 2] * a[f];
  a[t] = px + a[t];
  a[t + 1] = py + a[t + 1];
  a[t + 2] = pz + a[t + 2];
}

void plainReals(Arena& a, const Binding& b) {
  for (unsigned i = b.begin; i < b.end; ++i) {
    a[b.target + i] = a[b.source + i] * a[b.factor] + a[b.target + i];
  }
}

void plainVec3s(Arena& a, const Binding& b) {
  for (unsigned i = b.begin; i < b.end; ++i) {
    axpyVec3(a, b.source + kVec3 * i, b.factor, b.target + kVec3 * i);
  }
}

void plainVec3sDot(Arena& a, const Binding& b) {
  const std::size_t f = b.factor;
  for (unsigned i = b.begin; i < b.end; ++i) {
    const std::size_t s = b.source + kVec3 * i;
    const std::size_t t = b.target + kVec3 * i;
    const Value d = ((a[s] * a[f]) + (a[s + 1] * a[f + 1])) + (a[s + 2] * a[f + 2]);
    for (std::size_t c = 0; c < 3; ++c) {
      a[t + c] = a[t + c] + d;
    }
  }
}

void plainVec3sPerElement(Arena& a, const Binding& b) {
  for (unsigned i = b.begin; i < b.end; ++i) {
    axpyVec3(a, b.source + kVec3 * i, b.factor + i, b.target + kVec3 * i);
  }
}

void plainMatrices(Arena& a, const Binding& b) {
  for (unsigned i = b.begin; i < b.end; ++i) {
    const std::size_t s = b.source + kVec3 * i;
    const std::size_t t = b.target + kVec3 * i;
    std::vector<Value> rows;
    for (std::size_t r = 0; r < 3; ++r) {
      const std::size_t m = b.factor + kMatrix * i + kVec3 * r;
      rows.push_back(((a[m] * a[s]) + (a[m + 1] * a[s + 1])) + (a[m + 2] * a[s + 2]));
    }
    for (std::size_t c = 0; c < 3; ++c) {
      a[t + c] = a[t + c] + rows[c];
    }
  }
}

void plainRealsOffset(Arena& a, const Binding& b) {
  const Window sw = windowOf(b, b.sourceOffset, b.sourceCount);
  const Window tw = windowOf(b, b.targetOffset, b.targetCount);
  for (unsigned m = 0; m < std::min(sw.length, tw.length); ++m) {
    const std::size_t t = b.target + tw.begin + m;
    a[t] = a[b.source + sw.begin + m] * a[b.factor] + a[t];
  }
}

void plainVec3sOffset(Arena& a, const Binding& b) {
  const Window sw = windowOf(b, b.sourceOffset, b.sourceCount);
  const Window tw = windowOf(b, b.targetOffset, b.targetCount);
  for (unsigned m = 0; m < std::min(sw.length, tw.length); ++m) {
    axpyVec3(a, b.source + kVec3 * (sw.begin + m), b.factor, b.target + kVec3 * (tw.begin + m));
  }
}

void plainVec3sPerElementOffset(Arena& a, const Binding& b) {
  const Window sw = windowOf(b, b.sourceOffset, b.sourceCount);
  const Window tw = windowOf(b, b.targetOffset, b.targetCount);
  const Window fw = windowOf(b, b.factorOffset, b.factorCount);
  for (unsigned m = 0; m < std::min({sw.length, tw.length, fw.length}); ++m) {
    axpyVec3(a, b.source + kVec3 * (sw.begin + m), b.factor + fw.begin + m,
             b.target + kVec3 * (tw.begin + m));
  }
}

enum class Factor { Real, Vec3, RealArray, MatrixArray };

struct Shape {
  const char* implementation;
  std::size_t stride;  // doubles per source and target element
  Factor factor;
  bool offsets;
  void (*plainLoop)(Arena&, const Binding&);
};

const Shape kShapes[] = {
    {"REALn__REAL_REALn", 1, Factor::Real, false, plainReals},
    {"REAL3n_REAL_REAL3n", kVec3, Factor::Real, false, plainVec3s},
    {"REAL3n_REAL3_REAL3n", kVec3, Factor::Vec3, false, plainVec3sDot},
    {"REAL3n_REAL_REAL3", kVec3, Factor::RealArray, false, plainVec3sPerElement},
    {"REAL3n_3x3n_REAL3n", kVec3, Factor::MatrixArray, false, plainMatrices},
    {"REALn_REAL_REALn_offset", 1, Factor::Real, true, plainRealsOffset},
    {"REAL3n_REAL_REAL3n_offset", kVec3, Factor::Real, true, plainVec3sOffset},
    {"REAL3n_REALn_REAL3n_offset", kVec3, Factor::RealArray, true, plainVec3sPerElementOffset},
};

const Shape& shapeOf(const std::string& implementation) {
  for (const Shape& shape : kShapes) {
    if (implementation == shape.implementation) {
      return shape;
    }
  }
  throw std::invalid_argument("no shape " + implementation);
}

// Doubles per factor element; 0 for a scalar factor.
std::size_t factorStride(Factor factor) {
  return factor == Factor::MatrixArray ? kMatrix : factor == Factor::RealArray ? 1 : 0;
}

std::size_t arenaSize(const Shape& shape, const Binding& b) {
  const std::size_t factorEnd =
      b.factor + std::max<std::size_t>(b.factorCount * factorStride(shape.factor), 3);
  return std::max({b.source + b.sourceCount * shape.stride, b.target + b.targetCount * shape.stride,
                   factorEnd}) +
         kVec3;
}

// Runs a kernel of shape through the host with its parameters bound into arena as b says.
void runKernel(const Shape& shape, std::vector<double>& arena, const Binding& b) {
  Kernel kernel(shape.implementation);
  kernel.bindArray("source", arena.data() + b.source, b.sourceCount);
  kernel.bindArray("target", arena.data() + b.target, b.targetCount);
  if (factorStride(shape.factor) == 0) {
    kernel.bindScalarAt("factor", arena.data() + b.factor);
  } else {
    kernel.bindArray("factor", arena.data() + b.factor, b.factorCount);
  }
  if (shape.offsets) {
    kernel.setScalar("sourceOffset", b.sourceOffset);
    kernel.setScalar("targetOffset", b.targetOffset);
    if (shape.factor == Factor::RealArray) {
      kernel.setScalar("factorOffset", b.factorOffset);
    }
  }
  kernel.run(b.begin, b.end);
}

// Runs the kernel over arena and the plain loop over a copy of it, then expects every double
// of the two to agree.
void expectKernelMatchesPlainLoop(const Shape& shape, const std::vector<double>& arena,
                                  const Binding& b) {
  std::vector<double> actual = arena;
  runKernel(shape, actual, b);
  Arena expected(arena.begin(), arena.end());
  shape.plainLoop(expected, b);
  int reported = 0;
  for (std::size_t i = 0; i < arena.size() && reported < 5; ++i) {
    if (!expected[i].allows(actual[i])) {
      ADD_FAILURE() << "arena double " << i << " is " << hexBits(bitsOf(actual[i])) << ", expected "
                    << expected[i].describe() << " (was " << hexBits(bitsOf(arena[i])) << ")";
      ++reported;
    }
  }
}

// Ordinary numbers mixed with NaNs with payloads (quiet and signalling), infinities, signed
// zeros, subnormals and numbers large enough for products to overflow.
double randomValue(std::mt19937_64& random) {
  const std::uint64_t bits = random();
  const std::uint64_t sign = bits & 0x8000'0000'0000'0000u;
  const std::uint64_t mantissa = bits & 0x000F'FFFF'FFFF'FFFFu;
  switch (random() % 12) {
    case 0:
      return fromBits(sign | 0x7FF0'0000'0000'0000u | kQuietBit | mantissa);
    case 1:
      return fromBits(sign | 0x7FF0'0000'0000'0000u | (mantissa >> 1) | 1);
    case 2:
      return fromBits(sign | 0x7FF0'0000'0000'0000u);
    case 3:
      return fromBits(sign);
    case 4:
      return fromBits(sign | mantissa);
    case 5:
      return fromBits(sign | (std::uint64_t{0x7FE} << 52) | mantissa);
    default:
      return fromBits(sign | ((std::uint64_t{1023 - 8} + random() % 16) << 52) | mantissa);
  }
}

// Finite numbers of moderate size, whose sums and products stay ordinary.
double ordinaryValue(std::mt19937_64& random) {
  return std::uniform_real_distribution<double>(-4.0, 4.0)(random);
}

// Random values, except that every fourth double, the padding of Vec3 arrays that start at a
// multiple of four, holds a signalling NaN of its own: any write there would change it.
std::vector<double> randomArena(std::size_t size, std::uint64_t seed,
                                double (*value)(std::mt19937_64&) = randomValue) {
  std::mt19937_64 random(seed);
  std::vector<double> arena(size);
  for (std::size_t i = 0; i < size; ++i) {
    arena[i] = i % kVec3 == kVec3 - 1 ? fromBits(0x7FF4'0000'0000'0000u + i) : value(random);
  }
  return arena;
}

// Source, target and factor one after another with gaps between them, all starting shift
// doubles past a multiple of four; every array has count elements.
Binding separateArrays(const Shape& shape, unsigned count, std::size_t shift) {
  const std::size_t arrayDoubles = (count * shape.stride + kVec3) / kVec3 * kVec3;
  Binding b{};
  b.source = kVec3 + shift;
  b.target = b.source + arrayDoubles + kVec3;
  b.factor = b.target + arrayDoubles + kVec3;
  b.sourceCount = b.targetCount = b.factorCount = count;
  b.end = count;
  return b;
}

class FastPath : public PluginTest {};

TEST_F(FastPath, SeparateOrIdenticalArraysGiveThePlainLoopsBits) {
  struct Variant {
    const char* what;
    double (*value)(std::mt19937_64&);
    bool sourceIsTarget;
    std::size_t shift;  // doubles past a multiple of four where the arrays start
  } variants[] = {
      {"special values", randomValue, false, 0},
      {"special values, arrays off Vec3 boundaries", randomValue, false, 1},
      {"special values, source is target", randomValue, true, 0},
      {"ordinary values", ordinaryValue, false, 0},
      {"ordinary values, source is target, off Vec3 boundaries", ordinaryValue, true, 1},
  };
  const unsigned sizes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                            11, 12, 13, 14, 15, 16, 17, 31, 64, 100};
  std::uint64_t seed = 1;
  for (const Shape& shape : kShapes) {
    for (const Variant& variant : variants) {
      for (unsigned size : sizes) {
        for (unsigned start : {0u, 1u, 3u}) {
          SCOPED_TRACE(std::string(shape.implementation) + ", " + variant.what + ", range [" +
                       std::to_string(start) + ", " + std::to_string(start + size) + "), seed " +
                       std::to_string(seed));
          Binding b = separateArrays(shape, start + size, variant.shift);
          b.begin = start;
          if (variant.sourceIsTarget) {
            b.source = b.target;
          }
          expectKernelMatchesPlainLoop(shape,
                                       randomArena(arenaSize(shape, b), seed++, variant.value), b);
        }
      }
    }
  }
}

// Storage shared so that the kernel's writes may reach its own later reads: the results must be
// the plain loop's, element by element in ascending order with the factor read afresh. Ordinary
// values make every difference visible.
TEST_F(FastPath, WritesThatReachLaterReadsGiveThePlainLoopsResults) {
  constexpr unsigned kCount = 19;
  struct Case {
    const char* what;
    const char* implementation;
    void (*share)(Binding&);  // rebinds parameters of separate arrays into shared storage
  } cases[] = {
      {"factor is target element 5", "REALn__REAL_REALn",
       [](Binding& b) { b.factor = b.target + 5; }},
      {"factor is the first target element", "REALn__REAL_REALn",
       [](Binding& b) { b.factor = b.target + b.begin; }},
      {"factor is y of target element 5", "REAL3n_REAL_REAL3n",
       [](Binding& b) { b.factor = b.target + kVec3 * 5 + 1; }},
      {"factor is target element 5", "REAL3n_REAL3_REAL3n",
       [](Binding& b) { b.factor = b.target + kVec3 * 5; }},
      {"factor is the first target element", "REAL3n_REAL3_REAL3n",
       [](Binding& b) { b.factor = b.target + kVec3 * b.begin; }},
      {"factor array inside the target", "REAL3n_REAL_REAL3",
       [](Binding& b) { b.factor = b.target + 6; }},
      {"matrices inside the target", "REAL3n_3x3n_REAL3n",
       [](Binding& b) { b.factor = b.target + kVec3; }},
      {"factor is target element 5", "REALn_REAL_REALn_offset",
       [](Binding& b) { b.factor = b.target + 5; }},
      {"factor is z of target element 5", "REAL3n_REAL_REAL3n_offset",
       [](Binding& b) { b.factor = b.target + kVec3 * 5 + 2; }},
      {"factor window inside the target window", "REAL3n_REALn_REAL3n_offset",
       [](Binding& b) { b.factor = b.target + 9; }},
      {"source one element above the target", "REALn__REAL_REALn",
       [](Binding& b) { b.source = b.target + 1; }},
      {"source one element below the target", "REALn__REAL_REALn",
       [](Binding& b) { b.source = b.target - 1; }},
      {"source three elements below the target", "REALn__REAL_REALn",
       [](Binding& b) { b.source = b.target - 3; }},
      {"source one element below the target", "REAL3n_REAL_REAL3n",
       [](Binding& b) { b.source = b.target - kVec3; }},
      {"source one double above the target", "REAL3n_REAL_REAL3n",
       [](Binding& b) { b.source = b.target + 1; }},
      {"source one element below the target", "REAL3n_REAL3_REAL3n",
       [](Binding& b) { b.source = b.target - kVec3; }},
      {"source two doubles below the target", "REAL3n_REAL3_REAL3n",
       [](Binding& b) { b.source = b.target - 2; }},
      {"source one element below the target", "REAL3n_REAL_REAL3",
       [](Binding& b) { b.source = b.target - kVec3; }},
      {"source one element above the target", "REAL3n_3x3n_REAL3n",
       [](Binding& b) { b.source = b.target + kVec3; }},
      {"source one element below the target", "REAL3n_3x3n_REAL3n",
       [](Binding& b) { b.source = b.target - kVec3; }},
      {"shared storage, target window one above the source window", "REALn_REAL_REALn_offset",
       [](Binding& b) {
         b.source = b.target;
         b.targetOffset = 1;
       }},
      {"shared storage, source window one above the target window", "REALn_REAL_REALn_offset",
       [](Binding& b) {
         b.source = b.target;
         b.sourceOffset = 1;
       }},
      {"shared storage, target window two above the source window", "REAL3n_REAL_REAL3n_offset",
       [](Binding& b) {
         b.source = b.target;
         b.targetOffset = 2;
       }},
      {"shared storage, target window one above the source window", "REAL3n_REALn_REAL3n_offset",
       [](Binding& b) {
         b.source = b.target;
         b.targetOffset = 1;
       }},
  };
  std::uint64_t seed = 1000;
  for (const Case& c : cases) {
    for (unsigned begin : {0u, 2u}) {
      SCOPED_TRACE(std::string(c.implementation) + ": " + c.what + ", range from " +
                   std::to_string(begin));
      const Shape& shape = shapeOf(c.implementation);
      // Room below the target for sources shifted down.
      Binding b = separateArrays(shape, kCount, 0);
      b.target += 4 * kVec3;
      b.factor += 4 * kVec3;
      b.begin = begin;
      c.share(b);
      expectKernelMatchesPlainLoop(shape, randomArena(arenaSize(shape, b), seed++, ordinaryValue),
                                   b);
    }
  }
}

// The offset kernels over windows of separate arrays: shifted, cut to shorter arrays, past the
// end, wrapped around 2^32, reversed.
TEST_F(FastPath, OffsetWindowsOfSeparateArraysGiveThePlainLoopsBits) {
  constexpr unsigned kWrapDown1 = 0xFFFF'FFFFu;
  struct Case {
    const char* what;
    unsigned sourceOffset, targetOffset, factorOffset;
    int sourceExtra, targetExtra, factorExtra;  // elements more or less than count
    unsigned begin;
    int endExtra;  // end = count + endExtra
  } cases[] = {
      {"source shifted up by one", 1, 0, 0, 1, 0, 0, 0, 0},
      {"target shifted up by three, factor by two", 0, 3, 2, 0, 3, 2, 0, 0},
      {"target window cut by a shorter target", 0, 0, 0, 0, -5, 0, 0, 0},
      {"factor window cut by a shorter factor array", 0, 0, 0, 0, 0, -7, 1, 0},
      {"range past the end of every array", 0, 0, 0, 0, 0, 0, 2, 6},
      {"source offset 2^32 - 1 shifts the source down by one", kWrapDown1, 0, 0, 0, 0, 0, 1, 0},
      {"reversed range", 0, 0, 0, 0, 0, 0, 9, -6},
  };
  std::uint64_t seed = 2000;
  for (const char* implementation :
       {"REALn_REAL_REALn_offset", "REAL3n_REAL_REAL3n_offset", "REAL3n_REALn_REAL3n_offset"}) {
    const Shape& shape = shapeOf(implementation);
    for (const Case& c : cases) {
      for (unsigned count : {5u, 13u, 40u}) {
        SCOPED_TRACE(std::string(implementation) + ": " + c.what + ", " + std::to_string(count) +
                     " elements");
        Binding b = separateArrays(shape, count + 8, 1);
        const auto counted = [count](int extra) {
          return static_cast<unsigned>(std::max(0, static_cast<int>(count) + extra));
        };
        b.sourceCount = counted(c.sourceExtra);
        b.targetCount = counted(c.targetExtra);
        b.factorCount = counted(c.factorExtra);
        b.sourceOffset = c.sourceOffset;
        b.targetOffset = c.targetOffset;
        b.factorOffset = c.factorOffset;
        b.begin = c.begin;
        b.end = counted(c.endExtra);
        expectKernelMatchesPlainLoop(shape, randomArena(arenaSize(shape, b), seed++), b);
      }
    }
  }
}

// s = 1 + 2^-27 and f = 1 - 2^-27 give s * f = 1 - 2^-54, which rounds to 1: with t = -1 the
// separately rounded update is exactly 0, a fused one -2^-54. The dot product and the matrix
// rows meet the -1 as the second product of their first sum. 37 elements run the vector loops
// and their remainders.
TEST_F(FastPath, ProductsAndSumsAreRoundedSeparately) {
  constexpr unsigned kCount = 37;
  const double s = kFmaProbeSource;
  const double f = kFmaProbeFactor;
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.implementation);
    const Binding b = separateArrays(shape, kCount, 0);
    std::vector<double> arena(arenaSize(shape, b), 0.0);
    // A scalar factor is f, a vector factor (f, -1, 0); factor arrays are filled below.
    arena[b.factor] = f;
    arena[b.factor + 1] = -1.0;
    for (unsigned i = 0; i < kCount; ++i) {
      const std::size_t source = b.source + shape.stride * i;
      const std::size_t target = b.target + shape.stride * i;
      const std::size_t components = std::min<std::size_t>(shape.stride, 3);
      switch (shape.factor) {
        case Factor::RealArray:
          arena[b.factor + i] = f;
          [[fallthrough]];
        case Factor::Real:
          std::fill_n(arena.begin() + source, components, s);
          std::fill_n(arena.begin() + target, components, -1.0);
          break;
        case Factor::Vec3:
          arena[source] = s;
          arena[source + 1] = 1.0;
          break;
        case Factor::MatrixArray:
          for (std::size_t r = 0; r < 3; ++r) {
            arena[b.factor + kMatrix * i + kVec3 * r] = f;
            arena[b.factor + kMatrix * i + kVec3 * r + 1] = -1.0;
          }
          arena[source] = s;
          arena[source + 1] = 1.0;
          break;
      }
    }
    runKernel(shape, arena, b);
    for (unsigned i = 0; i < kCount; ++i) {
      for (std::size_t c = 0; c < std::min<std::size_t>(shape.stride, 3); ++c) {
        EXPECT_EQ(bitsOf(arena[b.target + shape.stride * i + c]), bitsOf(0.0))
            << "element " << i << " component " << c;
      }
    }
  }
}

}  // namespace
}  // namespace zyntest
