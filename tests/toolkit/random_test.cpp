#include "toolkit/random.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "tests/toolkit/generator_reference.h"
#include "toolkit/platform_random.h"

namespace zva::toolkit {
namespace {

using testing::fold;
using testing::kM1;
using testing::kM2;
using testing::ReferenceGenerator;
using testing::state_before;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every test starts from the initial state and leaves the state it found.
class RandomTest : public testing::GeneratorStateTest {
 protected:
  void SetUp() override {
    GeneratorStateTest::SetUp();
    put(kM1 - 1, kM2 - 1);
  }
};

TEST_F(RandomTest, NormalDrawFromTheInitialState) {
  // u1 = 842 * 2^-31, u2 = 0.02548044...; the textbook transform in long
  // double agrees to single precision, the described rounding exactly.
  const long double u1 = 842.0L / 2147483648.0L;
  const long double u2 = 0.025480441749095917L;
  const long double textbook = std::sqrt(-2.0L * std::log(u1)) * std::cos(2.0L * M_PIl * u2);
  ReferenceGenerator ref;
  const double expected = ref.next_normal();
  const double z = standard_normal_draw(kNoReseed);
  EXPECT_EQ(z, expected);
  EXPECT_NEAR(z, static_cast<double>(textbook), 1e-6 * std::fabs(static_cast<double>(textbook)));

  put(kM1 - 1, kM2 - 1);
  EXPECT_EQ(normal_draw(1.5, 0.25, kNoReseed), expected * 0.25 + 1.5);
  // Exactly two uniforms per variate: the state has moved by two steps.
  const auto state = get();
  EXPECT_EQ(state[0], ref.s1);
  EXPECT_EQ(state[1], ref.s2);
}

TEST_F(RandomTest, DrawsFollowTheStreamInOrder) {
  ReferenceGenerator ref;
  std::vector<double> x(50, kNaN);
  normal_draw_vector(50, -2.0, 3.0, x.data(), kNoReseed);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(x[i], ref.next_normal() * 3.0 + -2.0) << i;

  // Matrices are drawn row by row into column-major storage.
  std::vector<double> A(6, kNaN);
  normal_matrix(2, 3, 0.0, 1.0, A.data(), kNoReseed);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(A[i + 2 * j], ref.next_normal()) << i << "," << j;
  }
  uniform_matrix(3, 2, 1.0, 0.5, A.data(), kNoReseed);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(A[i + 3 * j], ((ref.next_double() - 0.5) * 2.0) * 0.5 + 1.0) << i << "," << j;
    }
  }
  std::vector<double> p(6, kNaN);
  normal_packed(3, 0.0, 1.0, p.data(), kNoReseed);
  for (double v : p) EXPECT_EQ(v, ref.next_normal());
  uniform_packed(3, 0.0, 1.0, p.data(), kNoReseed);
  for (double v : p) EXPECT_EQ(v, (ref.next_double() - 0.5) * 2.0);
  uniform_vector(4, 10.0, 2.0, p.data(), kNoReseed);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], ((ref.next_double() - 0.5) * 2.0) * 2.0 + 10.0);
}

TEST_F(RandomTest, UniformDrawFromTheInitialState) {
  const double u = 842.0 * 4.65661305739176e-10;
  EXPECT_EQ(uniform_draw(3.0, 2.0, kNoReseed), ((u - 0.5) * 2.0) * 2.0 + 3.0);
}

TEST_F(RandomTest, LargestFirstUniformGivesAVariateNearTheMean) {
  // Pick the state so that the first step gives the largest z, whose single
  // value is 1 - 2^-24: rho = sqrt(-2 ln u1) is about 3.45e-4 and the variate
  // lies that many standard deviations from mu.
  const auto [s1, s2] = state_before(kM1 - 1, 1);
  put(s1, s2);
  ReferenceGenerator ref{s1, s2};
  const double expected = ref.next_normal() * 2.0 + 3.5;
  const double x = normal_draw(3.5, 2.0, kNoReseed);
  EXPECT_EQ(x, expected);
  EXPECT_LE(std::fabs(x - 3.5), 2.0 * 3.46e-4);
}

TEST_F(RandomTest, ZeroSeedsRestoreTheInitialStream) {
  // What a reseed at millisecond 500 does: both words become 0, and the put
  // folds them back to the initial state, so the next variate is always the same.
  ReferenceGenerator ref;
  const double first = ref.next_normal();
  for (int k = 0; k < 3; ++k) {
    (void)normal_draw(0.0, 1.0, kNoReseed);
    put(0, 0);
    EXPECT_EQ(normal_draw(0.0, 1.0, kNoReseed), first);
  }
}

