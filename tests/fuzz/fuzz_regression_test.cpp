// Replays, through the fuzz target's decoder, every input that once made an
// export crash, hang or break its contract, and a fixed sample of random
// inputs, so that the sanitizer build of the suite sees them too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fuzz/fuzz_call.h"
#include "toolkit/platform_random.h"
#include "zva_mirabo.h"

namespace {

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
    std::vector<std::uint8_t> bytes;
    int which;
    std::int32_t status, info;
  };
  const Case kCases[] = {
      // ZVAsimulGeometricBrownianX, N = 3, H = 1, M = 4, S0 = 100, mu = 0,
      // Sigma = 0.04 I with Sigma(1, 1) = NaN: DSYEVR's bisection never ended.
      {"simulation with a NaN variance (hang)",
       {0x11, 0x05, 0x01, 0x06, 0x01, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59,
        0x40, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59, 0x40, 0xf8, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x59, 0x40, 0x01, 0xa8, 0xa8, 0xa8, 0x01, 0x00, 0xa8,
        0xa8, 0xa8, 0xf8, 0x7b, 0x14, 0xae, 0x47, 0xe1, 0x7a, 0xa4, 0x3f, 0xa8, 0xa8,
        0xa8, 0xf8, 0x7b, 0x14, 0xae, 0x47, 0xe1, 0x7a, 0xa4, 0x3f},
       17,
       5,
       ZVA_INFO_NOT_FINITE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const zva_fuzz::Outcome o = zva_fuzz::call_export(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(o.which, c.which);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.info, c.info);
  }
}

TEST_F(FuzzRegressionTest, RandomCallsKeepTheStatusContract) {
  std::mt19937 gen(20261214);
  std::uniform_int_distribution<int> length(1, 200), byte(0, 255);
  std::vector<int> calls(zva_fuzz::kExportCount, 0);
  for (int k = 0; k < 20000; ++k) {
    std::vector<std::uint8_t> bytes(length(gen));
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(gen));
    const zva_fuzz::Outcome o = zva_fuzz::call_export(bytes.data(), bytes.size());
    ASSERT_TRUE(zva_fuzz::valid_outcome(o)) << "call " << k << " of export " << o.which
                                            << ": status " << o.status << ", info " << o.info;
    ++calls[o.which];
  }
  for (int w = 0; w < zva_fuzz::kExportCount; ++w) EXPECT_GT(calls[w], 0) << w;
}

}  // namespace
