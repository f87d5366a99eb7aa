// The packed-factor and active-set helpers of the quasi-Newton solver against
// dense references (scaled residuals against long double matrices).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "solvers/quasi_newton/n2qn1_internal.h"
#include "tests/solvers/quasi_newton/qn_test_support.h"

namespace zva::qn::detail {
namespace {

using test::Dense;
using test::in_factor_order;
using test::pack;
using test::scaled_difference;
using test::spd_matrix;
using test::unpack;

constexpr double kResidual = 1e-14;

std::vector<int> identity_positions(int n) {
  std::vector<int> p(n);
  std::iota(p.begin(), p.end(), 1);
  return p;
}

TEST(PermuteByIndex, ToVariableOrderAndBackRestoresTheVector) {
  const int index[5] = {3, 1, 5, 2, 4};
  const double source[5] = {10, 20, 30, 40, 50};
  double variable[5], back[5];
  permute_by_index(-1, 5, source, variable, index);
  EXPECT_EQ(variable[0], 30);  // target_1 = source_index(1) = source_3
  EXPECT_EQ(variable[2], 50);
  permute_by_index(1, 5, variable, back, index);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], source[i]);
}

TEST(RankOneUpdate, OneFreeVariableThatCancelsLeavesAZeroPivotAndRankZero) {
  double qn[1] = {4.0};
  double z[1] = {2.0}, w[1] = {0};
  int rank = 1;
  factor_rank_one_update_free(qn, 1, 1, z, -1.0, w, rank, 0, 0.0);  // 4 - 1 * 2^2 = 0
  EXPECT_EQ(qn[0], 0.0);
  EXPECT_EQ(rank, 0);
}

// The BFGS pair of the main loop on 3 free and 2 held variables gives
// M - (Md)(Md)'/d'Md + yy'/y'd with the rank back at 3; d is 0 on the held ones.
TEST(RankOneUpdate, BfgsPairMatchesTheDenseUpdateOnEveryBlock) {
  const int n = 5, m = 3;
  const Dense M = spd_matrix(n);
  std::vector<double> qn = pack(M, m);
  const long double d[n] = {0.7L, -1.1L, 0.4L, 0, 0};
  const long double y[n] = {1.3L, -0.2L, 0.9L, 0.5L, -0.8L};
  long double u[n] = {}, dmd = 0, yd = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) u[i] += M(i, j) * d[j];
  for (int i = 0; i < n; ++i) dmd += d[i] * u[i], yd += y[i] * d[i];
  ASSERT_GT(yd, 0);

  // The caller's side: g_f = -M_ff d_f, w = L^-1 (-g_f), u = (-g_f, coupling' d_f).
  std::vector<double> z(n), w(n), yv(n);
  for (int i = 0; i < n; ++i) z[i] = static_cast<double>(u[i]), yv[i] = static_cast<double>(y[i]);
  for (int i = 0; i < m; ++i) w[i] = z[i];
  ldl_forward_substitution(qn.data(), m, w.data());
  int rank = -m;
  factor_rank_one_update_free(qn.data(), n, m, z.data(), static_cast<double>(-1 / dmd), w.data(),
                              rank, 1, 0.0);
  EXPECT_EQ(rank, m - 1);
  rank = -rank;
  factor_rank_one_update_free(qn.data(), n, m, yv.data(), static_cast<double>(1 / yd), w.data(),
                              rank, 0, 0.0);
  EXPECT_EQ(rank, m);

  Dense expected(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) expected(i, j) = M(i, j) - u[i] * u[j] / dmd + y[i] * y[j] / yd;
  EXPECT_LT(scaled_difference(unpack(qn.data(), n, m), expected), kResidual);
}

