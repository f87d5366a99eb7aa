// Replays, through the fuzz target's decoder and judge, every input that once
// made an export crash, hang or break its contract, and a fixed sample of
// random inputs, so that the sanitizer build of the suite sees them too; and
// checks that the judge tells a broken contract from a kept one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "fuzz/fuzz_call.h"
#include "tests/support/deadline.h"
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
    if (std::isnan(v)) return byte(std::signbit(v) ? 1 : 0);
    const double eighths = v * 8;
    if (eighths == std::trunc(eighths) && eighths >= -48 && eighths < 48 && !(v == 0 && std::signbit(v))) {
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

class FuzzRegressionTest : public ::testing::Test {
 protected:
  // The simulation seeds the process-wide generator; leave it as it was found.
  void SetUp() override { zva::toolkit::random_seed_get(saved_); }
  void TearDown() override { zva::toolkit::random_seed_put(saved_); }
  int saved_[2] = {};
};

TEST_F(FuzzRegressionTest, FoundInputsReturnTheirDocumentedCodes) {
  struct Case {
    const char* name;
    Encoder call;
    int which;
    std::int32_t status, info;
  };
  const double g = 2.625;
  const Case kCases[] = {
      // Sigma = 0.04 I with Sigma(1, 1) = NaN: DSYEVR's bisection never ended.
      {"simulation with a NaN variance (hang)",
       Encoder(17).dim(3).byte(1).count(4).array({100, 100, 100}).array({0, 0, 0}).array(
           {kNaN, 0, 0, 0, 0.04, 0, 0, 0, 0.04}),
       17, 5, ZVA_INFO_NOT_FINITE},
      // Found by the fuzzer from the seeds alone, before the guard, in about
      // 3,800 runs: NaNs in the lower rows of Sigma among ordinary values;
      // DSYEVR ran past the 10 s limit.
      {"simulation found by the fuzzer (hang)",
       Encoder(17).dim(7).byte(122).count(18)
           .array({-2.3283064365386963e-12, g, g, g, g, g, g})
           .array({g, g, g, g, g, g, g})
           .array({g, g, g, g, g, g, g, g, g, g, g, g, g, g, g, g, g,
                   g, g, g, g, g, g, g, g, g, g, g, g, g, g, g, g, g,
                   1.9999999999999998, kNaN, kNaN, -9, -0.0, kNaN, -kNaN, 0, -9.875, -5.75,
                   -1.470802868155342e-43, 1e-300, 0.01977874755859375, 0,
                   6.4037615751962864e-108}),
       17, 5, ZVA_INFO_NOT_FINITE},
      // A later evaluation of the dual handed the eigen-solver a matrix on which
      // it looped for ever. Now the diagonal is set aside and the off-diagonal
      // 1e155 makes the dual value overflow at the start: nothing is computed.
      {"nearest correlation of a wide-range target (hang)",
       Encoder(16).dim(3).array({1, 1e-8, 0.9, 1e-8, -1e306, 1e155, 0.9, 1e155, 0}).value(1e-8).value(0),
       16, 5, -1102},
      // Rejected, and the (T - L) x N = 8 zeros went past the 4 doubles of the
      // longest valid output.
      {"simple returns with a negative lag (write past the output)",
       Encoder(14).count(3).dim(2).dim(-1).array({1, 10, 2, 20, 4, 10}), 14, 304, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t>& bytes = c.call.bytes();
    const auto o = zva::test_support::run_with_deadline(
        [&] { return zva_fuzz::call_export(bytes.data(), bytes.size()); });
    ASSERT_TRUE(o.has_value()) << zva::test_support::kNoAnswer;
    EXPECT_EQ(o->which, c.which);
    EXPECT_EQ(o->status, c.status);
    EXPECT_EQ(o->info, c.info);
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
      {"log returns, T = 60, lag 60 rejected", Encoder(13).count(60).dim(3).dim(60).array(prices), 304},
      {"kernel, n = 250, m = 60", Encoder(9).count(250).count(60).array(sample).array(grid), 0},
      {"kernel, grid null", Encoder(9).count(250).count(60).array(sample).null(), 304},
      {"ex-post volatility, n = 1", Encoder(8).count(1).array({2}), 301},
      {"normal value-at-risk at c = 0.95",
       Encoder(4).dim(2).array({0.04, 0.01, 0.01, 0.09}).array({0.1, 0.2}).array({0.5, 0.5}).value(0.95), 0},
      {"normal value-at-risk at c = 1", Encoder(4).dim(2).array({1, 0, 0, 1}).array({0, 0}).array({1, 0}).value(1),
       305},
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
      {0, 5, -5, true},             // ZVAallocIT: an inconsistent call inside the solver
      {0, 6, 1001, true},           // ZVAallocIT: a warning the header does not list
      {1, 5, -6, false},            // ZVAallocMV: singular factors near the overflow threshold
      {0, 5, -7, true},             // no allocation lists -7
      {0, 5, -101, true},           // -101 is mean-variance's and Sharpe's, not index tracking's
      {1, 5, -101, false},          //
      {2, 5, -113, false},          // Sharpe's own
      {1, 5, -113, true},           //
      {0, 6, 10077, false},         //
      {0, 5, ZVA_INFO_NOT_FINITE, false},
      {3, 5, ZVA_INFO_NOT_FINITE, false},  // modified VaR: no finite figure
      {3, 5, -103, true},           // modified VaR lists -102, -104 and -9998 only
      {7, 5, ZVA_INFO_NOT_FINITE, true},  // the ex-post return of finite data is finite
      {3, 5, -104, false},          //
      {11, 6, 5, false},            // correlation: an asset without variance
      {12, 6, 5, true},             // covariance has no warning
      {15, 5, -1110, false},        // SDLS: an inequality off
      {16, 5, -1110, true},         // SDLScorr has no inequalities
      {16, 5, -2001, false},        //
      {16, 6, 1105, false},         //
      {17, 6, 3, false},            // simulation: any factorisation warning
      {17, 5, -7, false},           // simulation: any LAPACK failure
      {14, 305, 0, true},           // returns list 301..304
      {0, 305, 0, true},            // position 5 of ZVAallocIT is a scalar
      {0, 311, 0, false},           //
      {0, 311, -1, true},           // a rejection leaves info at 0
      {5, 0, 1, true},              // success with an info
      {13, 5, 0, true},             // failure without a negative info
      {13, 6, -103, true},          // warning without a positive info
      {12, 2, 0, false},            // out of memory
      {12, 2, -1, true},            //
      {12, 7, 0, true},             // no such status
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << zva_fuzz::kExportNames[c.which] << " status " << c.status
                                    << " info " << c.info);
    const zva_fuzz::Call call;
    const char* fault = zva_fuzz::judge(c.which, c.status, c.info, call);
    EXPECT_EQ(fault != nullptr, c.fault) << (fault != nullptr ? fault : "");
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
      {"nearest correlation NaN from a NaN target", 16, {{1, kNaN, kNaN, 1}}, {1, kNaN, kNaN, 1}, true},
      {"weights inf from an infinite bound", 1, {{1, 0, 0, 1}, {inf, 0}}, {inf, 0}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zva_fuzz::Call call;
    call.integer(c.which == 6 ? 2 : static_cast<std::int32_t>(c.inputs[0].size()));
    for (const std::vector<double>& in : c.inputs) {
      const std::vector<std::uint8_t> bytes = Encoder(0).array(in).bytes();
      zva_fuzz::Bytes b(bytes.data() + 1, bytes.size() - 1);
      call.input(b, "in", static_cast<std::int64_t>(in.size()));
    }
    double* out = call.output("out", static_cast<std::int64_t>(c.out.size()));
    std::copy(c.out.begin(), c.out.end(), out);
    call.seal();
    const char* fault = zva_fuzz::judge(c.which, 0, 0, call);
    EXPECT_EQ(fault != nullptr, c.fault) << (fault != nullptr ? fault : "");
    // The same call with its first input changed.
    const_cast<double*>(call.inputs()[0].data.get())[0] += 1;
    EXPECT_NE(zva_fuzz::judge(c.which, 5, -1, call), nullptr);
  }
}

// Random bytes, judged on every count.
TEST_F(FuzzRegressionTest, RandomCallsKeepTheCodeContract) {
  std::mt19937 gen(20261214);
  std::uniform_int_distribution<int> length(1, 200), byte(0, 255);
  std::vector<int> calls(zva_fuzz::kExportCount, 0);
  for (int k = 0; k < 20000; ++k) {
    std::vector<std::uint8_t> bytes(length(gen));
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(gen));
    const zva_fuzz::Outcome o = zva_fuzz::call_export(bytes.data(), bytes.size());
    ASSERT_EQ(o.fault, nullptr) << "call " << k << " of export " << o.which << ": status "
                                << o.status << ", info " << o.info << ": " << o.fault;
    ++calls[o.which];
  }
  for (int w = 0; w < zva_fuzz::kExportCount; ++w) EXPECT_GT(calls[w], 0) << w;
}

}  // namespace
