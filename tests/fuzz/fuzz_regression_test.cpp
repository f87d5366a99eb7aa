// Replays, through the fuzz target's decoder and judge, every input that once
// made an export crash, hang or break its contract, and a fixed sample of
// random inputs, so that the sanitizer build of the suite sees them too; and
// checks that the judge tells a broken contract from a kept one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/dispatcher.h"
#include "tests/support/deadline.h"
#include "tests/support/nonorthogonal_matrices.h"
#include "toolkit/platform_random.h"
#include "zva_mirabo.h"

namespace {

namespace layout = zva_fuzz::layout;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Writes a call in the byte layout that zva_fuzz::Bytes and zva_fuzz::Call
// read: the export, then its arguments in the order the decoder takes them.
class Encoder {
 public:
  explicit Encoder(int which) { bytes_.push_back(static_cast<std::uint8_t>(which)); }

  Encoder& dim(int d) { return sized(d, 12); }
  Encoder& count(int c) { return sized(c, 48); }
  Encoder& byte(std::uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }

  Encoder& value(double v) {
    // The special bytes 0 and 1 are the quiet NaNs of either sign; a NaN with
    // another payload goes raw.
    for (std::uint8_t k = 0; k < 2; ++k) {
      if (std::memcmp(&v, &zva_fuzz::kSpecial[k], sizeof v) == 0) return byte(k);
    }
    const double eighths = v * 8;
    if (eighths == std::trunc(eighths) && eighths >= -48 && eighths < 48 &&
        !(v == 0 && std::signbit(v))) {
      return byte(static_cast<std::uint8_t>(static_cast<int>(eighths) + layout::kZero));
    }
    byte(layout::kRaw);
    std::uint8_t raw[8];
    std::memcpy(raw, &v, sizeof raw);
    for (std::uint8_t r : raw) byte(r);
    return *this;
  }

  // An array whose values are read one by one, no entry overridden.
  Encoder& array(const std::vector<double>& values) {
    byte(layout::kElementwise);
    for (double v : values) value(v);
    return byte(0);
  }
  Encoder& null() { return byte(0); }
  // Bytes as the fuzzer wrote them.
  Encoder& raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  Encoder& sized(int v, int small) {
    if (v < small - 2) return byte(static_cast<std::uint8_t>(v + 2));
    byte(layout::kLarge);
    const int rest = v - (small - 2);
    byte(static_cast<std::uint8_t>(rest & 0xff));
    return byte(static_cast<std::uint8_t>(rest >> 8));
  }