// Dropping a free variable and adding it back keep the represented matrix:
// after each step the storage holds M in the new factor order.
TEST(FactorDropAndAdd, KeepTheMatrixInTheNewOrder) {
  struct Case {
    const char* name;
    int n, m;
    int drop;  // variable to drop (1-based), free at the start
  };
  const Case cases[] = {
      {"first_free", 6, 4, 1}, {"middle_free", 6, 4, 2}, {"last_free", 6, 4, 4},
      {"all_free", 5, 5, 3},   {"single_free", 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dense M = spd_matrix(c.n);
    std::vector<int> position = identity_positions(c.n);
    std::vector<double> qn = pack(M, c.m);
    std::vector<double> work(c.n);
    int m = c.m;
    factor_drop_variable(c.n, c.drop, m, qn.data(), work.data(), position.data());
    EXPECT_EQ(m, c.m - 1);
    EXPECT_EQ(position[c.drop - 1], c.m);
    EXPECT_LT(scaled_difference(unpack(qn.data(), c.n, m), in_factor_order(M, position)),
              kResidual);

    ASSERT_EQ(free_block_add_variable(c.n, c.drop, m, qn.data(), work.data(), position.data(), 0),
              0);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(position[c.drop - 1], c.m);
    EXPECT_LT(scaled_difference(unpack(qn.data(), c.n, m), in_factor_order(M, position)),
              kResidual);
  }
}

// Adding a held variable that is not the first held one renumbers the held
// variables between them; with zero links only the pivot (the Schur
// complement) ties the new variable to the matrix.
TEST(FactorAdd, FromDeepInTheHeldBlockWithAndWithoutLinks) {
  const int n = 6, m = 2, v = 5;
  const Dense M = spd_matrix(n);
  for (int zero_links : {0, 1}) {
    SCOPED_TRACE(zero_links);
    std::vector<int> position = identity_positions(n);
    std::vector<double> qn = pack(M, m);
    std::vector<double> work(n);
    int free = m;
    ASSERT_EQ(
        free_block_add_variable(n, v, free, qn.data(), work.data(), position.data(), zero_links),
        0);
    EXPECT_EQ(free, m + 1);
    EXPECT_EQ(position, (std::vector<int>{1, 2, 4, 5, 3, 6}));
    Dense expected = in_factor_order(M, position);
    if (zero_links) {
      // Schur complement of the free block in the free block plus v.
      const long double det = M(0, 0) * M(1, 1) - M(0, 1) * M(0, 1);
      const long double c0 = (M(1, 1) * M(0, 4) - M(0, 1) * M(1, 4)) / det;
      const long double c1 = (M(0, 0) * M(1, 4) - M(0, 1) * M(0, 4)) / det;
      for (int k = 0; k < n; ++k) expected(2, k) = expected(k, 2) = 0;
      expected(2, 2) = M(4, 4) - c0 * M(0, 4) - c1 * M(1, 4);
    }
    EXPECT_LT(scaled_difference(unpack(qn.data(), n, free), expected), kResidual);
  }
}

// A non-positive pivot leaves the storage and the positions exactly as they were.
TEST(FactorAdd, NonPositivePivotChangesNothing) {
  const int n = 3, m = 1;
  Dense M(n);
  M(0, 0) = 1;
  M(0, 1) = M(1, 0) = 1;  // Schur complement of variable 2: 1 - 1 = 0
  M(1, 1) = 1;
  M(2, 2) = 1;
  std::vector<int> position = identity_positions(n);
  const std::vector<double> qn0 = pack(M, m);
  std::vector<double> qn = qn0, work(n);
  int free = m;
  EXPECT_EQ(free_block_add_variable(n, 2, free, qn.data(), work.data(), position.data(), 0), -1);
  EXPECT_EQ(free, m);
  EXPECT_EQ(qn, qn0);
  EXPECT_EQ(position, identity_positions(n));
}

struct ReleaseCase {
  const char* name;
  int mode;
  std::vector<int> status;
  std::vector<double> g;
  double epsabs;
  int chosen;
};

// The gradient test: the held variable with the largest |g_i| dxmin_i among
// those whose gradient points inwards, when that value exceeds epsabs.
TEST(ChooseBoundToRelease, GradientTest) {
  const ReleaseCase cases[] = {
      {"all_outwards", 1, {-1, 1, 0, -1}, {2, -3, 5, 1}, 0.0, 0},
      {"largest_inwards", 1, {-1, 1, 0, -1}, {-2, 3, 5, -1}, 0.0, 2},
      {"tie_keeps_earlier", 1, {-1, 1, 0, -1}, {-3, 3, 5, -1}, 0.0, 1},
      {"not_above_epsabs", 1, {-1, 1, 0, -1}, {-2, 3, 5, -1}, 0.5, 0},
      {"nan_gradient_skipped", 1, {-1, 1, 0, -1}, {NAN, 0.5, 5, -1}, 0.0, 4},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double dxmin[4] = {0.1, 0.1, 0.1, 0.2};
    const int position[4] = {2, 3, 1, 4};
    const std::vector<double> qn = pack(spd_matrix(4), 1);
    double a[4] = {}, bc[4] = {};
    int chosen = -1;
    double best = 0;
    choose_bound_to_release(1, c.status.data(), position, qn.data(), c.g.data(), a, bc, bc, 4, 1,
                            chosen, -1.0, best, 1.0, c.epsabs, dxmin);
    EXPECT_EQ(chosen, c.chosen);
  }
}

// The second-order test against a dense computation of rho = h^2 / S, with b
// and c sharing one vector (as the main loop lends them): the matrix and the
// direction are left untouched.
TEST(ChooseBoundToRelease, SecondOrderTestAgainstDenseSchurComplements) {
  const int n = 5, m = 3;
  Dense M = spd_matrix(n);
  for (int k = 0; k < m; ++k) M(k, 3) = M(3, k) = 0.01 * (k + 1), M(k, 4) = M(4, k) = -0.02 * k;
  const std::vector<int> position = identity_positions(n);
  const std::vector<double> qn0 = pack(M, m);
  std::vector<double> qn = qn0;
  const int status[n] = {0, 0, 0, -1, 1};
  const double g[n] = {0.3, -0.2, 0.1, -0.9, 0.8};
  const double dxmin[n] = {1, 1, 1, 1, 1};
  const std::vector<double> a0 = {0.5, -0.25, 0.75, 0, 0};
  std::vector<double> a = a0, scratch(n, -1.0);

  // Dense reference: e_k = sum_r M(r, k) a_r, S_k = Schur complement of the free block.
  auto rho = [&](int k) {
    long double e = 0;
    for (int r = 0; r < m; ++r) e += M(r, k) * a0[r];
    const long double h = g[k] + e;
    Dense F(m);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) F(i, j) = M(i, j);
    long double col[m];
    for (int r = 0; r < m; ++r) col[r] = M(r, k);
    // Gaussian elimination on F c = col.
    for (int p = 0; p < m; ++p)
      for (int i = p + 1; i < m; ++i) {
        const long double l = F(i, p) / F(p, p);
        for (int j = p; j < m; ++j) F(i, j) -= l * F(p, j);
        col[i] -= l * col[p];
      }
    long double c[m];
    for (int i = m - 1; i >= 0; --i) {
      long double s = col[i];
      for (int j = i + 1; j < m; ++j) s -= F(i, j) * c[j];
      c[i] = s / F(i, i);
    }
    long double schur = M(k, k);
    for (int r = 0; r < m; ++r) schur -= c[r] * M(r, k);
    return static_cast<double>(h * h / schur);
  };
  const double rho3 = rho(3), rho4 = rho(4);
  const double expected_best = rho3 > rho4 ? rho3 : rho4;
  const int expected_chosen = rho3 >= rho4 ? 4 : 5;

  int chosen = 0;
  double best = 0;
  choose_bound_to_release(0, status, position.data(), qn.data(), g, a.data(), scratch.data(),
                          scratch.data(), n, m, chosen, -1e-6, best, 1.0, 1e-9, dxmin);
  EXPECT_EQ(chosen, expected_chosen);
  EXPECT_NEAR(best, expected_best, 1e-13 * expected_best);
  EXPECT_EQ(qn, qn0);
  EXPECT_EQ(a, a0);

  // A slope steeper than the best gain keeps every bound.
  choose_bound_to_release(0, status, position.data(), qn.data(), g, a.data(), scratch.data(),
                          scratch.data(), n, m, chosen, -2 * expected_best, best, 1.0, 1e-9, dxmin);
  EXPECT_EQ(chosen, 0);
}

// Two held variables with the same gain: the lower index wins.
TEST(ChooseBoundToRelease, EqualGainsChooseTheLowerIndex) {
  const int n = 3, m = 1;
  Dense M(n);
  M(0, 0) = 2;
  M(1, 1) = M(2, 2) = 3;
  const std::vector<double> qn = pack(M, m);
  const int status[n] = {0, -1, 1};
  const int position[n] = {1, 2, 3};
  const double g[n] = {1, -2, 2}, dxmin[n] = {1, 1, 1};
  double a[n] = {-0.5, 0, 0}, scratch[n];
  int chosen = 0;
  double best = 0;
  choose_bound_to_release(0, status, position, qn.data(), g, a, scratch, scratch, n, m, chosen,
                          -0.5, best, 1.0, 0.0, dxmin);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(best, 4.0 / 3.0);
}

}  // namespace
}  // namespace zva::qn::detail
