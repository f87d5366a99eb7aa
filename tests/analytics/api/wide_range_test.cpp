// Matrices whose entries span most of the double range, through the three
// exports that hand them to the symmetric eigen-solver: each call must come
// back (it runs in a child process with a deadline, so that a hang fails in
// seconds) with its documented code and finite outputs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "analytics/sdls/sdls.h"
#include "solvers/quasi_newton/n2qn1.h"
#include "tests/support/deadline.h"
#include "tests/support/wide_range_matrices.h"
#include "zva_mirabo.h"

namespace {

using Matrix3 = std::array<double, 9>;  // row-major

using zva::test_support::kLoopingMatrices;
constexpr const Matrix3& kWide1 = kLoopingMatrices[0].A;
constexpr const Matrix3& kWide2 = kLoopingMatrices[1].A;
constexpr const Matrix3& kWide3 = kLoopingMatrices[2].A;
// A target of the nearest correlation whose dual meets such a matrix.
constexpr Matrix3 kCorrTarget = {1, 1e-8, 0.9, 1e-8, -1e306, 1e155, 0.9, 1e155, 0};

enum class Export { kSdlsCorr, kSdls, kSimulation };

struct Outcome {
  std::int32_t status, info;
  std::array<double, 12> out;  // X (3 x 3) or the path (4 x 3)
};

constexpr std::array<double, 3> kS0 = {100.0, 50.0, 20.0};

Outcome call(Export which, const Matrix3& M) {
  Outcome o{-1, -1, {}};
  const std::int32_t n = 3;
  const double tol = 1e-8, floor = 0.0;
  switch (which) {
    case Export::kSdlsCorr:
      o.status = ZVAmodelingSDLScorr(&n, M.data(), &tol, &floor, o.out.data(), &o.info);
      break;
    case Export::kSdls: {
      const std::int32_t none = 0;
      const double unused = 0.0;
      o.status = ZVAmodelingSDLS(&n, M.data(), &none, &unused, &unused, &none, &unused, &unused,
                                 &unused, &tol, &floor, o.out.data(), &o.info);
      break;
    }
    case Export::kSimulation: {
      const std::int32_t horizon = 1, points = 4;
      const std::array<double, 3> mu = {0.0, 0.0, 0.0};
      o.status = ZVAsimulGeometricBrownianX(&n, &horizon, &points, kS0.data(), mu.data(), M.data(),
                                            o.out.data(), &o.info);
      break;
    }
  }
  return o;
}

struct Case {
  const char* name;
  Export which;
  Matrix3 M;
  std::int32_t status, info;
};

const Case kCases[] = {
    // The diagonal of the target is set aside; the off-diagonal 1e155 makes
    // the dual value overflow at the start, so the solver computes nothing.
    {"corr_target_with_1e306", Export::kSdlsCorr, kCorrTarget, ZVA_STATUS_MODEL_FAILURE,
     zva::qn::kN2qn1InconsistentCall},
    {"sdls_projection_wide1", Export::kSdls, kWide1, 0, 0},
    {"sdls_projection_wide2", Export::kSdls, kWide2, 0, 0},
    {"sdls_projection_wide3", Export::kSdls, kWide3, 0, 0},
    {"simulation_wide1", Export::kSimulation, kWide1, 0, 0},
    {"simulation_wide2", Export::kSimulation, kWide2, 0, 0},
    {"simulation_wide3", Export::kSimulation, kWide3, 0, 0},
};

class WideRangeTest : public testing::TestWithParam<Case> {};

TEST_P(WideRangeTest, ReturnsWithItsCodeAndFiniteOutputs) {
  const Case& c = GetParam();
  const auto o = zva::test_support::run_with_deadline([&] { return call(c.which, c.M); });
  ASSERT_TRUE(o.has_value()) << zva::test_support::kNoAnswer;
  EXPECT_EQ(o->status, c.status);
  EXPECT_EQ(o->info, c.info);
  const int count = c.which == Export::kSimulation ? 12 : 9;
  for (int k = 0; k < count; ++k) EXPECT_TRUE(std::isfinite(o->out[k])) << k;
  if (c.which == Export::kSimulation) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(o->out[j], kS0[j]);
  } else {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < i; ++j) EXPECT_EQ(o->out[3 * i + j], o->out[3 * j + i]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ThreeExports, WideRangeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(WideRangeProjection, RaisesTheFirstMatrixToTheFloorInItsUnits) {
  // The first matrix is solved in the units 2^1016 of its largest entry,
  // -1e306. Its one positive eigenvalue, near 1 (the block [[1, 0.9],
  // [0.9, -20000]] with the Schur complement of -1e306), lies 1e-306 below
  // that, far beneath the projection's floor of 1e-30 (single precision) in
  // those units and within the eigen-solver's backward error of 1e306 eps:
  // every eigenvalue of X is the floor, 2^1016 x 1e-30 = 7.0e275.
  const auto o = zva::test_support::run_with_deadline([] { return call(Export::kSdls, kWide1); });
  ASSERT_TRUE(o.has_value()) << zva::test_support::kNoAnswer;
  const double floor = std::ldexp(static_cast<double>(1e-30f), 1016);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(o->out[3 * i + j], i == j ? floor : 0.0, 1e-12 * floor) << i << ", " << j;
    }
  }
}

}  // namespace