  std::vector<std::uint8_t> bytes_;
};

// Judges the call and expects a fault, or none.
void expect_judged(int which, std::int32_t status, std::int32_t info, const zva_fuzz::Call& call,
                   bool fault) {
  const char* found = zva_fuzz::judge(which, status, info, call);
  EXPECT_EQ(found != nullptr, fault) << (found != nullptr ? found : "no fault");
}

class FuzzRegressionTest : public ::testing::Test {
 protected:
  // The simulation seeds the process-wide generator; leave it as it was found.
  void SetUp() override { zva::toolkit::random_seed_get(saved_); }
  void TearDown() override { zva::toolkit::random_seed_put(saved_); }
  int saved_[2] = {};
};

// A matrix of the shared fixture of found matrices, by name, row-major.
std::vector<double> found_matrix(const char* name) {
  for (const zva::test_support::NonorthogonalMatrix& m :
       zva::test_support::kNonorthogonalMatrices) {
    if (std::strcmp(m.name, name) == 0) return {m.A.begin(), m.A.begin() + m.n * m.n};
  }
  ADD_FAILURE() << "no found matrix " << name;
  return {};
}

TEST_F(FuzzRegressionTest, FoundInputsReturnTheirDocumentedCodes) {
  // An allocation whose solver path differs with the build's rounding (an
  // optimised and a debug build took different steps on these) is held to the
  // judge alone: a success that keeps the answer promises, or a listed code.
  constexpr std::int32_t kJudgedOnly = -1;
  struct Case {
    const char* name;
    Encoder call;
    int which;
    std::int32_t status, info;
  };
  const double g = 2.625;
  const std::vector<double> kSparse6 = found_matrix("c6"),
                            kSparseCorr6 = found_matrix("second_example"),
                            kTiny4 = found_matrix("tiny_example");
  const Case kCases[] = {
      // Sigma = 0.04 I with Sigma(1, 1) = NaN: DSYEVR's bisection never ended.
      {"simulation with a NaN variance (hang)",
       Encoder(17)
           .dim(3)
           .byte(1)
           .count(4)
           .array({100, 100, 100})
           .array({0, 0, 0})
           .array({kNaN, 0, 0, 0, 0.04, 0, 0, 0, 0.04}),
       17, 5, ZVA_INFO_NOT_FINITE},
      // Found by the fuzzer from the seeds alone, before the guard, in about
      // 3,800 runs: NaNs in the lower rows of Sigma among ordinary values;
      // DSYEVR ran past the 10 s limit.
      {"simulation found by the fuzzer (hang)",
       Encoder(17)
           .dim(7)
           .byte(122)
           .count(18)
           .array({-2.3283064365386963e-12, g, g, g, g, g, g})
           .array({g, g, g, g, g, g, g})
           .array({g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   g,
                   1.9999999999999998,
                   kNaN,
                   kNaN,
                   -9,
                   -0.0,
                   kNaN,
                   -kNaN,
                   0,
                   -9.875,
                   -5.75,
                   -1.470802868155342e-43,
                   1e-300,
                   0.01977874755859375,
                   0,
                   6.4037615751962864e-108}),
       17, 5, ZVA_INFO_NOT_FINITE},
      // A later evaluation of the dual handed the eigen-solver a matrix on which
      // it looped for ever. Now the diagonal is set aside and the off-diagonal
      // 1e155 makes the dual value overflow at the start: nothing is computed.
      {"nearest correlation of a wide-range target (hang)",
       Encoder(16)
           .dim(3)
           .array({1, 1e-8, 0.9, 1e-8, -1e306, 1e155, 0.9, 1e155, 0})
           .value(1e-8)
           .value(0),
       16, 5, -1102},
      // Rejected, and the (T - L) x N = 8 zeros went past the 4 doubles of the
      // longest valid output.
      {"simple returns with a negative lag (write past the output)",
       Encoder(14).count(3).dim(2).dim(-1).array({1, 10, 2, 20, 4, 10}), 14, 304, 0},
      // Found by the answer judge, kept as the fuzzer wrote them. Mean-variance,
      // n = 20, bounds of 1e170 to 1e230: the solver takes a bound beyond about
      // 1.3e154 for none, and a weight came back above its bound with status 0.
      {"mean-variance breaking a bound beyond 1e154",
       Encoder(1).raw({
           0xfa, 0x0a, 0x00, 0x03, 0x02, 0xd1, 0x00, 0x04, 0x00, 0xff, 0x9a, 0x99, 0x99, 0x99, 0x99,
           0x99, 0xa9, 0x3f, 0x29, 0x29, 0x29, 0x29, 0xfb, 0x29, 0xff, 0x29, 0x65, 0x29, 0x29, 0x69,
           0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x41, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29,
           0x70, 0x29, 0x29, 0x6d, 0x29, 0x29, 0x29, 0xa0, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0xe3,
           0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3,
           0xc7, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xd1,
           0xd1, 0xef, 0x01, 0x05, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xd6, 0x2d, 0xea, 0x97, 0xe3,
           0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3,
           0xe3, 0xe3, 0x24, 0x1c, 0x1c, 0x1c, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3,
           0xe3, 0xe3, 0xe3, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7,
           0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0xc7, 0x29,
           0x3f, 0x29, 0x29, 0x29, 0x29, 0x29, 0x2b, 0x29, 0x29, 0x29, 0x9c, 0x9c, 0x9c, 0x9c, 0x9c,
           0x9c, 0x9c, 0x9c, 0x9c, 0x9c, 0x9c, 0x9c, 0x9c, 0x9c, 0x9c, 0x29, 0x29, 0x28, 0x29, 0x29,
           0x40, 0x29, 0x29, 0x29, 0x29, 0x3f,
       }),
       1, kJudgedOnly, 0},
      // Index tracking with rb + d = +inf and a return r'x that overflows to
      // +inf: status 0, though no return reaches +inf.
      {"index tracking with an infinite required return",
       Encoder(0).raw({
           0xfa, 0x0a, 0x00, 0x03, 0x02, 0xd1, 0x00, 0x04, 0x00, 0xff, 0x9a, 0x99, 0x99, 0x23, 0x99,
           0x7c, 0x7c, 0x48, 0x52, 0x44, 0x7c, 0x7c, 0x7c, 0x7c, 0x29, 0x29, 0x29, 0x29, 0x29, 0xff,
           0xff, 0xff, 0xff, 0x29, 0x7c, 0x29, 0x29, 0x29, 0x29, 0x29, 0x67, 0x67, 0x29, 0x29, 0x29,
           0xff, 0x07, 0xfb, 0xb3, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x2b, 0x06,
           0x0e, 0xa2, 0x06, 0x06, 0x06, 0x06, 0x06, 0x29, 0x29, 0x29, 0x29, 0x29, 0xd7, 0xde, 0xde,
           0xd6, 0xd6, 0xd4, 0xd6, 0xd6, 0xd6, 0xd6, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x1c,
           0x52, 0x48, 0x29, 0x29, 0x29, 0x52, 0x52, 0x52, 0x52, 0xb2, 0xad, 0x52, 0x52, 0x52, 0x29,
           0x29, 0x29, 0x67, 0x81, 0x67, 0x29, 0x5d, 0x67, 0x67, 0xa5, 0x96, 0x96, 0x96, 0x3a, 0x5e,
           0x29, 0x29, 0x29, 0x29, 0x29, 0x4f, 0x50, 0x29, 0x29, 0x29, 0x09, 0x29, 0x29, 0x29, 0x29,
           0x29, 0x29, 0x29, 0x29, 0x69, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29,
           0x29, 0x29, 0x29, 0x7e, 0x29, 0x23, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0xde, 0xe0, 0x29,
           0x29, 0x29, 0x29, 0x2b, 0x29, 0x29, 0x29, 0x29, 0x29, 0x02, 0x9c, 0x3b, 0x9c, 0x9c, 0x9c,
           0x9c, 0x9c, 0x9c, 0x9c, 0x9c, 0x48, 0x52, 0x44, 0x9c, 0x9c, 0x9c, 0x52, 0x44, 0x9c, 0x9c,
           0x01, 0xfa, 0x0a,
       }),
       0, 5, -100},
      // Index tracking, n = 3, rows of coefficients 1.8e308: a product a_i x_i
      // of one row overflowed to -inf and hid a'x = 1.4e308 > b = -2.6 from
      // the checks (status 0). Such rows are measured again in long double.
      // Written out by hand: OverflowingProducts in
      // tests/analytics/allocation/hidden_violation_test.cpp.
      {"index tracking with a row whose products overflow",
       Encoder(0).raw({
           0x05, 0x02, 0x05, 0x01, 0x90, 0x7e, 0x88, 0x0c, 0x2a, 0x06, 0xd7, 0x95, 0x95, 0x95,
           0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x9a, 0x95,
           0x9b, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0xba, 0x95, 0x95, 0x1c, 0x1c, 0x1c, 0x1c,
           0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0xcc,
           0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0x00, 0x00, 0x00, 0x73, 0x73, 0x73, 0x73, 0x73,
           0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0xca, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73,
           0x73, 0x73, 0x73, 0x73, 0x73, 0x54, 0x54, 0x54, 0x54, 0x54, 0x54, 0x54, 0x54, 0x54,
           0x54, 0x54, 0x54, 0x54, 0x54, 0x54, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73,
           0x73, 0x73, 0x73, 0x73, 0x73, 0x2a, 0xfa, 0xd9, 0x00, 0xff, 0x70, 0xff, 0x3b, 0x08,
           0xa1, 0x70, 0x00, 0xff, 0x07, 0xff, 0xff, 0xff, 0x70, 0x00, 0x04, 0x09, 0x1b, 0x29,
           0xbe, 0x70, 0xf6, 0xf6, 0xf6, 0xf6, 0xf6, 0xf6, 0xf6, 0xf6, 0x5d, 0x95, 0x95, 0x95,
           0x95, 0x95, 0x95, 0xb5, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x63, 0x95,
           0x95, 0x9a, 0x95, 0x91, 0x95, 0x95, 0x95, 0x9b, 0x95, 0x95, 0x95, 0xff, 0x77, 0x88,
       }),
       0, kJudgedOnly, 0},
      // Index tracking, n = 13, rb = 1e308 and d = -1e308: d - (r'x - rb)
      // rounded to 0 and hid r'x = -6.3 below rb + d = 0 (status 0). The floor
      // is now measured in long double. Written out by hand: CancellingFloor in
      // tests/analytics/allocation/hidden_violation_test.cpp.
      {"index tracking whose benchmark and excess cancel",
       Encoder(0).raw({
           0xfa, 0x11, 0x0a, 0x03, 0x02, 0xd1, 0x00, 0xb6, 0xb6, 0xb6, 0x60, 0x6a, 0xb6, 0x96,
           0x4a, 0x49, 0x49, 0x4a, 0xb5, 0x49, 0xb6, 0xc0, 0xb6, 0xb6, 0xb6, 0xb6, 0x83, 0x83,
           0x83, 0x6d, 0x75, 0x83, 0x83, 0x83, 0x83, 0x83, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
           0x83, 0x83, 0xb2, 0xff, 0xb9, 0xff, 0xb6, 0xff, 0xff, 0xff, 0x00, 0x49, 0x7a, 0xa4,
           0x3f, 0xb6, 0xb6, 0xb6, 0xff, 0x83, 0x83, 0x51, 0x52, 0x20, 0x3d, 0x7c, 0x7c, 0x7e,
           0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a,
           0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x6b, 0x8a, 0x8a, 0x8a, 0x8a,
           0x8a, 0x8a, 0x8a, 0x8a, 0x8a, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x21, 0x83,
           0x88, 0x83, 0x83, 0x83, 0x2a, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0xbd, 0xbd,
           0xbd, 0xbd, 0xb3, 0xeb, 0xff, 0x0b, 0xf7, 0xf8, 0x14, 0x40, 0x84, 0xf1, 0x00, 0xd8,
           0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83,
           0xa9, 0x56, 0x56, 0x56, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x30, 0x36, 0x37,
           0x36, 0x36, 0x36, 0x36, 0x36, 0x26, 0x36, 0x36, 0x36, 0x30, 0x31, 0x36, 0x37, 0x38,
       }),
       0, kJudgedOnly, 0},
      // Index tracking, n = 3, Q = I, r = s = 0 but s_2 = 1, rb = 0, d = 1e-8:
      // a row with b = -1e308 and a bound of -1e308 set the weights' unit
      // near 1e307, and every row held to 1e-8 of that let
      // -x1 + 8 x2 <= -3.625 through with a violation of 27 (and r'x = 0 below
      // d), status 0. Each row is now held at its own scale. Written out by
      // hand: MixedScale in tests/analytics/allocation/units_test.cpp.
      {"index tracking with a row of 1e308 beside rows of ordinary size",
       Encoder(0).raw({
           0x05, 0x02, 0x05, 0x01, 0x90, 0x88, 0x88, 0x88, 0x90, 0x88, 0x88, 0x88, 0x90, 0x00, 0x01,
           0x88, 0x88, 0x88, 0x00, 0x01, 0x88, 0x88, 0x90, 0x00, 0x01, 0x90, 0xff, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x80, 0x1e, 0x40, 0x88, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x40,
           0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x1e, 0x00, 0x80, 0x1e, 0x40, 0xff, 0x00, 0x00,
           0x00, 0x00, 0x00, 0x00, 0x20, 0x40, 0x00, 0x01, 0xff, 0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc,
           0xe1, 0xff, 0xff, 0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0x6b, 0x6b, 0x6b, 0x6b, 0x6b, 0x6b, 0x6b,
           0x6b, 0x6b, 0x6b, 0x6b, 0x6b, 0x6b, 0x95, 0x9e, 0x31, 0x6b, 0x6b, 0xcc, 0xe1, 0xff, 0xff,
           0x9c, 0x75, 0x00, 0x88, 0x3c, 0xe4, 0x35, 0xfe, 0x00, 0x01, 0x88, 0xff, 0x9c, 0x75, 0x0a,
           0x78, 0xc3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
           0xff, 0x88, 0x88, 0x00, 0x88, 0x88,
       }),
       0, 5, -100},
      // Mean-variance, n = 3: 0.5 x1 + 1e15 x2 = 0 beside x0 forced to -2.9e306;
      // the row forces no size on x1 or x2, and the unit of 2^1018 it once
      // fell back on let x2 = 1.6e187 (the row missed by 1.6e202) through.
      {"mean-variance with a row of no size of its own beside a weight of 3e306",
       Encoder(1).raw({
           0x05, 0x03, 0x02, 0x01, 0x90, 0x88, 0x88, 0x88, 0x90, 0x88, 0x88, 0x88, 0xff, 0xa0, 0xc8,
           0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0x3f, 0x20, 0x01, 0x88, 0x88, 0x88, 0x00, 0x01, 0x88, 0x8c,
           0xff, 0x00, 0x00, 0x34, 0x26, 0xf5, 0x6b, 0x0c, 0x43, 0x00, 0x01, 0x88, 0x00, 0x01, 0xff,
           0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0xff, 0xff, 0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc,
           0xe1, 0xff, 0xff, 0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0xff, 0x00, 0x02, 0x06, 0xa0,
           0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0x26, 0xcd, 0x66, 0x66, 0x66, 0xe6, 0x3f, 0x25, 0xcd,
           0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xec, 0x3f, 0x90, 0xff, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
           0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xe4, 0x3f, 0xff, 0x66, 0x66, 0x66, 0x66, 0xe6, 0x66, 0x66,
           0xc0, 0xf8, 0xcc, 0xcd, 0xcc, 0x2d, 0xcc, 0xcc, 0xcc, 0xec, 0x3f, 0x90, 0xff, 0x30, 0x38,
           0x33, 0x33, 0xb4, 0xb4, 0xb4, 0xb4, 0xb4, 0x32, 0x25, 0x3f, 0xff, 0x66, 0x66, 0x66, 0x66,
           0x66, 0x66, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xec, 0x3f,
           0xff, 0x66, 0x2d, 0xcc, 0xcc, 0xcc, 0xec, 0x3f, 0x90, 0xff, 0x30, 0x38, 0x33, 0x33, 0xb4,
           0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xff, 0x88, 0x88, 0x40, 0x88,
       }),
       1, kJudgedOnly, 0},
      // Mean-variance, n = 3: target 1.5 with mu = (-2.5e-265, 0, 0) and x0 up to
      // -1.5e294, reachable; the return row's floor, once taken in weights'
      // units (1.5 / 2.5e-265), let mu'x = 1.8e-265 stand for 1.5.
      {"mean-variance with a target of 1.5 and returns of 1e-265",
       Encoder(1).raw({
           0x05, 0x03, 0x02, 0x01, 0x90, 0x88, 0x08, 0x88, 0x90, 0x88, 0x88, 0x88, 0xff, 0xa0, 0xc8,
           0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0x7f, 0x00, 0x01, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
           0xff, 0x88, 0x88, 0x88, 0x00, 0x01, 0x80, 0x94, 0x94, 0x94, 0x94, 0xfc, 0xfc, 0x72, 0x62,
           0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0x7a, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc,
           0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0x3f,
           0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0x94, 0x94, 0x94, 0x94, 0x94, 0x33, 0x01,
           0x00, 0x3a, 0x94, 0x94, 0x94, 0x94, 0x94, 0xff, 0x3a,
       }),
       1, kJudgedOnly, 0},
      // Mean-variance, n = 3: the budget -5.9e-21 (x0 + x2) - x1 = 3.75 with x0
      // and x2 forced to -5.4e305 or below and x1 <= 3.25 meets no point, and
      // the caps of 3e307 on x0 and x2 once set the row's floor: status 0 with
      // the row missed by 6e285. A cap says nothing of a weight's size.
      {"mean-variance with weights forced beyond 5e305 in a row of ordinary size",
       Encoder(1).raw({
           0x05, 0x03, 0x02, 0x01, 0x90, 0x88, 0x80, 0x88, 0x90, 0x88, 0x88, 0x88, 0xff, 0xa0, 0xc8,
           0x85, 0xf3, 0xeb, 0xcc, 0xe1, 0x7f, 0x00, 0x01, 0x88, 0x88, 0x88, 0x00, 0x01, 0x2c, 0x80,
           0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0x88, 0x00,
           0x00, 0x60, 0x60, 0x00, 0x0b, 0xfc, 0xc0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0x7f, 0x00,
           0x01, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb,
           0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb,
           0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0x00, 0x00, 0xa6, 0xa6, 0xa6, 0xa6, 0xa6, 0xa6, 0xa6,
           0xa2, 0xa2, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0xff, 0x00, 0x01, 0xff, 0xa0, 0xc8, 0xeb,
           0x85, 0xf3, 0xcc, 0xe1, 0x7f, 0x88, 0xbb, 0xbb, 0xbb, 0xbb, 0x45, 0x44, 0x44, 0x43, 0xbb,
           0x8c, 0x68, 0xff, 0x5d, 0x5d, 0xa2, 0xa2, 0xa2, 0xcc, 0xe1, 0x5d, 0x7f, 0x00, 0x01, 0xbb,
           0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0x07, 0x00, 0x00, 0x21, 0x00, 0xb6, 0xa6,
           0xff, 0xff, 0xff, 0xff, 0xff, 0xa6, 0xa6, 0xa6, 0xa6, 0xa6, 0xa2, 0xa2, 0xc8, 0xeb, 0x85,
           0xf3, 0xcc, 0xe1, 0xff, 0xff, 0x5f, 0xd0, 0x00, 0x07, 0xe4, 0xf0, 0xff, 0x00, 0x01, 0xff,
           0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0x7f, 0x88, 0x88, 0x00, 0x88,
       }),
       1, kJudgedOnly, 0},
      // Mean-variance, n = 3: 0.5 x1 + 232830 x2 = 0 with x1 <= -5 and x2 <= 0
      // meets no point; the lower bound -1e308 of x2 once set the row's floor
      // (an infinite size), status 0 with the row missed by 2.5.
      {"mean-variance with a cap of 1e308 on an asset of a small row",
       Encoder(1).raw({
           0x05, 0x03, 0x02, 0x01, 0x90, 0x88, 0x88, 0x88, 0x90, 0x88, 0x88, 0x88, 0xff, 0xa0, 0xc8,
           0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0x7f, 0x00, 0x01, 0x88, 0x88, 0x88, 0x00, 0x01, 0x88, 0x8c,
           0xff, 0x00, 0x00, 0x36, 0x26, 0xf5, 0x6b, 0x0c, 0x41, 0x00, 0x01, 0x88, 0x00, 0x01, 0xff,
           0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0xff, 0xff, 0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0x34,
           0x1d, 0xff, 0xfb, 0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0xff, 0x00, 0x01, 0xff, 0xa0,
           0x88, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0xff, 0x60, 0x88, 0x00, 0x88,
       }),
       1, kJudgedOnly, 0},
      // Mean-variance, n = 14: the row -2.125 x9 + 1.5e-47 x11 = 0 (with a
      // subnormal coefficient on x10) beside x11 >= 1e308; the cap 1e308 on x9
      // once set the row's floor, status 0 with x9 = 0 and the row missed by
      // 1.5e261.
      {"mean-variance, n = 14, a weight forced to 1e308 in a row with a cap of 1e308",
       Encoder(1).raw({
           0xfa, 0x1a, 0x00, 0x03, 0x02, 0xd1, 0x00, 0x04, 0x00, 0xff, 0x9a, 0x99, 0x99, 0x99, 0x99,
           0x99, 0x51, 0xc0, 0x00, 0xa1, 0x04, 0xf8, 0xff, 0x9a, 0x2e, 0xd9, 0x23, 0x36, 0x36, 0x36,
           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
           0x36, 0x36, 0x36, 0x36, 0x77, 0xff, 0xf4, 0x77, 0xee, 0xa5, 0xc0, 0x7f, 0x83, 0x84, 0xc0,
           0xa5, 0x99, 0x61, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
           0x36, 0x36, 0x34, 0x36, 0x36, 0x36, 0x36, 0x36, 0x30, 0x30, 0x30, 0x30, 0x02, 0xfa, 0x0e,
           0x00, 0x03, 0x02, 0xd1, 0x00, 0x06, 0x00, 0xff, 0x9a, 0x30, 0x30, 0x30, 0x36, 0x36, 0x36,
           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x30, 0x30, 0x30, 0x30, 0x02, 0x00, 0xfa,
           0x0e, 0x99, 0x99, 0x99, 0x99, 0x37, 0x30, 0x99, 0xa9, 0x3f, 0x00, 0xa1, 0x30, 0x30,
       }),
       1, kJudgedOnly, 0},
      // SDLS, n = 2, no constraint, sigma = 1.08e-19: a sigma at or below 1e-15
      // counts as 0, so the projection's zero eigenvalue is no fault (the
      // judge once held it to sigma).
      {"semidefinite projection with a sigma that counts as 0",
       Encoder(15).raw({
           0x04, 0x62, 0xaa, 0x89, 0xeb, 0x51, 0xb8, 0x1e, 0x85, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c,
           0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c,
           0xff, 0xff, 0xff, 0x7f, 0x00, 0x00, 0x00, 0x00, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c,
           0x3c, 0x2b, 0x3c, 0x07, 0xa1, 0x12, 0x00, 0x00, 0x14, 0xae, 0xff, 0xff, 0xff, 0xff,
       }),
       15, 0, 0},
      // SDLS, n = 1, sigma = 0.95, the one inequality B X in [l, u] with B, l and
      // u the smallest subnormal: 0.95 B rounds to B, so X = 0.95 meets it in
      // double arithmetic; the judge allows for that rounding. Whether the
      // check's product rounds up differs between builds (status 0 or -1110).
      {"semidefinite projection under a subnormal inequality",
       Encoder(15).raw({
           0x3f, 0x02, 0x03, 0xf1, 0xff, 0xff, 0x00, 0x79, 0x07, 0x07, 0x07, 0x07, 0x07,
           0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
           0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x31, 0x07, 0x07, 0x07, 0x07, 0x07,
           0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x2d, 0x01, 0x07, 0x07,
           0xc1, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x23, 0x3e, 0x88,
       }),
       15, kJudgedOnly, 0},
      // SDLS, n = 8, one inequality, sigma = tol = u = the largest double, l =
      // -6e66: the floor alone puts <B, X> below -1e309, so no finite X meets
      // the inequality, and the answer taken back from the units overflowed
      // (-1110 with X zeros; an overflow is ZVA_INFO_NOT_FINITE).
      {"semidefinite least squares whose answer overflows",
       Encoder(15).raw({
           0x0a, 0x02, 0x03, 0xf1, 0x3b, 0x02, 0x17, 0x00, 0x27, 0x01, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd,
           0x6c, 0x62, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd,
           0xcd, 0xcd, 0xcd, 0x76, 0x76, 0x76, 0x76, 0x76, 0x76, 0x76, 0x24, 0x24, 0x24, 0x24, 0xcd,
           0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd,
           0xcd, 0xcd, 0x33, 0x3c, 0xcd, 0xcd, 0xcd, 0xcd, 0xcb, 0x2b, 0xcd, 0xcd, 0xcd, 0xcd, 0xcd,
           0xcd, 0xcd, 0x33, 0x32, 0x32, 0x32, 0x32, 0x38, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x33,
           0xcd, 0x00, 0x01, 0xcd, 0xcd, 0xcd, 0xcd, 0x38, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x33,
           0xcd, 0x00, 0x01, 0x55, 0x88, 0x00, 0x88, 0x00, 0x05, 0xff, 0x08, 0x00, 0x12,
       }),
       15, 5, ZVA_INFO_NOT_FINITE},
      // Maximum Sharpe: the snapped weights were not shown optimal and the
      // solver's own, judged better, were returned with a weight of -1e-17
      // (status 0). Negative weights are raised to 0 before anything is kept,
      // and only the weights returned are judged. The variance 3.9e287 of the
      // first asset crushes the others' to 1e-289 in the solver's scale: its
      // weights (6e-17, 2e-17, 1) have a Sharpe ratio of 8e-129 where the
      // optimum (0, 0.5435, 0.4565) has 0.937 (brute force over the budget
      // line), and no weights shown optimal are found: -120.
      {"maximum Sharpe returning the solver's negative weight",
       Encoder(2).raw({
           0x05, 0x03, 0x02, 0x01, 0xff, 0x7b, 0x14, 0xae, 0x47, 0xe1, 0x7a, 0xa4, 0x7b, 0x14,
           0xff, 0x3f, 0x3f, 0xe1, 0x84, 0x7a, 0xae, 0x47, 0x88, 0xff, 0x7b, 0x14, 0xae, 0x47,
           0xe1, 0x7a, 0x84, 0x3f, 0xff, 0x0a, 0xd7, 0xa3, 0x70, 0x3d, 0x0a, 0xb6, 0x3f, 0xff,
           0x7b, 0x14, 0xae, 0x47, 0xe1, 0x7a, 0x94, 0x3f, 0x88, 0xff, 0x7b, 0x14, 0xae, 0x47,
           0xe1, 0x7a, 0x94, 0x3f, 0xff, 0x7b, 0x14, 0xae, 0x47, 0xe1, 0x7a, 0xc4, 0x3f, 0x00,
           0x01, 0xff, 0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xb9, 0x3f, 0xff, 0x9a, 0x99, 0x99,
           0x99, 0x99, 0x99, 0xc9, 0x3f, 0xff, 0x30, 0x30, 0x32, 0x31, 0x30, 0x35, 0xd3, 0x3f,
           0x00, 0xa1, 0x00, 0x00, 0x90, 0x88, 0x00, 0x01, 0x90, 0x24, 0xa1, 0x00, 0x00, 0x88,
           0x88, 0x00, 0xa1, 0x00, 0x00, 0x90, 0x88, 0x00, 0x88,
       }),
       2, 5, -120},
      // Found by a search over sparse correlation matrices: one (already
      // semidefinite) on which the eigenvectors came back far from
      // orthogonal, so that its projection moved X[1][1] to 1.877 with or
      // without an inactive bound; and another whose nearest correlation
      // strayed 5.3e-6 from it with OpenBLAS. Each is its own answer.
      {"semidefinite projection of a sparse correlation matrix",
       Encoder(15)
           .dim(6)
           .dim(0)
           .dim(0)
           .array(kSparse6)
           .array({})
           .array({})
           .array({})
           .array({})
           .array({})
           .value(1e-8)
           .value(0),
       15, 0, 0},
      {"semidefinite projection of a sparse correlation matrix, inactive bound",
       Encoder(15)
           .dim(6)
           .dim(0)
           .dim(1)
           .array(kSparse6)
           .array({})
           .array({})
           .array(std::vector<double>(36, 1))
           .array({0})
           .array({12})
           .value(1e-8)
           .value(0),
       15, 0, 0},
      {"nearest correlation of a sparse correlation matrix",
       Encoder(16).dim(6).array(kSparseCorr6).value(1e-9).value(0), 16, 0, 0},
      // Found by a search over tiny matrices: a target of norm 1e-30 whose projection came back
      // with eigenvalues from 0.984e-30 to 1.016e-30; the answer is 1e-30 I.
      {"semidefinite projection of a tiny matrix",
       Encoder(15)
           .dim(4)
           .dim(0)
           .dim(0)
           .array(kTiny4)
           .array({})
           .array({})
           .array({})
           .array({})
           .array({})
           .value(1e-8)
           .value(0),
       15, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t>& bytes = c.call.bytes();
    const auto o = zva::test_support::run_with_deadline(
        [&] { return zva_fuzz::call_export(bytes.data(), bytes.size()); });
    ASSERT_TRUE(o.has_value()) << zva::test_support::kNoAnswer;
    EXPECT_EQ(o->which, c.which);
    if (c.status != kJudgedOnly) {
      EXPECT_EQ(o->status, c.status);
      EXPECT_EQ(o->info, c.info);
    }
    EXPECT_EQ(o->fault, nullptr) << o->fault;
  }
}

// The decoder reads a call's arguments as the encoder writes them, large sizes
// included: every argument reaches the export, which then succeeds.
TEST_F(FuzzRegressionTest, EncodedCallsDecodeAsWritten) {
  std::vector<double> prices(60 * 3);
  for (std::size_t k = 0; k < prices.size(); ++k) prices[k] = 100 + static_cast<double>(k % 7);
  std::vector<double> sample(250), grid(60);
  for (std::size_t k = 0; k < sample.size(); ++k) sample[k] = std::sin(static_cast<double>(k));
  for (std::size_t k = 0; k < grid.size(); ++k) grid[k] = static_cast<double>(k) / 16 - 2;
  struct Case {
    const char* name;
    Encoder call;
    std::int32_t status;
  };
  const Case kCases[] = {
      {"log returns, T = 60, lag 12", Encoder(13).count(60).dim(3).dim(12).array(prices), 0},
      {"log returns, T = 60, lag 60 rejected", Encoder(13).count(60).dim(3).dim(60).array(prices),
       304},
      {"kernel, n = 250, m = 60", Encoder(9).count(250).count(60).array(sample).array(grid), 0},
      {"kernel, grid null", Encoder(9).count(250).count(60).array(sample).null(), 304},
      {"ex-post volatility, n = 1", Encoder(8).count(1).array({2}), 301},
      {"normal value-at-risk at c = 0.95",
       Encoder(4)
           .dim(2)
           .array({0.04, 0.01, 0.01, 0.09})
           .array({0.1, 0.2})
           .array({0.5, 0.5})
           .value(0.95),
       0},
      {"normal value-at-risk at c = 1",
       Encoder(4).dim(2).array({1, 0, 0, 1}).array({0, 0}).array({1, 0}).value(1), 305},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const zva_fuzz::Outcome o = zva_fuzz::call_export(c.call.bytes().data(), c.call.bytes().size());
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.info, 0);
    EXPECT_EQ(o.fault, nullptr) << o.fault;
  }
}

// Codes against the header's table: the ones listed pass, the others and a
// status whose info has the wrong sign are faults.
TEST(FuzzJudgeTest, CodesOutsideTheHeaderAreFaults) {
  struct Case {
    int which;
    std::int32_t status, info;
    bool fault;
  };
  const Case kCases[] = {
      {0, 5, -5, true},      // ZVAallocIT: an inconsistent call inside the solver
      {0, 6, 1001, true},    // ZVAallocIT: a warning the header does not list
      {1, 5, -6, false},     // ZVAallocMV: singular factors near the overflow threshold
      {0, 5, -7, true},      // no allocation lists -7
      {0, 5, -101, true},    // -101 is mean-variance's and Sharpe's, not index tracking's
      {1, 5, -101, false},   //
      {2, 5, -113, false},   // Sharpe's own
      {1, 5, -113, true},    //
      {0, 6, 10077, false},  //
      {0, 5, ZVA_INFO_NOT_FINITE, false},
      {3, 5, ZVA_INFO_NOT_FINITE, false},  // modified VaR: no finite figure
      {3, 5, -103, true},                  // modified VaR lists -102, -104 and -9998 only
      {7, 5, ZVA_INFO_NOT_FINITE, true},   // the ex-post return of finite data is finite
      {3, 5, -104, false},                 //
      {11, 6, 5, false},                   // correlation: an asset without variance
      {12, 6, 5, true},                    // covariance has no warning
      {15, 5, -1110, false},               // SDLS: an inequality off
      {16, 5, -1110, true},                // SDLScorr has no inequalities
      {16, 5, -2001, false},               //
      {16, 6, 1105, false},                //
      {17, 6, 3, false},                   // simulation: any factorisation warning
      {17, 5, -7, false},                  // simulation: any LAPACK failure
      {14, 305, 0, true},                  // returns list 301..304
      {0, 305, 0, true},                   // position 5 of ZVAallocIT is a scalar
      {0, 311, 0, false},                  //
      {0, 311, -1, true},                  // a rejection leaves info at 0
      {5, 0, 1, true},                     // success with an info
      {13, 5, 0, true},                    // failure without a negative info
      {13, 6, -103, true},                 // warning without a positive info
      {12, 2, 0, false},                   // out of memory
      {12, 2, -1, true},                   //
      {12, 7, 0, true},                    // no such status
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << zva_fuzz::kExportNames[c.which] << " status " << c.status
                                    << " info " << c.info);
    expect_judged(c.which, c.status, c.info, zva_fuzz::Call(), c.fault);
  }
}

