// An independent model of the process-wide uniform generator for the tests, and
// a fixture that leaves the generator's state as it found it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "toolkit/platform_random.h"

namespace zva::toolkit::testing {

inline constexpr std::int64_t kM1 = 2147483563;
inline constexpr std::int64_t kM2 = 2147483399;

// The generator stepped directly in 64-bit arithmetic (no Schrage split).
struct ReferenceGenerator {
  std::int64_t s1 = kM1 - 1;
  std::int64_t s2 = kM2 - 1;
  std::int64_t next_z() {
    s1 = 40014 * s1 % kM1;
    s2 = 40692 * s2 % kM2;
    const std::int64_t z = s1 - s2;
    return z < 1 ? z + kM1 - 1 : z;
  }
  float next_single() { return static_cast<float>(next_z()) * 0x1p-31f; }
  double next_double() { return static_cast<double>(next_z()) * 4.65661305739176e-10; }
  // The Box-Muller variate as described: rho in single precision, the cosine
  // of 6.283185307 u2 in double.
  double next_normal() {
    const float u1 = next_single();
    const float u2 = next_single();
    const float l = logf(u1);
    const float rho = sqrtf(-(l + l));
    return static_cast<double>(rho) * std::cos(6.283185307 * static_cast<double>(u2));
  }
};

// a^-1 mod m for a prime m (Fermat's little theorem): lets a test choose the
// state before a step from the state it wants after it.
inline std::int64_t inverse_mod(std::int64_t a, std::int64_t m) {
  std::int64_t result = 1, base = a % m;
  for (std::int64_t e = m - 2; e > 0; e >>= 1, base = base * base % m) {
    if (e & 1) result = result * base % m;
  }
  return result;
}

// The state before a step that lands on (s1_after, s2_after).
inline std::array<std::int64_t, 2> state_before(std::int64_t s1_after, std::int64_t s2_after) {
  return {s1_after * inverse_mod(40014, kM1) % kM1, s2_after * inverse_mod(40692, kM2) % kM2};
}

// fold(w, m): w read as unsigned 32-bit; m for 0, else ((w - 1) mod m) + 1.
inline std::int64_t fold(std::int64_t w, std::int64_t m) {
  const std::uint64_t u = static_cast<std::uint32_t>(w);
  return u == 0 ? m : static_cast<std::int64_t>((u - 1) % static_cast<std::uint64_t>(m) + 1);
}

// Saves the generator state before a test and restores it after.
class GeneratorStateTest : public ::testing::Test {
 protected:
  void SetUp() override { random_seed_get(saved_.data()); }
  void TearDown() override { random_seed_put(saved_.data()); }
  static void put(std::int64_t s1, std::int64_t s2) {
    const std::array<int, 2> seed{static_cast<int>(s1), static_cast<int>(s2)};
    random_seed_put(seed.data());
  }
  static std::array<int, 2> get() {
    std::array<int, 2> seed{};
    random_seed_get(seed.data());
    return seed;
  }

 private:
  std::array<int, 2> saved_{};
};

}  // namespace zva::toolkit::testing