TEST_F(RandomTest, ReseedFromClockMultipliesBothWordsByOneOffset) {
  // Whatever the millisecond, the new state is fold(s * d) of both words for one
  // d in -500..499 (32-bit wrap-around), and d + 500 is a millisecond read
  // around the call.
  const std::int64_t s1 = 1234567891, s2 = 987654323;
  for (int attempt = 0; attempt < 6; ++attempt) {
    SCOPED_TRACE(attempt);
    put(s1, s2);
    std::array<int, 8> before{}, after{};
    const auto t0 = std::chrono::steady_clock::now();
    local_date_time(before.data());
    if (attempt % 2 == 0) {
      reseed_from_clock();
    } else {
      reseed();
    }
    local_date_time(after.data());
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    const auto state = get();
    int found = 0, offset = 0;
    for (std::int64_t d = -500; d <= 499; ++d) {
      const std::int64_t w1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(s1 * d));
      const std::int64_t w2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(s2 * d));
      if (fold(w1, kM1 - 1) == state[0] && fold(w2, kM2 - 1) == state[1]) {
        ++found;
        offset = static_cast<int>(d);
      }
    }
    ASSERT_EQ(found, 1);
    // The window of milliseconds is only meaningful when the thread was not
    // held up for most of a second between the two reads.
    if (elapsed >= std::chrono::milliseconds(500)) continue;
    const int ms = offset + 500;
    const int lo = before[kMillisecond], hi = after[kMillisecond];
    EXPECT_TRUE(lo <= hi ? (lo <= ms && ms <= hi) : (ms >= lo || ms <= hi))
        << lo << " " << ms << " " << hi;
  }
}

TEST_F(RandomTest, ReseedFlagReadsOnlyBitZero) {
  // An even flag does not reseed: the draw continues the stream.
  ReferenceGenerator ref;
  EXPECT_EQ(standard_normal_draw(2), ref.next_normal());
  EXPECT_EQ(normal_draw(0.0, 1.0, -2), ref.next_normal());
  EXPECT_EQ(uniform_draw(0.0, 1.0, 4), (ref.next_double() - 0.5) * 2.0);
}

TEST_F(RandomTest, FreshStreamsDiffer) {
  // Many seedings in quick succession (most within one millisecond) all give
  // distinct states inside the generator's ranges, none the initial state.
  std::set<std::pair<int, int>> states;
  for (int k = 0; k < 2000; ++k) {
    seed_fresh_stream();
    const auto s = get();
    ASSERT_GE(s[0], 1);
    ASSERT_LE(s[0], kM1 - 1);
    ASSERT_GE(s[1], 1);
    ASSERT_LE(s[1], kM2 - 1);
    ASSERT_FALSE(s[0] == kM1 - 1 && s[1] == kM2 - 1);
    states.insert({s[0], s[1]});
  }
  EXPECT_EQ(states.size(), 2000u);
}

TEST_F(RandomTest, FreshStreamsDifferOnAStoppedClock) {
  // With the clock held in one millisecond (500, where a reseed from the clock
  // would restore the initial state), fresh streams still all differ.
  const ClockReader before = set_clock([](int* v) {
    const int fields[8] = {2026, 12, 14, 0, 12, 34, 56, 500};
    for (int k = 0; k < 8; ++k) v[k] = fields[k];
  });
  std::set<std::pair<int, int>> states;
  for (int k = 0; k < 500; ++k) {
    seed_fresh_stream();
    const auto s = get();
    states.insert({s[0], s[1]});
  }
  set_clock(before);
  EXPECT_EQ(states.size(), 500u);
  EXPECT_EQ(states.count({kM1 - 1, kM2 - 1}), 0u);
}

TEST_F(RandomTest, StreamSeederCanBeReplacedAndRestored) {
  static bool called = false;
  const StreamSeeder before = set_stream_seeder([] { called = true; });
  start_stream();
  EXPECT_TRUE(called);
  EXPECT_EQ(before, &seed_fresh_stream);  // the default
  set_stream_seeder(nullptr);
  // The default seeder is back: a fresh stream, not the current state.
  put(kM1 - 1, kM2 - 1);
  start_stream();
  const auto s = get();
  EXPECT_FALSE(s[0] == kM1 - 1 && s[1] == kM2 - 1);
}

TEST_F(RandomTest, FreshStreamDrawsDoNotRepeat) {
  seed_fresh_stream();
  std::vector<double> z(20000);
  normal_draw_vector(20000, 0.0, 1.0, z.data(), kNoReseed);
  std::set<double> distinct(z.begin(), z.end());
  EXPECT_EQ(distinct.size(), z.size());
  double sum = 0.0, sum2 = 0.0;
  for (double v : z) {
    sum += v;
    sum2 += v * v;
  }
  // Mean within 5 standard errors of 0, variance within 5 of 1.
  EXPECT_NEAR(sum / 20000, 0.0, 5.0 / std::sqrt(20000.0));
  EXPECT_NEAR(sum2 / 20000, 1.0, 5.0 * std::sqrt(2.0 / 20000));
}

