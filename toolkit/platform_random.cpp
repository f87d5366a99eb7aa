/*
 * Keeps one combined congruential generator state for the process, plus a replaceable clock
 * pointer. Each uniform call takes the state's mutex, advances both component generators through
 * step, and scales the combined value. random_seed_get and random_seed_put read and set the two
 * seeds under the same lock, and put folds its words into range first. local_date_time reads the
 * clock through an atomic pointer that set_clock swaps.
 */
#include "toolkit/platform_random.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace zva::toolkit {

namespace {

constexpr std::int32_t kModulus1 = 2147483563;
constexpr std::int32_t kModulus2 = 2147483399;
constexpr std::int32_t kMultiplier1 = 40014;
constexpr std::int32_t kMultiplier2 = 40692;
// Schrage's decomposition m = a*q + r, so that a*s mod m never overflows.
constexpr std::int32_t kQuotient1 = 53668;
constexpr std::int32_t kRemainder1 = 12211;
constexpr std::int32_t kQuotient2 = 52774;
constexpr std::int32_t kRemainder2 = 3791;
// A mismatched quotient or remainder fails compilation.
static_assert(kMultiplier1 * kQuotient1 + kRemainder1 == kModulus1);
static_assert(kMultiplier2 * kQuotient2 + kRemainder2 == kModulus2);

// 2^-31, exact in single precision.
constexpr float kTwoToMinus31 = 4.656612873077393e-10f;
static_assert(kTwoToMinus31 == 1.0f / 2147483648.0f);
// The double scale of the generator's output, fixed by its bit pattern.
constexpr double kDoubleScale = std::bit_cast<double>(std::uint64_t{0x3E0000000A9FFFFE});

// The one generator state of the process; every access holds the mutex.
struct GeneratorState {
  std::mutex mutex;
  // Both seeds start at their largest valid values.
  std::int32_t s1 = kModulus1 - 1;
  std::int32_t s2 = kModulus2 - 1;
};

GeneratorState& state() {
  static GeneratorState instance;
  return instance;
}

// One step of both generators; returns z in [1, 2147483562]. Caller holds the lock.
std::int32_t step(GeneratorState& g) {
  // Schrage step: s1 := a (s1 mod q) - k r with k = s1 / q, which stays within (-m, m) in 32 bits;
  // a negative result is brought into range by adding m.
  std::int32_t k = g.s1 / kQuotient1;
  g.s1 = kMultiplier1 * (g.s1 - k * kQuotient1) - k * kRemainder1;
  if (g.s1 < 0) g.s1 += kModulus1;
  k = g.s2 / kQuotient2;
  g.s2 = kMultiplier2 * (g.s2 - k * kQuotient2) - k * kRemainder2;
  if (g.s2 < 0) g.s2 += kModulus2;
  // For s1 = 5 and s2 = 7, z = -2 becomes 2147483560; z = 0 becomes 2147483562, so z is never 0.
  std::int32_t z = g.s1 - g.s2;
  if (z <= 0) z += kModulus1 - 1;
  return z;
}

std::int32_t fold(int word, std::int32_t m) {
  const std::uint32_t w = static_cast<std::uint32_t>(word);
  // A zero word maps to m, so a zero seed never reaches the generator.
  if (w == 0) return m;
  // For word = -1, w is 4294967295 and (4294967294 mod 2147483562) + 1 = 171.
  return static_cast<std::int32_t>((w - 1) % static_cast<std::uint32_t>(m)) + 1;
}

}  // namespace

float uniform_random_single() {
  GeneratorState& g = state();
  std::lock_guard<std::mutex> lock(g.mutex);
  // The product is formed in single precision.
  return static_cast<float>(step(g)) * kTwoToMinus31;
}

double uniform_random_double() {
  GeneratorState& g = state();
  std::lock_guard<std::mutex> lock(g.mutex);
  return static_cast<double>(step(g)) * kDoubleScale;
}

// The state is two 32-bit seeds.
int random_seed_size() { return 64; }

void random_seed_get(int* seed) {
  GeneratorState& g = state();
  std::lock_guard<std::mutex> lock(g.mutex);
  seed[0] = g.s1;
  seed[1] = g.s2;
}

void random_seed_put(const int* seed) {
  // Folding needs no lock; only the stores are done under it.
  const std::int32_t s1 = fold(seed[0], kModulus1 - 1);
  const std::int32_t s2 = fold(seed[1], kModulus2 - 1);
  GeneratorState& g = state();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.s1 = s1;
  g.s2 = s2;
}

namespace {

std::atomic<ClockReader> current_clock{system_local_date_time};

}  // namespace

ClockReader set_clock(ClockReader clock) {
  // exchange returns the previous clock and installs the new one in a single atomic step.
  return current_clock.exchange(clock != nullptr ? clock : system_local_date_time);
}

// The pointer is loaded once per call, so a concurrent set_clock takes effect from the next call.
void local_date_time(int* values) { current_clock.load()(values); }

void system_local_date_time(int* values) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  // localtime_r fills the caller's tm rather than a shared static one.
  localtime_r(&now.tv_sec, &local);
  values[kYear] = local.tm_year + 1900;
  values[kMonth] = local.tm_mon + 1;
  values[kDay] = local.tm_mday;
  // tm_gmtoff counts seconds east of UTC.
  values[kUtcOffsetMinutes] = static_cast<int>(local.tm_gmtoff / 60);
  values[kHour] = local.tm_hour;
  values[kMinute] = local.tm_min;
  values[kSecond] = local.tm_sec;
  // Milliseconds are truncated from the nanoseconds of the same clock reading.
  values[kMillisecond] = static_cast<int>(now.tv_nsec / 1000000);
}

}  // namespace zva::toolkit