// A success with a non-finite output is a fault, unless the data were not
// finite where the export lets such data through (an indefinite Sigma or a
// constant sample has no figure: a failure, not a success); a changed input is
// a fault whatever the status.
TEST(FuzzJudgeTest, SuccessNeedsFiniteOutputsAndUnchangedInputs) {
  struct Case {
    const char* name;
    int which;
    std::vector<std::vector<double>> inputs;
    std::vector<double> out;
    bool fault;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case kCases[] = {
      {"ex-post volatility inf from finite data", 8, {{1e160, -1e160}}, {inf}, true},
      {"ex-post volatility NaN from a NaN", 8, {{1, kNaN}}, {kNaN}, false},
      {"ex-post volatility finite", 8, {{1, 2}}, {0.7071}, false},
      {"log returns -inf from finite prices", 13, {{1e200, 1e-200}}, {-inf}, true},
      {"ex-ante volatility NaN, indefinite Sigma", 6, {{1, 2, 2, 1}, {1, -1}}, {kNaN}, true},
      {"ex-ante volatility NaN, definite Sigma", 6, {{2, 1, 1, 2}, {1, -1}}, {kNaN}, true},
      {"ex-ante volatility inf, indefinite Sigma", 6, {{1, 2, 2, 1}, {1, -1}}, {inf}, true},
      {"kernel NaN, sample of equal points", 9, {{3, 3, 3}, {0, 1}}, {kNaN, kNaN}, true},
      {"kernel NaN, sample spread below the floor", 9, {{0, 1e-31}, {0, 1}}, {kNaN, kNaN}, true},
      {"kernel NaN, sample (1e308, -1e308)", 9, {{1e308, -1e308}, {0, 1}}, {kNaN, kNaN}, true},
      {"kernel NaN in part, sample of equal points", 9, {{3, 3, 3}, {0, 1}}, {kNaN, 0}, true},
      {"nearest correlation NaN from a NaN target",
       16,
       {{1, kNaN, kNaN, 1}},
       {1, kNaN, kNaN, 1},
       true},
      {"weights inf from an infinite bound", 1, {{1, 0, 0, 1}, {inf, 0}}, {inf, 0}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zva_fuzz::Call call;
    call.integer("n", c.which == 6 ? 2 : static_cast<std::int32_t>(c.inputs[0].size()));
    for (const std::vector<double>& in : c.inputs) {
      const std::vector<std::uint8_t> bytes = Encoder(0).array(in).bytes();
      zva_fuzz::Bytes b(bytes.data() + 1, bytes.size() - 1);
      call.input(b, "in", static_cast<std::int64_t>(in.size()));
    }
    double* out = call.output("out", static_cast<std::int64_t>(c.out.size()));
    std::copy(c.out.begin(), c.out.end(), out);
    call.seal();
    expect_judged(c.which, 0, 0, call, c.fault);
    // The same call with its first input changed.
    const_cast<double*>(call.inputs()[0].data.get())[0] += 1;
    EXPECT_NE(zva_fuzz::judge(c.which, 5, -1, call), nullptr);
  }
}

// A call put together by hand for the judge: named integers, scalars and
// input arrays, and outputs holding given values.
struct HandCall {
  std::vector<std::pair<const char*, std::int32_t>> integers;
  std::vector<std::pair<const char*, double>> scalars;
  std::vector<std::pair<const char*, std::vector<double>>> inputs;
  std::vector<std::pair<const char*, std::vector<double>>> outputs;
};

void assemble(const HandCall& h, zva_fuzz::Call& call) {
  for (const auto& [name, v] : h.integers) call.integer(name, v);
  for (const auto& [name, v] : h.scalars) call.scalar(name, v);
  for (const auto& [name, values] : h.inputs) {
    const std::vector<std::uint8_t> bytes = Encoder(0).array(values).bytes();
    zva_fuzz::Bytes b(bytes.data() + 1, bytes.size() - 1);
    call.input(b, name, static_cast<std::int64_t>(values.size()));
  }
  for (const auto& [name, values] : h.outputs) {
    double* out = call.output(name, static_cast<std::int64_t>(values.size()));
    std::copy(values.begin(), values.end(), out);
  }
  call.seal();
}

// Answers judged against the header's promises, each case a few ulps or a
// clear step inside or outside what the header allows.
TEST(FuzzJudgeTest, AnswersKeepTheHeadersPromises) {
  struct Case {
    const char* name;
    int which;
    std::int32_t status, info;
    HandCall call;
    bool fault;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The models' eigenvalue floor, 1e-30 in single precision, absolute or in
  // units of the data.
  const double f30 = static_cast<double>(1e-30f);
  const bool in_units = zva_fuzz::detail::kSdlsFloorsInUnits;
  // Nearest correlation of order 2 at tol and s.
  const auto corr = [](double tol, double s, std::vector<double> X, double c01 = 0.5) {
    return HandCall{{{"n", 2}}, {{"tol", tol}, {"s", s}}, {{"C", {1, c01, c01, 1}}}, {{"X", X}}};
  };
  // SDLS of order 2 at scale t: trace X = 2t and -0.5t <= X_01 <= 0.5t, floor
  // sigma, from C = t diag(1, 3), whose trace breaks the equality (so C is not
  // its own answer). X is given at unit scale.
  const auto sdls = [](double sigma, std::vector<double> X, double t = 1) {
    for (double& v : X) v *= t;
    return HandCall{{{"n", 2}, {"m", 1}, {"p", 1}},
                    {{"tol", 1e-8}, {"sigma", sigma}},
                    {{"C", {t, 0, 0, 3 * t}},
                     {"A", {1, 0, 0, 1}},
                     {"b", {2 * t}},
                     {"B", {0, 1, 0, 0}},
                     {"l", {-0.5 * t}},
                     {"u", {0.5 * t}}},
                    {{"X", X}}};
  };
  // SDLS of order 2 without constraints: the projection of C, read in its
  // upper triangle.
  const auto projection = [](double sigma, std::vector<double> C, std::vector<double> X) {
    return HandCall{{{"n", 2}, {"m", 0}, {"p", 0}},
                    {{"tol", 1e-8}, {"sigma", sigma}},
                    {{"C", C}, {"A", {}}, {"b", {}}, {"B", {}}, {"l", {}}, {"u", {}}},
                    {{"X", X}}};
  };
  // SDLS of order 2 with C = [[2, 1], [1, 2]] (eigenvalues 1 and 3) and the
  // one inequality l <= X_00 <= 10.
  const auto inactive = [](std::vector<double> X, double l = 0) {
    return HandCall{
        {{"n", 2}, {"m", 0}, {"p", 1}},
        {{"tol", 1e-8}, {"sigma", 0}},
        {{"C", {2, 1, 1, 2}}, {"A", {}}, {"b", {}}, {"B", {1, 0, 0, 0}}, {"l", {l}}, {"u", {10}}},
        {{"X", X}}};
  };
  // Two assets: the budget x0 + x1 = 1 and x0 <= b1, bounds [lb, ub].
  const auto weights = [](int which, double b1, std::vector<double> lb, std::vector<double> x,
                          double level = 0.1) {
    HandCall h{
        {{"n", 2}, {"meq", 1}, {"mineq", 1}},
        {},
        {{"Q", {1, 0, 0, 1}}, {"A", {1, 1, 1, 0}}, {"b", {1, b1}}, {"lb", lb}, {"ub", {1, 1}}},
        {{"x", x}}};
    if (which == 0) {
      h.inputs.push_back({"r", {0.1, 0.2}});
      h.scalars = {{"rb", 0.05}, {"d", level - 0.05}};
    } else {
      h.inputs.push_back({"mu", {0.1, 0.2}});
      h.scalars = {{which == 1 ? "target" : "rf", level}};
    }
    return h;
  };
  // Mean-variance, two assets: a budget x0 + x1 = 1e12 beside a row of size
  // zero, x0 <= 0; bounds [-inf, inf]. Each weight carries the rounding of a
  // portfolio of 1e12, eps 1e12 = 2.2e-4.
  const auto zero_row = [&](double x0) {
    return HandCall{{{"n", 2}, {"meq", 1}, {"mineq", 1}},
                    {{"target", -inf}},
                    {{"Q", {1, 0, 0, 1}},
                     {"mu", {0.1, 0.2}},
                     {"A", {1, 1, 1, 0}},
                     {"b", {1e12, 0}},
                     {"lb", {-inf, -inf}},
                     {"ub", {inf, inf}}},
                    {{"x", {x0, 1e12 - x0}}}};
  };
  const Case kCases[] = {
      {"correlation with a unit diagonal", 16, 0, 0, corr(1e-8, 0, {1, 0.5, 0.5, 1}), false},
      // n^1.5 tol = 2.8e-8 at tol 1e-8, 2.8e-5 at 1e-5; never below 1e-5.
      {"diagonal 5e-6 off at tol 1e-8", 16, 0, 0, corr(1e-8, 0, {1 + 5e-6, 0.5, 0.5, 1}, 2), false},
      {"diagonal 2e-5 off at tol 1e-8", 16, 0, 0, corr(1e-8, 0, {1 + 2e-5, 0.5, 0.5, 1}), true},
      {"diagonal 2e-5 off at tol 1e-5", 16, 0, 0, corr(1e-5, 0, {1 + 2e-5, 0.5, 0.5, 1}, 2), false},
      {"diagonal 2e-5 off at tol 1e-5, s = 0.5", 16, 0, 0, corr(1e-5, 0.5, {1 + 2e-5, 0.5, 0.5, 1}),
       true},
      {"diagonal of 4.5e149", 16, 0, 0, corr(1e-9, 0, {4.5e149, 0.5, 0.5, 1}), true},
      {"eigenvalue -0.2", 16, 0, 0, corr(1e-8, 0, {1, 1.2, 1.2, 1}), true},
      {"singular at floor 0", 16, 0, 0, corr(1e-8, 0, {1, 1, 1, 1}, 2), false},
      {"singular at floor 0.1", 16, 0, 0, corr(1e-8, 0.1, {1, 1, 1, 1}), true},
      // Eigenvalue 1 - 0.9 = 0.09999999999999998: a rounding below s.
      {"eigenvalue a rounding below s", 16, 0, 0, corr(1e-8, 0.1, {1, 0.9, 0.9, 1}, 0.95), false},
      {"eigenvalue 1e-6 below s", 16, 0, 0, corr(1e-8, 0.1, {1, 0.900001, 0.900001, 1}), true},
      // An eigenvalue of -1e-10 is no rounding of a result of norm 2, however
      // large the target: X is rebuilt from eigenvalues at or above the floor.
      {"eigenvalue -1e-10, target of 0.5", 16, 0, 0, corr(1e-8, 0, {1, 1 + 1e-10, 1 + 1e-10, 1}),
       true},
      {"eigenvalue -1e-10, target of 1e6", 16, 0, 0,
       corr(1e-8, 0, {1, 1 + 1e-10, 1 + 1e-10, 1}, 1e6), true},
      {"eigenvalue -1e-15, target of 1e6", 16, 0, 0,
       corr(1e-8, 0, {1, 1 + 1e-15, 1 + 1e-15, 1}, 1e6), false},
      // A target that is already a correlation matrix above its floor is its
      // own answer, bit for bit.
      {"the target itself", 16, 0, 0, corr(1e-9, 0, {1, 0.5, 0.5, 1}), false},
      {"the target with its diagonal 1e-9 off", 16, 0, 0, corr(1e-9, 0, {1 + 1e-9, 0.5, 0.5, 1}),
       true},
      {"the target after a limit", 16, 6, 1104, corr(1e-9, 0, {1, 0.5, 0.5, 1}), true},
      {"a valid correlation 5e-6 from the target", 16, 0, 0,
       corr(1e-9, 0, {1, 0.5 + 5e-6, 0.5 + 5e-6, 1}), true},
      {"a valid correlation 5e-6 from a singular target", 16, 0, 0,
       corr(1e-9, 0, {1, 1 - 5e-6, 1 - 5e-6, 1}, 1), false},
      {"correlation not symmetric", 16, 0, 0, corr(1e-8, 0, {1, 0.5, 0.4, 1}), true},
      {"limit with a diagonal 5e-6 off", 16, 6, 1104, corr(1e-12, 0, {1 + 5e-6, 0, 0, 1}, 2),
       false},
      {"limit with a diagonal 2e-5 off", 16, 6, 1104, corr(1e-12, 0, {1 + 2e-5, 0, 0, 1}), true},
      {"SDLS meeting its constraints", 15, 0, 0, sdls(0, {1, 0, 0, 1}), false},
      {"SDLS equality 8e-6 off", 15, 0, 0, sdls(0, {1 + 4e-6, 0, 0, 1 + 4e-6}), false},
      {"SDLS equality 0.2 off", 15, 0, 0, sdls(0, {1.1, 0, 0, 1.1}), true},
      // Each constraint is judged against its own size, at any scale.
      {"SDLS equality 8e-6 of its size off at 1e10", 15, 0, 0,
       sdls(0, {1 + 4e-6, 0, 0, 1 + 4e-6}, 1e10), false},
      {"SDLS equality 0.2 of its size off at 1e-10", 15, 0, 0, sdls(0, {1.1, 0, 0, 1.1}, 1e-10),
       true},
      {"SDLS inequality 0.1 of its size off at 1e-10", 15, 0, 0, sdls(0, {1, 0.6, 0.6, 1}, 1e-10),
       true},
      {"SDLS inequality 0.1 off", 15, 0, 0, sdls(0, {1, 0.6, 0.6, 1}), true},
      {"SDLS eigenvalues at sigma", 15, 0, 0, sdls(1, {1, 0, 0, 1}), false},
      {"SDLS eigenvalues below sigma", 15, 0, 0, sdls(1.5, {1, 0, 0, 1}), true},
      {"SDLS limit with an equality off", 15, 6, 1104, sdls(0, {1.1, 0, 0, 1.1}), true},
      {"SDLS limit below sigma (not judged)", 15, 6, 1104, sdls(1.5, {1, 0, 0, 1}), false},
      // C = [[1, 2], [2, 1]] has eigenvalues 3 and -1 on (1, 1) and (1, -1):
      // its projection is 1.5 [[1, 1], [1, 1]], at floor 0.5 it is
      // [[1.75, 1.25], [1.25, 1.75]].
      {"projection", 15, 0, 0, projection(0, {1, 2, -7, 1}, {1.5, 1.5, 1.5, 1.5}), false},
      {"projection at floor 0.5", 15, 0, 0, projection(0.5, {1, 2, 2, 1}, {1.75, 1.25, 1.25, 1.75}),
       false},
      {"zero for a target with an eigenvalue 3", 15, 0, 0,
       projection(0, {1, 2, 2, 1}, {0, 0, 0, 0}), true},
      {"the identity, semidefinite but not nearest", 15, 0, 0,
       projection(0, {1, 2, 2, 1}, {1, 0, 0, 1}), true},
      {"projection 1e-6 off", 15, 0, 0,
       projection(0, {1, 2, 2, 1}, {1.5, 1.5 + 1e-6, 1.5 + 1e-6, 1.5}), true},
      // With the floors absolute (the other reading in brackets: in units of
      // the data, where 1e-40 [[2, 1], [1, 2]] is its own answer).
      {"1e-30 I for a target of 1e-40", 15, 0, 0,
       projection(0, {2e-40, 1e-40, 1e-40, 2e-40}, {f30, 0, 0, f30}), in_units},
      {"1e-30 I for a target of -1e-40", 15, 0, 0,
       projection(0, {-2e-40, 1e-40, 1e-40, -2e-40}, {f30, 0, 0, f30}), in_units},
      {"a target of 1e-40 given back", 15, 0, 0,
       projection(0, {2e-40, 1e-40, 1e-40, 2e-40}, {2e-40, 1e-40, 1e-40, 2e-40}), !in_units},
      {"1e-29 I for a target of 1e-40", 15, 0, 0,
       projection(0, {2e-40, 1e-40, 1e-40, 2e-40}, {1e-29, 0, 0, 1e-29}), true},
      // The floor holds to the rounding of the result's own size: an
      // eigenvalue of 0.984e-30 is 1.6e-32 short, where a result of norm
      // 1.4e-30 rounds by about 1e-45; so is 1e-30 in double, 3e-39 below
      // the floor of 1e-30 in single precision.
      {"eigenvalue 0.984e-30 for a target of 1e-40", 15, 0, 0,
       projection(0, {2e-40, 1e-40, 1e-40, 2e-40}, {f30, 0, 0, 0.984e-30}), true},
      {"eigenvalue 1e-30 in double for a target of 1e-40", 15, 0, 0,
       projection(0, {2e-40, 1e-40, 1e-40, 2e-40}, {f30, 0, 0, 1e-30}), true},
      {"eigenvalue the floor less an ulp for a target of 1e-40", 15, 0, 0,
       projection(0, {2e-40, 1e-40, 1e-40, 2e-40}, {f30, 0, 0, f30 * (1 - 0x1p-52)}), in_units},
      // A target above the floor, its inequality inactive: X must be C.
      {"SDLS giving back a definite target", 15, 0, 0, inactive({2, 1, 1, 2}), false},
      {"SDLS moving a definite target", 15, 0, 0, inactive({2.5, 1, 1, 2}), true},
      {"SDLS moving a target on its bound", 15, 0, 0, inactive({2.5, 1, 1, 2}, 2), false},
      {"mean-variance weights on the rows", 1, 0, 0, weights(1, 0.7, {0, 0}, {0.5, 0.5}), false},
      {"a row of size zero met to the portfolio's rounding", 1, 0, 0, zero_row(1e-4), false},
      {"a row of size zero missed by 1e-2", 1, 0, 0, zero_row(1e-2), true},
      {"budget 2e-8 off", 1, 0, 0, weights(1, 0.7, {0, 0}, {0.5, 0.5 + 2e-8}), true},
      {"budget 2e-8 off after a limit", 1, 6, 1007, weights(1, 0.7, {0, 0}, {0.5, 0.5 + 2e-8}),
       true},
      {"weights on the rows after a limit", 1, 6, 10077, weights(1, 0.7, {0, 0}, {0.5, 0.5}),
       false},
      {"inequality 5e-9 over", 1, 0, 0, weights(1, 0.7, {0, 0}, {0.7 + 5e-9, 0.3 - 5e-9}), false},
      {"inequality 0.1 over", 1, 0, 0, weights(1, 0.7, {0, 0}, {0.8, 0.2}), true},
      {"inequality with b = +inf", 1, 0, 0, weights(1, inf, {0, 0}, {0.8, 0.2}), false},
      {"inequality with b = -inf", 1, 0, 0, weights(1, -inf, {0, 0}, {0.5, 0.5}), true},
      {"weight below its bound", 1, 0, 0, weights(1, 0.7, {0.4, 0}, {0.3, 0.7}), true},
      {"no lower bound", 1, 0, 0, weights(1, 0.7, {-inf, -inf}, {0.3, 0.7}), false},
      {"short of the target", 1, 0, 0, weights(1, 0.7, {0, 0}, {0.5, 0.5}, 0.2), true},
      {"target of -inf", 1, 0, 0, weights(1, 0.7, {0, 0}, {0.5, 0.5}, -inf), false},
      {"index tracking at the floor", 0, 0, 0, weights(0, 0.7, {0, 0}, {0.5, 0.5}, 0.15), false},
      {"index tracking short of the floor", 0, 0, 0, weights(0, 0.7, {0, 0}, {0.6, 0.4}, 0.15),
       true},
      {"Sharpe weights", 2, 0, 0, weights(2, 0.7, {0, 0}, {0.5, 0.5}, 0), false},
      {"Sharpe weight of -6e-17", 2, 0, 0, weights(2, 1, {-1, -1}, {1 + 6e-17, -6e-17}, 0), true},
      {"Sharpe weights summing to 1.2", 2, 0, 0, weights(2, 0.7, {0, 0}, {0.6, 0.6}, 0), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zva_fuzz::Call call;
    assemble(c.call, call);
    expect_judged(c.which, c.status, c.info, call, c.fault);
  }
}

// What the outputs hold besides an answer: the canary gone where the export
// must write, zeros after a rejection, and what the header names after a
// failure.
TEST(FuzzJudgeTest, OutputsHoldWhatTheHeaderSays) {
  struct Case {
    const char* name;
    int which;
    std::int32_t status, info;
    HandCall call;
    bool canary;  // the first output left holding the canary
    bool fault;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const auto one = [](const char* in, std::vector<double> out) {
    return HandCall{{{"N", 2}}, {}, {{in, {1, 2}}}, {{"out", out}}};
  };
  const auto lag = [](std::int32_t L, std::vector<double> out) {
    return HandCall{{{"T", 3}, {"N", 1}, {"L", L}}, {}, {{"P", {1, 2, 3}}}, {{"out", out}}};
  };
  const auto path = [](std::vector<double> out) {
    return HandCall{{{"N", 2}, {"H", 1}, {"M", 2}},
                    {},
                    {{"S0", {100, 200}}, {"mu", {0, 0}}, {"Sigma", {1, 0, 0, 1}}},
                    {{"out", out}}};
  };
  const HandCall x = {{{"n", 2}}, {}, {{"Q", {1, 0, 0, 1}}}, {{"x", {0.5, 0.5}}}};
  const HandCall x0 = {{{"n", 2}}, {}, {{"Q", {1, 0, 0, 1}}}, {{"x", {0, 0}}}};
  const HandCall xinf = {{{"n", 2}}, {}, {{"Q", {1, 0, 0, 1}}}, {{"x", {inf, 0}}}};
  const Case kCases[] = {
      {"a figure written", 5, 0, 0, one("mu", {0.3}), false, false},
      {"a figure left unwritten", 5, 0, 0, one("mu", {0.3}), true, true},
      {"unwritten after a rejection", 5, 301, 0, one("mu", {0}), true, true},
      {"zero after a rejection", 5, 303, 0, one("mu", {0}), false, false},
      {"not zero after a rejection", 5, 303, 0, one("mu", {0.3}), false, true},
      {"not zero after an allocation failure", 5, 2, 0, one("mu", {0.3}), false, true},
      {"negative lag, output untouched", 13, 304, 0, lag(-1, {0, 0}), true, false},
      {"negative lag, output written", 13, 304, 0, lag(-1, {0, 0}), false, true},
      {"lag 0, output zeroed", 13, 304, 0, lag(0, {0, 0, 0}), false, false},
      {"lag 0, output unwritten", 13, 304, 0, lag(0, {0, 0, 0}), true, true},
      {"weights zero after -108", 1, 5, -108, x0, false, false},
      {"weights not zero after -108", 1, 5, -108, x, false, true},
      {"weights zero, non-finite data", 1, 5, ZVA_INFO_NOT_FINITE, x0, false, false},
      {"weights non-finite", 1, 5, ZVA_INFO_NOT_FINITE, xinf, false, false},
      {"finite weights with a non-finite verdict", 1, 5, ZVA_INFO_NOT_FINITE, x, false, true},
      {"weights non-finite after cycling", 0, 5, -1003, xinf, false, true},
      {"weights finite after cycling", 0, 5, -1003, x, false, false},
      {"figure inf with a non-finite verdict", 4, 5, ZVA_INFO_NOT_FINITE, one("mu", {-inf}), false,
       false},
      {"figure finite with a non-finite verdict", 4, 5, ZVA_INFO_NOT_FINITE, one("mu", {1}), false,
       true},
      {"densities all NaN", 9, 5, ZVA_INFO_NOT_FINITE, one("X", {kNaN, kNaN}), false, false},
      {"densities NaN in part", 9, 5, ZVA_INFO_NOT_FINITE, one("X", {kNaN, 0}), false, true},
      {"nearest matrix zero, non-finite data", 16, 5, ZVA_INFO_NOT_FINITE,
       HandCall{{{"n", 1}}, {}, {{"C", {inf}}}, {{"X", {0}}}}, false, false},
      {"nearest matrix not zero, non-finite data", 15, 5, ZVA_INFO_NOT_FINITE,
       HandCall{{{"n", 1}}, {}, {{"C", {inf}}}, {{"X", {1}}}}, false, true},
      {"path of the start and zeros after a warning", 17, 6, 3, path({100, 200, 0, 0}), false,
       false},
      {"path drawn after a warning", 17, 6, 3, path({100, 200, 101, 199}), false, true},
      {"path drawn after a negative horizon", 17, 5, -105, path({100, 200, 101, 199}), false, true},
      {"path overflowing", 17, 5, ZVA_INFO_NOT_FINITE, path({100, 200, inf, 199}), false, false},
      {"finite path with a non-finite verdict", 17, 5, ZVA_INFO_NOT_FINITE, path({100, 200, 1, 2}),
       false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zva_fuzz::Call call;
    assemble(c.call, call);
    if (c.canary) {
      const zva_fuzz::Call::Array& out = call.outputs()[0];
      for (std::int64_t i = 0; i < out.count; ++i) {
        std::memcpy(&out.data[i], &zva_fuzz::kCanaryBits, sizeof(double));
      }
    }
    expect_judged(c.which, c.status, c.info, call, c.fault);
  }
}

// An input holding the canary's bits may pass them to an output; the canary
// is then not judged.
TEST(FuzzJudgeTest, CanaryCopiedFromAnInputIsNoFault) {
  double canary;
  std::memcpy(&canary, &zva_fuzz::kCanaryBits, sizeof canary);
  zva_fuzz::Call call;
  assemble(HandCall{{{"n", 2}}, {}, {{"x", {canary, 1}}}, {{"out", {0}}}}, call);
  double* out = const_cast<double*>(call.outputs()[0].data.get());
  std::memcpy(out, &zva_fuzz::kCanaryBits, sizeof(double));
  EXPECT_EQ(zva_fuzz::judge(7, 0, 0, call), nullptr);
}

// The oracle's further rules, each called as it is: a case a few
// ulps or a clear step inside or outside what it allows, and what it leaves
// unjudged.
TEST(FuzzJudgeTest, FurtherRulesTellAFaultFromAKeptPromise) {
  enum class Rule { kCorrelation, kLogReturns, kSdlsAtSize, kTargetGivenBack, kAllocation };
  struct Case {
    const char* name;
    Rule rule;
    int which;
    std::int32_t status, info;
    HandCall call;
    bool fault;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double up = std::nextafter(1.0, 2.0), down = std::nextafter(1.0, 0.0);
  // Correlation (11) or covariance (12) of T = 3 rows of two assets.
  const auto corr = [](std::vector<double> R, std::vector<double> out) {
    return HandCall{
        {{"T", static_cast<std::int32_t>(R.size() / 2)}, {"N", 2}}, {}, {{"R", R}}, {{"out", out}}};
  };
  const std::vector<double> moving = {0, 0, 1, 2, 2, 4}, flat = {1, 0, 1, 2, 1, 4},
                            nan_asset = {kNaN, 0, 1, 2, 2, 4}, inf_asset = {inf, 0, 1, 2, 2, 4},
                            nan_beside_flat = {kNaN, 1, 1, 1, 2, 1};
  const HandCall one_flat = {{{"T", 3}, {"N", 1}}, {}, {{"R", {2, 2, 2}}}, {{"out", {1}}}};
  // Log returns of one asset over one step, P0 then P1.
  const auto log_return = [](double P0, double P1, double out) {
    return HandCall{{{"T", 2}, {"N", 1}, {"L", 1}}, {}, {{"P", {P0, P1}}}, {{"out", {out}}}};
  };
  // The close prices of a move of 1.1175e-16: the difference is exact.
  const double close0 = 559261053232626.1, close1 = 559261053232626.2;
  const double close_move = std::log1p((close1 - close0) / close0);
  // SDLS of order 2, C = s [[2, 1], [1, 2]] with the equality X_00 = 5 s.
  const auto scaled = [](double s, std::vector<double> X) {
    return HandCall{{{"n", 2}, {"m", 1}, {"p", 0}},
                    {{"tol", 1e-8}, {"sigma", 0}},
                    {{"C", {2 * s, s, s, 2 * s}},
                     {"A", {1, 0, 0, 0}},
                     {"b", {5 * s}},
                     {"B", {}},
                     {"l", {}},
                     {"u", {}}},
                    {{"X", X}}};
  };
  // SDLS of order 2 at sigma 0 with C and the inequality 0 <= X_00 <= u.
  const auto target = [](std::vector<double> C, std::vector<double> X, double u = 10) {
    return HandCall{{{"n", 2}, {"m", 0}, {"p", 1}},
                    {{"tol", 1e-8}, {"sigma", 0}},
                    {{"C", C}, {"A", {}}, {"b", {}}, {"B", {1, 0, 0, 0}}, {"l", {0}}, {"u", {u}}},
                    {{"X", X}}};
  };
  const auto nearest = [](std::vector<double> C, std::vector<double> X) {
    return HandCall{{{"n", 2}}, {{"tol", 1e-8}, {"s", 0}}, {{"C", C}}, {{"X", X}}};
  };
  // Mean-variance of two assets with mu and x.
  const auto weights = [](std::vector<double> mu, std::vector<double> x) {
    return HandCall{{{"n", 2}, {"meq", 1}, {"mineq", 0}},
                    {{"target", 0.1}},
                    {{"Q", {1, 0, 0, 1}},
                     {"mu", mu},
                     {"A", {1, 1}},
                     {"b", {1}},
                     {"lb", {0, 0}},
                     {"ub", {1, 1}}},
                    {{"x", x}}};
  };
  const Case kCases[] = {
      {"correlation of moving assets", Rule::kCorrelation, 11, 0, 0, corr(moving, {1, 1, 1, 1}),
       false},
      {"a diagonal an ulp below 1", Rule::kCorrelation, 11, 0, 0, corr(moving, {down, 1, 1, 1}),
       true},
      {"an entry an ulp above 1", Rule::kCorrelation, 11, 0, 0, corr(moving, {1, up, up, 1}), true},
      {"a zero mirrored by -0", Rule::kCorrelation, 11, 0, 0, corr(moving, {1, 0.0, -0.0, 1}),
       false},
      {"an entry an ulp from its mirror", Rule::kCorrelation, 11, 0, 0,
       corr(moving, {1, 1, down, 1}), true},
      {"a constant asset, zero row, status 6", Rule::kCorrelation, 11, 6, 5,
       corr(flat, {1, 0, 0, 1}), false},
      {"a constant asset with status 0", Rule::kCorrelation, 11, 0, 0, corr(flat, {1, 0, 0, 1}),
       true},
      {"a constant asset correlated", Rule::kCorrelation, 11, 6, 5, corr(flat, {1, 0.5, 0.5, 1}),
       true},
      {"one constant asset with status 0", Rule::kCorrelation, 11, 0, 0, one_flat, true},
      {"one constant asset with status 6", Rule::kCorrelation, 11, 6, 5, one_flat, false},
      {"a NaN asset, NaN row, status 0", Rule::kCorrelation, 11, 0, 0,
       corr(nan_asset, {kNaN, kNaN, kNaN, 1}), false},
      {"a NaN asset taken for a flat one", Rule::kCorrelation, 11, 6, 5,
       corr(nan_asset, {1, 0, 0, 1}), true},
      {"an infinite asset, NaN row", Rule::kCorrelation, 11, 0, 0,
       corr(inf_asset, {kNaN, kNaN, kNaN, 1}), false},
      {"a NaN asset beside a flat one, status 6", Rule::kCorrelation, 11, 6, 5,
       corr(nan_beside_flat, {kNaN, 0, 0, 1}), false},
      {"a NaN asset beside a flat one, status 0", Rule::kCorrelation, 11, 0, 0,
       corr(nan_beside_flat, {kNaN, 0, 0, 1}), true},
      {"covariance of a NaN asset, NaN row", Rule::kCorrelation, 12, 0, 0,
       corr(nan_asset, {kNaN, kNaN, kNaN, 4}), false},
      {"covariance of a NaN asset, zeros", Rule::kCorrelation, 12, 0, 0,
       corr(nan_asset, {0, 0, 0, 4}), true},
      {"log return of a 1% move", Rule::kLogReturns, 13, 0, 0,
       log_return(100, 101, std::log1p(0.01)), false},
      {"log return of a 1% move 8 ulps off", Rule::kLogReturns, 13, 0, 0,
       log_return(100, 101, std::log1p(0.01) * (1 + 8 * 0x1p-52)), true},
      {"log return of close prices", Rule::kLogReturns, 13, 0, 0,
       log_return(close0, close1, close_move), false},
      {"log of the rounded quotient of close prices", Rule::kLogReturns, 13, 0, 0,
       log_return(close0, close1, std::log(close1 / close0)), true},
      {"log return of a fall to 1e-10", Rule::kLogReturns, 13, 0, 0,
       log_return(1, 1e-10, std::log(1e-10)), false},
      {"log1p of a fall to 1e-10", Rule::kLogReturns, 13, 0, 0,
       log_return(1, 1e-10, std::log1p(1e-10 - 1)), true},
      {"log return of equal prices", Rule::kLogReturns, 13, 0, 0, log_return(3, 3, 0), false},
      {"log return of equal prices not 0", Rule::kLogReturns, 13, 0, 0, log_return(3, 3, 1e-300),
       true},
      // At s = 1e-20 the absolute 1e-5 let C itself pass, its X_00 = 2s far
      // from 5s; at s = 1e12 a miss of 1e3 is 2e-10 of the constraint's size.
      {"SDLS equality met at 1e-20", Rule::kSdlsAtSize, 15, 0, 0,
       scaled(1e-20, {5e-20, 1e-20, 1e-20, 2e-20}), false},
      {"SDLS ignoring its equality at 1e-20", Rule::kSdlsAtSize, 15, 0, 0,
       scaled(1e-20, {2e-20, 1e-20, 1e-20, 2e-20}), true},
      {"SDLS equality met to 2e-10 of its size at 1e12", Rule::kSdlsAtSize, 15, 0, 0,
       scaled(1e12, {5e12 + 1e3, 1e12, 1e12, 2e12}), false},
      {"SDLS equality 2e-5 of its size off at 1e12", Rule::kSdlsAtSize, 15, 6, 1104,
       scaled(1e12, {5e12 + 1e8, 1e12, 1e12, 2e12}), true},
      {"SDLS refusing an answer that meets it at 1e12", Rule::kSdlsAtSize, 15, 5, -1109,
       scaled(1e12, {5e12 + 1e3, 1e12, 1e12, 2e12}), true},
      {"SDLS refusing an answer off at 1e12", Rule::kSdlsAtSize, 15, 5, -1109,
       scaled(1e12, {5e12 + 1e8, 1e12, 1e12, 2e12}), false},
      {"SDLS giving back a definite target", Rule::kTargetGivenBack, 15, 0, 0,
       target({2, 1, 1, 2}, {2, 1, 1, 2}), false},
      {"SDLS moving a definite target by an ulp", Rule::kTargetGivenBack, 15, 0, 0,
       target({2, 1, 1, 2}, {2, up, up, 2}), true},
      {"SDLS reading only C's upper triangle", Rule::kTargetGivenBack, 15, 0, 0,
       target({2, 1, 7, 2}, {2, 1, 1, 2}), false},
      {"SDLS at a limit for a definite target", Rule::kTargetGivenBack, 15, 6, 1104,
       target({2, 1, 1, 2}, {2, 1, 1, 2}), true},
      {"SDLS moving a target with a bound within 1e-5 of it", Rule::kTargetGivenBack, 15, 0, 0,
       target({2, 1, 1, 2}, {2, up, up, 2}, 2 + 1e-5), false},
      {"SDLS moving a singular target", Rule::kTargetGivenBack, 15, 0, 0,
       target({1, 1, 1, 1}, {1, up, up, 1}), false},
      {"nearest correlation giving back a correlation", Rule::kTargetGivenBack, 16, 0, 0,
       nearest({1, 0.5, 0.5, 1}, {1, 0.5, 0.5, 1}), false},
      {"nearest correlation moving a correlation", Rule::kTargetGivenBack, 16, 0, 0,
       nearest({1, 0.5, 0.5, 1}, {1, 0.5 * up, 0.5 * up, 1}), true},
      {"nearest correlation of a diagonal not 1", Rule::kTargetGivenBack, 16, 0, 0,
       nearest({2, 0.5, 0.5, 1}, {1, 0.5 * up, 0.5 * up, 1}), false},
      {"weights from an infinite mu", Rule::kAllocation, 1, 0, 0, weights({inf, 0.1}, {1, 0}),
       true},
      {"an infinite mu refused, x zero", Rule::kAllocation, 1, 5, ZVA_INFO_NOT_FINITE,
       weights({inf, 0.1}, {0, 0}), false},
      {"an infinite mu refused, x infinite", Rule::kAllocation, 1, 5, ZVA_INFO_NOT_FINITE,
       weights({inf, 0.1}, {inf, 0}), true},
      {"an infinite mu beside a Q refused", Rule::kAllocation, 1, 5, -108,
       weights({inf, 0.1}, {0, 0}), false},
      {"a NaN mu refused, x zero", Rule::kAllocation, 1, 5, ZVA_INFO_NOT_FINITE,
       weights({kNaN, 0.1}, {0, 0}), false},
      {"finite data, weights", Rule::kAllocation, 1, 0, 0, weights({0.2, 0.1}, {1, 0}), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zva_fuzz::Call call;
    assemble(c.call, call);
    const char* found = nullptr;
    switch (c.rule) {
      case Rule::kCorrelation:
        found = zva_fuzz::detail::covariance_of_any_data(c.which, c.status, call);
        break;
      case Rule::kLogReturns:
        found = zva_fuzz::detail::log_returns_to_the_ulp(c.status, call);
        break;
      case Rule::kSdlsAtSize:
        found = zva_fuzz::detail::sdls_constraints(c.status, c.info, call);
        break;
      case Rule::kTargetGivenBack:
        found = zva_fuzz::detail::target_given_back(c.which, c.status, call);
        break;
      case Rule::kAllocation:
        found = zva_fuzz::detail::allocation_refuses_non_finite(c.status, c.info, call);
        break;
    }
    EXPECT_EQ(found != nullptr, c.fault) << (found != nullptr ? found : "no fault");
  }
}

// ---- The units rules (fuzz/units.h).

// A call's pair at scale 1 and at 2^k: the outputs of the smaller scale must
// be 2^-|k| times the larger's bit for bit with the same status and info,
// except where an output leaves the normal range at one scale only.
TEST(FuzzJudgeTest, UnitsPairsTellAFaultFromAKeptPromise) {
  using zva_fuzz::Pair;
  const double kInf = std::numeric_limits<double>::infinity();
  const double tiny = 0x1.8p-1000;  // normal; at 2^-60 a subnormal with both bits kept
  const double odd = 0x1.0000000000001p-1000;  // its last bit is lost at 2^-60
  struct Case {
    const char* name;
    std::int32_t s1, i1;
    std::vector<double> o1;
    std::int32_t s2, i2;
    std::vector<double> o2;
    int k;
    Pair expected;
  };
  const Case kCases[] = {
      {"outputs scaled exactly", 0, 0, {1.5, -0.0, 3e-300}, 0, 0, {0x1.8p10, -0.0, std::ldexp(3e-300, 10)}, 10, Pair::kHeld},
      {"scaled down exactly", 6, 1106, {1.5, 7.0}, 6, 1106, {0x1.8p-20, 0x1.cp-18}, -20, Pair::kHeld},
      {"one ulp off", 0, 0, {1.5, 7.0}, 0, 0, {0x1.8p10, std::nextafter(0x1.cp12, 0.0)}, 10, Pair::kBitsDiffer},
      {"a zero of the other sign", 0, 0, {1.5, 0.0}, 0, 0, {0x1.8p10, -0.0}, 10, Pair::kBitsDiffer},
      {"NaN for NaN", 5, -9998, {kNaN}, 5, -9998, {-kNaN}, 10, Pair::kHeld},
      {"NaN for a number", 5, -9998, {kNaN}, 5, -9998, {1.0}, 10, Pair::kBitsDiffer},
      {"another status", 0, 0, {1.5}, 5, -1109, {0x1.8p10}, 10, Pair::kStatusDiffers},
      {"another info", 5, -100, {1.5}, 5, -120, {0x1.8p10}, 10, Pair::kStatusDiffers},
      {"a subnormal at the smaller scale", 0, 0, {tiny}, 0, 0, {std::ldexp(tiny, -60)}, -60, Pair::kNotJudged},
      {"a subnormal that loses a bit", 0, 0, {odd}, 5, -1108, {0.0}, -60, Pair::kNotJudged},
      {"an overflow at the larger scale", 0, 0, {1e300}, 5, -9998, {kInf}, 100, Pair::kNotJudged},
      {"an infinity where the scale keeps it finite", 0, 0, {1e300}, 5, -9998, {kInf}, 10, Pair::kStatusDiffers},
      {"no memory", 0, 0, {1.5}, 2, 0, {0.0}, 10, Pair::kNotJudged},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zva_fuzz::Call one, two;
    assemble({{}, {}, {}, {{"x", c.o1}}}, one);
    assemble({{}, {}, {}, {{"x", c.o2}}}, two);
    EXPECT_EQ(zva_fuzz::detail::compare_scaled(c.s1, c.i1, one.outputs(), c.s2, c.i2,
                                               two.outputs(), c.k),
              c.expected);
  }
}

// The scale drawn is halved towards 0 until every argument scales exactly.
TEST(FuzzJudgeTest, UnitsScaleIsHalvedUntilEveryArgumentIsExact) {
  struct Case {
    const char* name;
    std::vector<double> w;
    int drawn, fitted;
  };
  const Case kCases[] = {
      {"ordinary weights", {0.5, -3.25, 0.0}, -66, -66},
      {"an overflow at the scale drawn", {1e300, 1.0}, 40, 20},
      {"no power of two keeps 1e308 finite", {1e308}, 10, 0},
      {"a subnormal that keeps its bits", {0x1.8p-1000}, -60, -60},
      {"a subnormal that would lose one", {0x1.0000000000001p-1000}, -60, -15},
      {"infinities and NaN scale to themselves", {kNaN, std::numeric_limits<double>::infinity()}, 63, 63},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zva_fuzz::Call call;
    assemble({{}, {{"tol", 1.0}}, {{"w", c.w}}, {}}, call);
    EXPECT_EQ(zva_fuzz::detail::fit_scale(c.drawn, call, {"w", "tol"}), c.fitted);
  }
}

// The zero-row rule's call: the caller's rows, a budget sum x = 1 after the
// equalities, and the row of size zero among the equalities or after the
// inequalities, each column of A one row (A is n x (meq + mineq)).
TEST(FuzzJudgeTest, UnitsZeroRowIsAddedBesideABudget) {
  using zva_fuzz::detail::ZeroRow;
  // n = 3; one equality (2, 3, 4) = 5 and one inequality (6, 7, 8) <= 9.
  zva_fuzz::Call base;
  assemble({{{"n", 3}, {"meq", 1}, {"mineq", 1}},
            {{"target", 0.1}},
            {{"A", {2, 6, 3, 7, 4, 8}}, {"b", {5, 9}}},
            {{"x", {0, 0, 0}}}},
           base);
  struct Case {
    const char* name;
    ZeroRow kind;
    std::int32_t meq, mineq;
    std::vector<double> A, b;
  };
  const Case kCases[] = {
      {"x_1 = 0", ZeroRow::kEqual, 3, 1, {2, 1, 0, 6, 3, 1, 1, 7, 4, 1, 0, 8}, {5, 1, 0, 9}},
      {"x_1 <= 0", ZeroRow::kAtMost, 2, 2, {2, 1, 6, 0, 3, 1, 7, 1, 4, 1, 8, 0}, {5, 1, 9, 0}},
      {"x_1 >= 0", ZeroRow::kAtLeast, 2, 2, {2, 1, 6, 0, 3, 1, 7, -1, 4, 1, 8, 0}, {5, 1, 9, 0}},
      {"x_2 - 3 x_1 <= 0", ZeroRow::kTwoAssets, 2, 2, {2, 1, 6, 0, 3, 1, 7, -3, 4, 1, 8, 1},
       {5, 1, 9, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zva_fuzz::Call out;
    zva_fuzz::detail::add_zero_row(base, out, 1, c.kind, 3.0);
    EXPECT_EQ(*out.integer_named("meq"), c.meq);
    EXPECT_EQ(*out.integer_named("mineq"), c.mineq);
    EXPECT_EQ(out.input_named("A")->before, c.A);
    EXPECT_EQ(out.input_named("b")->before, c.b);
    EXPECT_EQ(*out.scalar_named("target"), 0.1);
    EXPECT_EQ(out.output_named("x")->count, 3);
  }
}

// The draws that give the repeat of export `which` the scale 2^k (k within
// the family's range; the ex-ante multiplier 1), and for the zero row the
// row (asset j, kind, coefficient byte) and its own k.
zva_fuzz::UnitsDraws units_draws(int which, int k, std::uint8_t j = 0, std::uint8_t kind = 0,
                                 std::uint8_t coefficient = 0) {
  zva_fuzz::UnitsDraws d{};
  const bool allocation = which == 0 || which == 1;
  const int lowest = allocation ? -39 : which == 15 ? -66 : 0;
  d.scale[0] = static_cast<std::uint8_t>(k - lowest);
  d.row[0] = j;
  d.row[1] = kind;
  d.row[2] = coefficient;
  d.row_scale = static_cast<std::uint8_t>(k + 39);
  return d;
}

// Calls that once broke a units rule, each made and held to it directly
// (whether the rule is switched on in the fuzz target or not): the pair at
// scale 1 and 2^k holds (or, where `expected` says, is not judged), and the
// call at scale 1 ends with `status`. A row
// whose fix is not in the library yet names it in `pending` and is skipped
// (run it with ZVA_FUZZ_RUN_PENDING set in the environment).
TEST_F(FuzzRegressionTest, FoundCallsHoldTheirUnits) {
  const double kInf = std::numeric_limits<double>::infinity();
  using zva_fuzz::UnitsRule;
  // A call found by the fuzzer or the census: its bytes, the draws read
  // from their tail, no status expected.
  constexpr std::int32_t kAnyStatus = -1;
  struct Case {
    const char* name;
    UnitsRule rule;
    int which;
    HandCall call;
    zva_fuzz::UnitsDraws draws;
    std::int32_t status;
    const char* pending;
    std::vector<std::uint8_t> bytes = {};
    zva_fuzz::Pair expected = zva_fuzz::Pair::kHeld;
  };
  const Case kCases[] = {
      // A fully invested long-short book, one stock held at 0 by x_2 = 0: the
      // weights came back within 1.5e-16 of the optimum with x_2 = -1.25e-17,
      // which a row of size zero judged at its own size refused (-120).
      {"mean-variance, a stock held at zero beside a budget", UnitsRule::kAllocation, 1,
       {{{"n", 7}, {"meq", 2}, {"mineq", 0}}, {{"target", -kInf}}, {{"Q", {0.058973935037270754, 0.018065570111435475, 0.03485147711293571, 0.04439106324567476, 0.044405854326864835, 0.034048010053751396, 0.030060836033289427, 0.018065570111435475, 0.06106066970276962, 0.021009419638070705, 0.021005779110135, 0.017661436949499686, 0.017008330675033243, 0.012693206841291608, 0.034851477112935715, 0.02100941963807071, 0.18952774676357015, 0.049978311630766145, 0.047314668937103434, 0.038016033757990474, 0.029227352627505837, 0.04439106324567476, 0.021005779110135, 0.04997831163076614, 0.10387312111363431, 0.052402266359977176, 0.04145126430284793, 0.03539353248296934, 0.044405854326864835, 0.017661436949499686, 0.04731466893710343, 0.052402266359977176, 0.19268993145403826, 0.04122024197485113, 0.036465128679466816, 0.03404801005375139, 0.017008330675033243, 0.03801603375799047, 0.04145126430284793, 0.04122024197485113, 0.0989336889500801, 0.02844172860885319, 0.030060836033289424, 0.012693206841291611, 0.02922735262750583, 0.035393532482969337, 0.036465128679466816, 0.028441728608853193, 0.12372300540220865}}, {"mu", {0.06432969191668507, 0.020685337684895513, 0.08123785910239552, 0.06965220903828769, 0.10300017186360756, 0.07889901786728054, 0.024764501300995174}}, {"A", {1.0, 0.0, 1.0, 0.0, 1.0, 1.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0}}, {"b", {1.0, 0.0}}, {"lb", {-0.018393409024454382, -0.014910860554307521, -0.10127250996394477, -0.11183085922571817, -0.010204998226564455, -0.1277905840554251, -0.16286698059396731}}, {"ub", {0.11839340902445439, 0.11491086055430752, 0.20127250996394477, 0.21183085922571818, 0.11020499822656446, 0.2277905840554251, 0.2628669805939673}}}, {{"x", std::vector<double>(7)}}}, units_draws(1, 10), 0,
       nullptr},
      // A dollar-neutral book (sum x = 0, boxes, d = -inf) in units of 1e15:
      // -1004, where the same book in units of 1 solves.
      {"index tracking, a dollar-neutral book in units of 1e15", UnitsRule::kAllocation, 0,
       {{{"n", 3}, {"meq", 1}, {"mineq", 0}}, {{"rb", 0.0}, {"d", -kInf}}, {{"Q", {0.0656157139840397, 0.019884698131500792, 0.02041460476896181, 0.019884698131500792, 0.13494880235464712, 0.026094138518409297, 0.02041460476896181, 0.026094138518409294, 0.04856009828945314}}, {"r", {0.03464200440287507, 0.05577237044932511, 0.024506483121038078}}, {"s", {-137539649355.9661, 775862666131.7798, -72985256534.04688}}, {"A", {1.0, 1.0, 1.0}}, {"b", {0.0}}, {"lb", {-34035763962534.32, -1909066446561.9182, -1021010281644.7794}}, {"ub", {34035763962534.32, 1909066446561.9182, 1021010281644.7794}}}, {{"x", std::vector<double>(3)}}}, units_draws(0, -39), 0, nullptr},
      // One equality's b = 4.4e-16 (rounding left in the data) set the unit
      // near 2^-50, where the cap of 23.26 became 2.6e16: -1004.
      {"index tracking, a unit set by rounding noise", UnitsRule::kAllocation, 0, {{{"n", 5}, {"meq", 4}, {"mineq", 1}}, {{"rb", 0.0}, {"d", -kInf}}, {{"Q", {2.43902, 0.0, 0.0, 0.0, 0.0, 0.0, 2.87805, 0.0, 0.0, 0.0, 0.0, 0.0, 3.09756, 0.0, 0.0, 0.0, 0.0, 0.0, 7.92683, 0.0, 0.0, 0.0, 0.0, 0.0, 9.90244}}, {"r", {0.0, 0.0, 0.0, 0.0, 0.0}}, {"s", {-0.0, -0.0, -0.0, -0.0, 5.36}}, {"A", {-0.0277, -0.199, -0.017, 0.0, 1.0, -0.175, -0.028, -0.455, 0.0, 0.0, -0.271, -0.0255, -0.2656, 0.0, 0.0, 0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0}}, {"b", {0.0, 0.0, 4.440892098500626e-16, 0.0, 23.26}}, {"lb", {-kInf, -kInf, -kInf, -kInf, 0.0}}, {"ub", {kInf, kInf, kInf, kInf, kInf}}}, {{"x", std::vector<double>(5)}}},
       units_draws(0, 20), 0, nullptr},
      // SDLS calls found by the census: a status 0 whose X changed bits at
      // 2^22, and a -1109 that became another status at 2^-60.
      {"SDLS whose X changed bits at another scale", UnitsRule::kSdls, 15, {}, {}, kAnyStatus,
       nullptr, {0x0f, 0x09, 0x02, 0x02, 0xf9, 0x81, 0x19, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x3e, 0x88}},
      {"SDLS whose status changed at another scale", UnitsRule::kSdls, 15, {}, {}, kAnyStatus,
       nullptr, {0x0f, 0x04, 0x03, 0x02, 0x01, 0x90, 0x8c, 0x8c, 0x90, 0x00, 0x01, 0x90, 0x88, 0x88, 0x90, 0x00, 0x01, 0x98, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0xff, 0x0d, 0x3a, 0x8c, 0x30, 0xe2, 0x8e, 0x79, 0x45, 0x3e, 0x88}},
      // C with 1e308 beside 1e-300 and A of 1e-300 beside 2.4e-212: X comes
      // back 1e308 where A is small and 9e277 (rounding at that size) where A
      // is large, <A, X> = 2e66 against b = 6.9, and -1109 is right; only the
      // eigen-decompositions' part of the allowance (16 n eps |A| |X|) had
      // called that met.
      {"SDLS refusing an X whose constraint only the rounding allowance meets", UnitsRule::kSdls,
       15, {}, {}, kAnyStatus, nullptr,
       {0x0f, 0x04, 0x03, 0x02, 0x01, 0x04, 0xab, 0xd4, 0x78, 0x78, 0x5a, 0x6f, 0xde, 0x98, 0x98, 0x00, 0x05, 0x13, 0x13, 0x13, 0x13, 0x13, 0x95, 0xff, 0xff, 0xff, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x91, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x13, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0xac, 0x11, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13}},
      // Mean-variance with the equality 0'x = 1e-8 (every weight held at 0):
      // -100 at scale 1 and at every larger one, -120 at 2^-1 and below.
      {"mean-variance, a zero equality row whose b sits at 1e-8", UnitsRule::kAllocation, 1, {},
       {}, kAnyStatus, "a contradicting equality refused by an absolute 1e-8",
       {0x01, 0x05, 0x03, 0x02, 0x01, 0x90, 0x88, 0x88, 0x88, 0x90, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x26, 0x26, 0x26, 0x26, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x04, 0x04, 0x04, 0x04, 0x04, 0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0x88, 0x00, 0x88}},
      // C = 0 of order 10, sigma = -0, no constraint: no size to scale, only
      // tol moves (X = 1e-30 I at every scale); not judged.
      {"SDLS with no size", UnitsRule::kSdls, 15, {}, {}, kAnyStatus, nullptr, {0x0f, 0xfa, 0x00, 0x96, 0x02, 0x02, 0xeb, 0x03, 0x15, 0x00, 0x0a, 0x00, 0x01, 0x00, 0x01, 0x00, 0x7b, 0x14, 0x7a, 0xae, 0xe1, 0x47, 0x84, 0x3f, 0x00, 0x0f, 0xfa, 0x00, 0x96, 0x02, 0x02, 0xeb, 0x03, 0x15, 0x00, 0x0a, 0x00, 0x01, 0x00, 0x01, 0x00, 0x7b, 0x14, 0x7a, 0xae, 0xe1, 0x47, 0x84, 0x3f, 0x00, 0x8e, 0x48, 0x52, 0x44, 0x88, 0x8e, 0x48, 0x52, 0x44, 0x88},
       zva_fuzz::Pair::kNotJudged},
      // mu and w of six entries up to 1.8e308, whose plain sum overflows at
      // scale 1 and not at 2^-332: the two paths gave other bits.
      {"ex-ante return whose plain sum overflows at one scale", UnitsRule::kExanteReturn, 5,
       {}, {}, kAnyStatus, nullptr,
       {0x05, 0x80, 0x69, 0x88, 0xa3, 0xee, 0x3d, 0xa5, 0xe8, 0x59, 0x45, 0x9d, 0x16, 0x2e, 0x89, 0x12, 0x1c, 0x00, 0x45, 0xe4, 0xd4, 0x9a, 0xe2, 0x0a, 0x98, 0x58, 0xb9, 0x97, 0x7f, 0xe9, 0x9a, 0xb5, 0xc3, 0x20, 0x3c, 0x62, 0xf1, 0xa2, 0x04, 0x48, 0x23, 0x19, 0xc0, 0x7a, 0x67, 0xad, 0x6f, 0xdb, 0xb1, 0x32, 0x32, 0xaa, 0x22, 0xe3, 0x72, 0x29, 0x5d, 0xe5, 0x16, 0x14, 0x16, 0x5f, 0x64, 0x78, 0xa9, 0x26, 0xb9, 0x57, 0x94, 0xb5, 0xd4, 0x3a, 0xf7, 0x54, 0x75, 0x67, 0xeb, 0xdb, 0x04, 0x0a, 0x40, 0x24, 0xc2, 0x75, 0xaf, 0xd1, 0x52, 0x21, 0xcf, 0xbe, 0xf6, 0x99, 0xef, 0x94, 0x5a, 0x8f, 0xfb, 0x7b, 0xef, 0xcb, 0x59, 0x18, 0xc8}},
      // Weights all subnormal (largest 2.1e-308) beside mu of 1.8e308: w was
      // taken into units no lower than 2^-1000 at scale 1 and into [0.5, 1) at
      // 2^76, so the two scales summed other scaled weights by other paths.
      {"ex-ante return of subnormal weights", UnitsRule::kExanteReturn, 5, {}, {}, kAnyStatus,
       nullptr,
       {0xef, 0xef, 0xef, 0xef, 0xef, 0xef, 0xaf, 0xef, 0xef, 0xef, 0xef, 0xff, 0xef, 0xff, 0xef, 0xef, 0xef, 0xef, 0xef, 0xef, 0xef, 0xf4, 0xef, 0xef, 0xef, 0xef, 0xef, 0xef, 0xef, 0xef, 0xef, 0xef, 0xff, 0x30, 0x30, 0x57, 0x30, 0x30, 0x30, 0x30, 0x30, 0xca, 0xc8, 0x31, 0x34, 0x35, 0x31, 0x35, 0x30, 0x33, 0x4c, 0x4c, 0x4c, 0x71, 0x4c, 0x4c, 0x4c, 0x4c, 0x4c, 0xff, 0xff, 0x35, 0x35, 0x35, 0x35, 0x35, 0x35, 0x34, 0x01, 0x00, 0x61, 0x20, 0x00, 0x0d, 0xfb, 0x40, 0xef, 0xb7, 0x2a}},
      // Weights of 1e-300 (2^-997) and Sigma up to 1.8e308: at 2^-15 the
      // weights' units (2^-1012) were held at 2^-1000, and the form differed.
      {"ex-ante volatility of weights near 2^-1000", UnitsRule::kExanteVolatility, 6, {}, {},
       kAnyStatus, nullptr,
       {0x06, 0x05, 0x01, 0xff, 0xa0, 0xc8, 0xeb, 0x85, 0xf3, 0xcc, 0xe1, 0x7f, 0x88, 0x8a, 0x88, 0x90, 0x32, 0x32, 0x32, 0x47, 0xe1, 0x00, 0x00, 0x7a, 0xa4, 0xff, 0x3f, 0x3f, 0xff, 0x7b, 0x14, 0xae, 0x47, 0xe1, 0x88, 0x7a, 0x00}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pending != nullptr && std::getenv("ZVA_FUZZ_RUN_PENDING") == nullptr) {
      std::printf("[  PENDING ] %s: %s\n", c.name, c.pending);
      continue;
    }
    zva_fuzz::Call call;
    std::int32_t status, info = -12345;
    zva_fuzz::UnitsDraws draws = c.draws;
    if (c.bytes.empty()) {
      assemble(c.call, call);
      call.expected_rejection = 0;
      status = zva_fuzz::invoke::call(c.which, call, info);
    } else {
      zva_fuzz::Bytes in(c.bytes.data(), c.bytes.size());
      const zva_fuzz::Outcome o = zva_fuzz::make_call(in, call);
      ASSERT_EQ(o.which, c.which);
      status = o.status;
      info = o.info;
      draws = zva_fuzz::draw_units(o.which, in);
    }
    EXPECT_EQ(zva_fuzz::judge(c.which, status, info, call), nullptr);
    if (c.status != kAnyStatus) {
      EXPECT_EQ(status, c.status) << "info " << info;
    }
    const zva_fuzz::UnitsFinding f =
        zva_fuzz::check_units(c.rule, c.which, status, info, call, draws);
    EXPECT_TRUE(f.pair == c.expected) << (f.fault != nullptr ? f.fault : "not judged");
  }
}

// Calls whose arguments fail several of the header's tests: the decoder
// expects the first, the export returns it, and the judge refuses any other
// status. The codes are the header's, read by hand.
TEST_F(FuzzRegressionTest, RejectionIsTheFirstInTheHeadersOrder) {
  struct Case {
    const char* name;
    Encoder call;
    std::int32_t status;
  };
  const std::vector<double> I2 = {1, 0, 0, 1}, I3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> R(40, 0.5);
  const auto it = [&](int n, int meq, int mineq, bool Q, std::vector<double> lb) {
    Encoder e(0);
    e.dim(n).dim(meq).dim(mineq);
    const std::vector<double> v(static_cast<std::size_t>(n), 0.0);
    if (Q) {
      e.array(n == 3 ? I3 : I2);
    } else {
      e.null();
    }
    return e.array(v)
        .array(v)
        .array({})
        .array({})
        .array(lb)
        .array(std::vector<double>(lb.size(), 1))
        .value(0)
        .value(0);
  };
  const auto sdls = [&](int m, bool A, double tol, double sigma) {
    Encoder e(15);
    e.dim(2).dim(m).dim(0).array(I2);
    if (A) {
      e.array(std::vector<double>(static_cast<std::size_t>(4 * m), 1));
    } else {
      e.null();
    }
    return e.array(std::vector<double>(static_cast<std::size_t>(m), 2))
        .array({})
        .array({})
        .array({})
        .value(tol)
        .value(sigma);
  };
  const Case kCases[] = {
      {"index tracking: mineq = -1 and Q null", it(2, 0, -1, false, {0, 0}), 307},
      {"index tracking: meq = -1 and n = 1", it(1, -1, 0, false, {0}), 306},
      {"index tracking: n = 1 and Q null", it(1, 0, 0, false, {0}), 301},
      {"index tracking: lb(3) > ub(3)", it(3, 0, 0, true, {0, 0, 2}), 310},
      {"index tracking: lb(3) > ub(3) and Q null", it(3, 0, 0, false, {0, 0, 2}), 302},
      {"mean-variance: mineq and meq negative",
       Encoder(1)
           .dim(2)
           .dim(-1)
           .dim(-1)
           .array(I2)
           .array({0, 0})
           .array({})
           .array({})
           .array({0, 0})
           .array({1, 1})
           .value(0),
       305},
      {"modified VaR: T = 3",
       Encoder(3).count(3).dim(1).array({1}).array({0.1, 0.2, 0.3}).array({1}).value(0.95), 301},
      {"modified VaR: c = 1 and w null",
       Encoder(3).count(40).dim(1).null().array(R).array({1}).value(1), 306},
      {"modified VaR: c = NaN and T = 3",
       Encoder(3).count(3).dim(1).array({1}).array({0.1, 0.2, 0.3}).array({1}).value(kNaN), 301},
      {"kernel: m = 0 and n = 1", Encoder(9).count(1).count(0).array({1}).array({}), 302},
      {"kernel: a grid decreasing once",
       Encoder(9).count(3).count(3).array({1, 2, 4}).array({0, 2, 1}), 304},
      {"kernel: equal neighbours", Encoder(9).count(3).count(3).array({1, 2, 4}).array({0, 1, 1}),
       0},
      {"log returns: L = T and a price 0", Encoder(13).count(2).dim(1).dim(2).array({1, 0}), 304},
      {"log returns: a price 0", Encoder(13).count(3).dim(1).dim(1).array({1, 0, 2}), 303},
      {"returns: N = 0 and T = 1", Encoder(14).count(1).dim(0).dim(0).array({}), 304},
      {"SDLS: m = 0 and A null", sdls(0, false, 1e-8, 0), 304},
      {"SDLS: tol = 0 and sigma = -1", sdls(1, true, 0, -1), 311},
      {"SDLS: tol = 0", sdls(1, true, 0, 0), 310},
      {"nearest correlation: s = 1 and tol = 0", Encoder(16).dim(2).array(I2).value(0).value(1),
       304},
      {"nearest correlation: tol = 0 and n = 0", Encoder(16).dim(0).array({}).value(0).value(0),
       303},
      {"simulation: all null", Encoder(17).dim(2).byte(1).count(3).null().null().null(), 306},
      {"simulation: S0 null and N = 0",
       Encoder(17).dim(0).byte(1).count(3).null().array({}).array({}), 304},
      {"simulation: N = 0 and M = -1",
       Encoder(17).dim(0).byte(1).count(-1).array({}).array({}).array({}), 301},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t>& bytes = c.call.bytes();
    zva_fuzz::Call call;
    const zva_fuzz::Outcome o = zva_fuzz::call_export(bytes.data(), bytes.size(), call);
    EXPECT_EQ(call.expected_rejection, c.status);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.fault, nullptr) << o.fault;
    // Any other rejection, or a run, is a fault.
    const std::int32_t other = c.status == 301 ? 302 : 301;
    EXPECT_NE(zva_fuzz::judge(o.which, other, 0, call), nullptr);
    if (c.status != 0) {
      EXPECT_NE(zva_fuzz::judge(o.which, 5, ZVA_INFO_NOT_FINITE, call), nullptr);
    }
  }
}

// A fixed sample of random byte strings, each decoded, made and handed to
// `visit` with its number, outcome and call; stops when `visit` says false.
template <class Visit>
void random_calls(Visit visit) {
  std::mt19937 gen(20261214);
  std::uniform_int_distribution<int> length(1, 200), byte(0, 255);
  for (int k = 0; k < 20000; ++k) {
    std::vector<std::uint8_t> bytes(length(gen));
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(gen));
    zva_fuzz::Call call;
    const zva_fuzz::Outcome o = zva_fuzz::call_export(bytes.data(), bytes.size(), call);
    if (!visit(k, o, call)) return;
  }
}

std::string describe(int k, const zva_fuzz::Outcome& o, const char* fault) {
  return (testing::Message() << "call " << k << " of " << zva_fuzz::kExportNames[o.which]
                             << ": status " << o.status << ", info " << o.info << ": "
                             << (fault != nullptr ? fault : "no fault"))
      .GetString();
}

// Random bytes, judged on every count but the answer.
TEST_F(FuzzRegressionTest, RandomCallsKeepTheCodeContract) {
  std::vector<int> calls(zva_fuzz::kExportCount, 0);
  random_calls([&](int k, const zva_fuzz::Outcome& o, const zva_fuzz::Call& call) {
    const char* fault = zva_fuzz::judge_contract(o.which, o.status, o.info, call);
    EXPECT_EQ(fault, nullptr) << describe(k, o, fault);
    ++calls[o.which];
    return fault == nullptr;
  });
  for (int w = 0; w < zva_fuzz::kExportCount; ++w) EXPECT_GT(calls[w], 0) << w;
}

// The answers of the same sample.
TEST_F(FuzzRegressionTest, RandomCallsKeepTheAnswerPromises) {
  random_calls([&](int k, const zva_fuzz::Outcome& o, const zva_fuzz::Call& call) {
    const char* fault = zva_fuzz::judge_answer(o.which, o.status, o.info, call);
    EXPECT_EQ(fault, nullptr) << describe(k, o, fault);
    return true;
  });
}

// The units rules switched on (fuzz/units.h), on the same sample: the fault
// of a call is its judge's or a units rule's.
TEST_F(FuzzRegressionTest, RandomCallsHoldTheirUnits) {
  if (zva_fuzz::kUnitsRulesOn == 0) GTEST_SKIP() << "no units rule is switched on";
  random_calls([&](int k, const zva_fuzz::Outcome& o, const zva_fuzz::Call& call) {
    if (zva_fuzz::judge(o.which, o.status, o.info, call) == nullptr) {
      EXPECT_EQ(o.fault, nullptr) << describe(k, o, o.fault);
    }
    return true;
  });
}

}  // namespace