TEST_F(RandomTest, VectorsToSum) {
  struct Case {
    const char* name;
    bool normal;
    double s;
  };
  const Case kCases[] = {{"normal to 1", true, 1.0},
                         {"normal to -3", true, -3.0},
                         {"uniform to 1", false, 1.0},
                         {"uniform to 250", false, 250.0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x(25);
    if (c.normal) {
      normal_vector_to_sum(25, 1.0, 0.1, c.s, x.data(), kNoReseed);
    } else {
      uniform_vector_to_sum(25, 1.0, 0.5, c.s, x.data(), kNoReseed);
    }
    long double sum = 0.0L;
    for (double v : x) sum += v;
    EXPECT_NEAR(static_cast<double>(sum), c.s, 1e-13 * std::fabs(c.s) * 25);
  }
}

TEST_F(RandomTest, PerturbationsWithZeroSpreadCopyTheInput) {
  // With a zero spread every reseeding routine returns its input exactly
  // (0 * z is 0 for the finite z the transform gives).
  const std::vector<double> X{1.0, -2.0, 3.5, 4.0, 0.25, -6.0};
  std::vector<double> Y(6, kNaN);
  perturb_vector(6, X.data(), 0.0, Y.data());
  EXPECT_EQ(Y, X);
  Y.assign(6, kNaN);
  perturb_matrix(2, 3, X.data(), 0.0, Y.data());
  EXPECT_EQ(Y, X);
  Y.assign(6, kNaN);
  const std::vector<double> zero_s(3, 0.0);
  perturb_matrix_by_column(2, 3, X.data(), zero_s.data(), Y.data());
  EXPECT_EQ(Y, X);
  Y.assign(6, kNaN);
  perturb_packed(3, X.data(), 0.0, Y.data());
  EXPECT_EQ(Y, X);
  Y.assign(6, kNaN);
  const std::vector<double> mu{1.0, 2.0, 3.0};
  normal_matrix_by_column(3, mu.data(), 2, zero_s.data(), Y.data());
  EXPECT_EQ(Y, (std::vector<double>{1.0, 1.0, 2.0, 2.0, 3.0, 3.0}));
  Y.assign(6, kNaN);
  uniform_matrix_by_column(3, mu.data(), 2, zero_s.data(), Y.data());
  EXPECT_EQ(Y, (std::vector<double>{1.0, 1.0, 2.0, 2.0, 3.0, 3.0}));
}

TEST_F(RandomTest, ReseedingDrawsStayInRange) {
  // Uniform draws with reseeding lie inside [centre - halfwidth, centre + halfwidth].
  std::vector<double> A(40);
  const std::vector<double> centre{5.0, -5.0}, half{1.0, 0.5};
  uniform_matrix_by_column(2, centre.data(), 20, half.data(), A.data());
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 20; ++j) {
      EXPECT_LE(std::fabs(A[j + 20 * i] - centre[i]), half[i]) << i << "," << j;
    }
  }
}

TEST_F(RandomTest, EmptyCountsWriteNothing) {
  std::vector<double> x(4, kNaN);
  const std::vector<double> in(4, 1.0);
  for (int n : {0, -1}) {
    SCOPED_TRACE(n);
    normal_draw_vector(n, 0.0, 1.0, x.data(), kNoReseed);
    uniform_vector(n, 0.0, 1.0, x.data(), kNoReseed);
    normal_vector_to_sum(n, 0.0, 1.0, 1.0, x.data(), kNoReseed);
    uniform_vector_to_sum(n, 0.0, 1.0, 1.0, x.data(), kNoReseed);
    normal_matrix(n, 2, 0.0, 1.0, x.data(), kNoReseed);
    normal_matrix(2, n, 0.0, 1.0, x.data(), kNoReseed);
    uniform_matrix(n, 2, 0.0, 1.0, x.data(), kNoReseed);
    normal_packed(n, 0.0, 1.0, x.data(), kNoReseed);
    uniform_packed(n, 0.0, 1.0, x.data(), kNoReseed);
    perturb_vector(n, in.data(), 1.0, x.data());
    perturb_matrix(n, 2, in.data(), 1.0, x.data());
    perturb_matrix_by_column(2, n, in.data(), in.data(), x.data());
    perturb_packed(n, in.data(), 1.0, x.data());
    normal_matrix_by_column(n, in.data(), 2, in.data(), x.data());
    uniform_matrix_by_column(2, in.data(), n, in.data(), x.data());
    for (double v : x) EXPECT_TRUE(std::isnan(v));
  }
  // Nothing drawn either: the state is still the initial one.
  const auto state = get();
  EXPECT_EQ(state[0], kM1 - 1);
  EXPECT_EQ(state[1], kM2 - 1);
}

}  // namespace
}  // namespace zva::toolkit
