#include "toolkit/platform_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

#include "tests/toolkit/generator_reference.h"

namespace zva::toolkit {
namespace {

using testing::kM1;
using testing::kM2;
using testing::ReferenceGenerator;
using testing::state_before;

using PlatformRandomTest = testing::GeneratorStateTest;

TEST_F(PlatformRandomTest, FirstUniformsFromTheInitialState) {
  // The double scale of the generator, 4.65661305739176e-10, is the double
  // with this bit pattern.
  static_assert(std::bit_cast<std::uint64_t>(4.65661305739176e-10) == 0x3E0000000A9FFFFEULL);
  put(2147483562, 2147483398);
  // s1 = -40014 mod m1, s2 = -40692 mod m2, so z = 40692 - 40014 = 842.
  EXPECT_EQ(uniform_random_single(), 842.0f * 0x1p-31f);
  // Then s1 = -40014^2 mod m1 = 546363367 and s2 = -40692^2 mod m2 = 491644535,
  // so z = 54718832 = 16 * 3419927, exact in single precision.
  EXPECT_EQ(uniform_random_single(), 54718832.0f * 0x1p-31f);

  put(2147483562, 2147483398);
  EXPECT_EQ(uniform_random_double(), 842.0 * 4.65661305739176e-10);
}

TEST_F(PlatformRandomTest, StreamMatchesDirectModularArithmetic) {
  // Schrage's method must agree with plain 64-bit products over a long run,
  // from the initial state and from seeds near the ends of their ranges.
  const std::array<std::array<std::int64_t, 2>, 3> starts{
      {{kM1 - 1, kM2 - 1}, {1, 1}, {1234567890, 987654321}}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start[0]);
    put(static_cast<int>(start[0]), static_cast<int>(start[1]));
    ReferenceGenerator ref{start[0], start[1]};
    for (int k = 0; k < 100000; ++k) {
      const std::int64_t z = ref.next_z();
      ASSERT_GE(z, 1);
      ASSERT_LE(z, kM1 - 1);
      ASSERT_EQ(uniform_random_double(), static_cast<double>(z) * 4.65661305739176e-10) << k;
    }
    const auto state = get();
    EXPECT_EQ(state[0], ref.s1);
    EXPECT_EQ(state[1], ref.s2);
  }
}

TEST_F(PlatformRandomTest, SingleUniformRoundsInSinglePrecision) {
  struct Case {
    std::int64_t s1_after, s2_after;  // state after the step
    float single;                     // z rounded to single, times 2^-31
  };
  const Case kCases[] = {
      // z = m1 - 2 = 2147483561 rounds down to 2^31 - 128 (ties are 64 away):
      // the largest single value is 1 - 2^-24, never 1.0.
      {kM1 - 1, 1, 1.0f - 0x1p-24f},
      // s1 = s2 gives z = 0 + 2147483562, the largest z, which rounds likewise.
      {5, 5, 1.0f - 0x1p-24f},
      // z = 1, the smallest: 2^-31.
      {2, 1, 0x1p-31f},
      // z = 2^24 + 1 is not a single: it rounds to 2^24 (ties to even).
      {(1 << 24) + 2, 1, 0x1p-7f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.s1_after << ", " << c.s2_after);
    const auto before = state_before(c.s1_after, c.s2_after);
    put(before[0], before[1]);
    EXPECT_EQ(uniform_random_single(), c.single);
    const auto state = get();
    EXPECT_EQ(state[0], c.s1_after);
    EXPECT_EQ(state[1], c.s2_after);
  }
}

TEST_F(PlatformRandomTest, SeedSizeIsSixtyFourBits) { EXPECT_EQ(random_seed_size(), 64); }

TEST_F(PlatformRandomTest, PutFoldsEachWordIntoItsRange) {
  struct Case {
    int w1, w2;
    int s1, s2;
  };
  const Case kCases[] = {
      {0, 0, 2147483562, 2147483398},  // zero words restore the initial state
      {-1, -1, 171, 499},              // all bits set: (2^32 - 2) mod m + 1
      {1, 1, 1, 1},
      {2147483562, 2147483398, 2147483562, 2147483398},  // the largest seeds stay
      {2147483563, 2147483399, 1, 1},                    // one past them wraps to 1
      {INT32_MIN, INT32_MIN, 86, 250},                   // 2^31: (2^31 - 1) mod m + 1
      {-500, 500, 2147483234, 500},                      // 2^32 - 500 read as unsigned
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.w1 << ", " << c.w2);
    put(c.w1, c.w2);
    const auto state = get();
    EXPECT_EQ(state[0], c.s1);
    EXPECT_EQ(state[1], c.s2);
  }
}

