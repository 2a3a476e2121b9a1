// The doubles that exact kernel checks are built from: values that tell a fused multiply-add
// from separate steps, the NaNs that mark padding and untouchable storage, and a list of special
// numbers for generated inputs.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zyntest {

// The double with these bits.
constexpr double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The bit that makes a NaN quiet.
inline constexpr std::uint64_t kQuietBit = 0x0008'0000'0000'0000u;

// s * f = 1 - 2^-54 exactly. Rounded on its own the product is 1 and adding -1 gives 0; a fused
// multiply-add gives -2^-54.
inline constexpr double kFmaProbeSource = 1 + 0x1p-27;
inline constexpr double kFmaProbeFactor = 1 - 0x1p-27;

// A signalling NaN with payload i + 1, for the fourth double of Vec3 element i: arithmetic on it
// would quieten it, and a copy from another element would change its payload.
constexpr double elementPadding(std::size_t i) { return fromBits(0x7FF0'0000'00BA'D000 + i + 1); }

// A signalling NaN with a payload of its own, for elements that no update may touch: arithmetic
// on it gives a quiet NaN, so a target element keeps these bits only if it was not updated, and
// an update that reads one from a source or factor gives a NaN.
inline constexpr double kSentinel = fromBits(0x7FF4'5E47'1E1B'17A5);

// Quiet NaNs for the fourth doubles of storage that is only read: they would spread into any sum
// that they entered.
inline constexpr double kSourcePadding = fromBits(0x7FF8'0000'0000'05CE);
inline constexpr double kRowPadding = fromBits(0x7FF8'0000'0000'0B0B);

// Numbers that test rounding and special cases, no NaN among them: signed zeros, subnormals, the
// smallest normal, values whose products overflow, infinities and the FMA probe. The only NaN
// that arithmetic on them makes is the default one, whatever the operand order.
inline constexpr double kSpecialNumbers[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    2.0,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    0x1p-1070,
    -0x1p-1060,
    std::numeric_limits<double>::min(),
    0x1p-1022 * 3,
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    0x1p600,
    -0x1p700,
    1e300,
    kFmaProbeSource,
    kFmaProbeFactor,
};

// NaNs with payloads, quiet and signalling, of either sign.
inline constexpr double kPayloadNaNs[] = {
    fromBits(0x7FF8'0000'0000'0001),
    fromBits(0xFFF8'0000'0000'0ABC),
    fromBits(0x7FF4'0000'0000'5E47),
};

}  // namespace zyntest