TEST_F(PlatformRandomTest, ConcurrentDrawsLoseNoStep) {
  // The final state after K atomic steps does not depend on how the threads
  // interleave, and the values drawn are exactly the first K of the stream.
  constexpr int kThreads = 4;
  constexpr int kDrawsPerThread = 50000;
  put(2147483562, 2147483398);
  std::vector<std::vector<double>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      drawn[t].reserve(kDrawsPerThread);
      for (int k = 0; k < kDrawsPerThread; ++k) {
        drawn[t].push_back(t % 2 == 0 ? uniform_random_double()
                                      : static_cast<double>(uniform_random_single()));
        if (k % 1000 == 0) {
          std::array<int, 2> seed{};
          random_seed_get(seed.data());
        }
      }
    });
  }
  for (auto& th : threads) th.join();

  ReferenceGenerator ref;
  std::vector<std::int64_t> expected;
  for (int k = 0; k < kThreads * kDrawsPerThread; ++k) expected.push_back(ref.next_z());
  const auto state = get();
  EXPECT_EQ(state[0], ref.s1);
  EXPECT_EQ(state[1], ref.s2);

  // The double draws are a sub-multiset of the first K values of the stream
  // (values can repeat: z takes about 2^31 values).
  std::vector<double> doubles_seen, doubles_expected;
  for (int t = 0; t < kThreads; t += 2) {
    doubles_seen.insert(doubles_seen.end(), drawn[t].begin(), drawn[t].end());
  }
  std::sort(doubles_seen.begin(), doubles_seen.end());
  std::vector<double> all;
  for (std::int64_t z : expected) all.push_back(static_cast<double>(z) * 4.65661305739176e-10);
  std::sort(all.begin(), all.end());
  EXPECT_TRUE(std::includes(all.begin(), all.end(), doubles_seen.begin(), doubles_seen.end()));
}

TEST(LocalDateTimeTest, FieldsAgreeWithTheSystemClock) {
  // The precise real-time clock on both sides: time() reads a coarse clock that
  // can lag it by a tick, just after a second begins.
  using Wall = std::chrono::system_clock;
  const std::time_t before = Wall::to_time_t(Wall::now());
  std::array<int, 8> v{};
  local_date_time(v.data());
  const std::time_t after = Wall::to_time_t(Wall::now());
  struct Range {
    int field, lo, hi;
  };
  const Range kRanges[] = {{kMonth, 1, 12},  {kDay, 1, 31},    {kHour, 0, 23},
                           {kMinute, 0, 59}, {kSecond, 0, 60}, {kMillisecond, 0, 999}};
  for (const Range& r : kRanges) {
    EXPECT_GE(v[r.field], r.lo) << r.field;
    EXPECT_LE(v[r.field], r.hi) << r.field;
  }
  // The fields name one of the seconds between the two reads of the clock.
  bool matched = false;
  for (std::time_t t = before; t <= after && !matched; ++t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    matched = tm.tm_year + 1900 == v[kYear] && tm.tm_mon + 1 == v[kMonth] &&
              tm.tm_mday == v[kDay] && tm.tm_hour == v[kHour] && tm.tm_min == v[kMinute] &&
              tm.tm_sec == v[kSecond] && tm.tm_gmtoff / 60 == v[kUtcOffsetMinutes];
  }
  EXPECT_TRUE(matched);
}

TEST(LocalDateTimeTest, MillisecondsAdvance) {
  std::array<int, 8> first{}, now{};
  local_date_time(first.data());
  // Within a few milliseconds of waiting the millisecond field must change.
  bool changed = false;
  for (int k = 0; k < 50 && !changed; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    local_date_time(now.data());
    changed = now[kMillisecond] != first[kMillisecond];
  }
  EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace zva::toolkit
