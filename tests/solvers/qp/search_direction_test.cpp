#include "solvers/qp/search_direction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/solvers/qp/factor_state.h"

namespace zva::qp {
namespace {

using testing::from_position_order;
using testing::Mat;
using testing::SolverState;
using testing::uniform;

constexpr double kTol = 1.8189894035458565e-12;  // eps^0.75

TEST(TriangularSolveGuarded, ChecksAndSolvesBothTriangles) {
  // R = [2 1 -1; 0 4 2; 0 0 5], leading dimension 4 (row 4 unused).
  Mat r(3, 3, 4);
  r(1, 1) = 2, r(1, 2) = 1, r(1, 3) = -1, r(2, 2) = 4, r(2, 3) = 2, r(3, 3) = 5;
  struct Case {
    const char* name;
    int m, ldR, job;
    int info;
    std::vector<double> x;  // expected solution (hand computed)
  };
  const std::vector<double> b{2, 6, 5};
  const Case cases[] = {
      // R'x = b: 2x1 = 2; x1 + 4x2 = 6; -x1 + 2x2 + 5x3 = 5.
      {"transpose", 3, 4, 1, 0, {1, 1.25, 0.7}},
      // Rx = b: 5x3 = 5; 4x2 + 2 = 6; 2x1 + 1 - 1 = 2.
      {"upper", 3, 4, 2, 0, {1, 1, 1}},
      {"m = 0", 0, 4, 1, -5, {}},
      {"ldR = 0", 3, 0, 1, -5, {}},
      {"m > ldR", 5, 4, 1, -5, {}},
      {"job 3", 3, 4, 3, -5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x{7, 7, 7};
    int info = 99;
    triangular_solve_guarded(r.data(), c.ldR, c.m, b.data(), x.data(), c.job, info);
    EXPECT_EQ(info, c.info);
    if (c.info != 0) {
      EXPECT_EQ(x, (std::vector<double>{7, 7, 7}));
      continue;
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], c.x[i], 1e-15);
    std::vector<double> inplace = b;  // x may be b
    triangular_solve_guarded(r.data(), c.ldR, c.m, inplace.data(), inplace.data(), c.job, info);
    EXPECT_EQ(inplace, x);
  }
}

TEST(TriangularSolveGuarded, OnlyTheFirstDiagonalUsedIsTested) {
  Mat r(2, 2);
  r(1, 1) = 1e-17, r(1, 2) = 1, r(2, 2) = 1;
  const std::vector<double> b{1, 1};
  std::vector<double> x{7, 7};
  int info = 99;
  triangular_solve_guarded(r.data(), 2, 2, b.data(), x.data(), 1, info);
  EXPECT_EQ(info, -6);
  EXPECT_EQ(x, (std::vector<double>{7, 7}));
  triangular_solve_guarded(r.data(), 2, 2, b.data(), x.data(), 2, info);  // tests R(2, 2) only
  EXPECT_EQ(info, 0);
  EXPECT_DOUBLE_EQ(x[1], 1.0);
}

TEST(SmallKernels, MaxAbsSwapAndBilinearEntry) {
  const std::vector<double> x{1, -3, 3, 2};
  EXPECT_EQ(vector_max_abs(0, x.data(), 1), 0.0);
  EXPECT_EQ(vector_max_abs(-2, x.data(), 1), 0.0);
  EXPECT_EQ(vector_max_abs(4, x.data(), 1), 3.0);

  Mat a(2, 3);
  std::iota(a.a.begin(), a.a.end(), 1.0);
  std::vector<int> idx{10, 20, 30};
  const Mat a0 = a;
  swap_columns_and_indices(a.data(), 2, idx.data(), 2, 2, 2);
  EXPECT_EQ(a.a, a0.a);
  swap_columns_and_indices(a.data(), 2, idx.data(), 1, 1, 3);  // row 1 only
  EXPECT_EQ(a(1, 1), 5.0);
  EXPECT_EQ(a(1, 3), 1.0);
  EXPECT_EQ(a(2, 1), 2.0);
  EXPECT_EQ(idx, (std::vector<int>{30, 20, 10}));

  // Only the lower triangle of H is read: poison the upper one.
  std::mt19937 gen(1);
  const int n = 5;
  Mat h = testing::random_spd(gen, n, 0.5, 6), q(n, n, 7);
  for (auto& v : q.a) v = uniform(gen);
  long double expected = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) expected += (long double)q(i, 2) * h(i, j) * q(j, 4);
  for (int j = 2; j <= n; ++j)
    for (int i = 1; i < j; ++i) h(i, j) = 1e300;
  EXPECT_NEAR(hessian_bilinear_entry(h.data(), 6, q.data(), 7, n, 2, 4), (double)expected, 1e-13);
  EXPECT_EQ(hessian_bilinear_entry(h.data(), 6, q.data(), 7, 0, 2, 4), 0.0);
}

// Direction computed by the routine, with the buffers the solver hands it.
struct Direction {
  std::vector<double> v, d;
  int mode, flag;
  double step;
};

Direction direction(SolverState& s, const std::vector<double>& g, const std::vector<double>& a,
                    double w, int code, int mode, int prev, double step_in = -7.0) {
  Direction out{std::vector<double>(2 * s.n + 2, 0.0), std::vector<double>(s.n + 1, 0.0), mode,
                prev, step_in};
  compute_search_direction(s.Z(), s.q.ld, s.F(), s.hr.ld, g.data(), a.data(), out.v.data(),
                           out.d.data(), s.perm.data(), w, s.k(), s.n, code, out.mode, out.flag,
                           out.step, 6);
  return out;
}

double dot(const std::vector<double>& x, const std::vector<double>& y, int n) {
  long double s = 0;
  for (int i = 0; i < n; ++i) s += (long double)x[i] * y[i];
  return static_cast<double>(s);
}

double curvature(const SolverState& s, const std::vector<double>& d) {
  long double t = 0;
  for (int i = 1; i <= s.n; ++i)
    for (int j = 1; j <= s.n; ++j) t += (long double)d[i - 1] * s.h(i, j) * d[j - 1];
  return static_cast<double>(t);
}

// Largest |a'd| over the active constraints: d must stay in their null space.
double leaves_active_set(const SolverState& s, const std::vector<double>& d) {
  double worst = 0;
  for (const auto& a : s.active) worst = std::max(worst, std::fabs(dot(a, d, s.n)));
  return worst;
}

// A positive definite problem on a random face, with F in a random pivot order.
SolverState definite_face(std::mt19937& gen, int n, int nact) {
  SolverState s = testing::random_face(gen, testing::random_spectrum(gen, n, false), nact, n, n);
  std::vector<int> order(s.k());
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), gen);
  s.set_factor_in_order(order);
  return s;
}

// Code 0, modes 0 and 10: d is the Newton step on the face, -Z (Z'HZ)^-1 Z'g / w,
// whatever the pivot order; checked by its defining equations Z'(w H d + g) = 0.
TEST(ComputeSearchDirection, DefiniteFaceGivesTheNewtonStep) {
  std::mt19937 gen(77);
  for (int trial = 0; trial < 30; ++trial) {
    const int n = 2 + trial % 6;
    SolverState s = definite_face(gen, n, static_cast<int>(gen() % n));
    const double w = trial % 2 ? 1.0 : 2.5;
    std::vector<double> g(n), a(n, 0.0);
    for (auto& x : g) x = uniform(gen);
    for (const int mode : {0, 10}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " mode " + std::to_string(mode));
      Direction r;
      if (mode == 0) {
        r = direction(s, g, a, w, 0, 0, 0);
      } else {
        Direction pre{std::vector<double>(2 * n + 2, 0.0), std::vector<double>(n + 1, 0.0), 10, 0,
                      0.0};
        for (int p = 1; p <= s.k(); ++p)
          pre.v[p - 1] = dot(std::vector<double>(s.q.col(s.nact + s.k() + 1 - p),
                                                 s.q.col(s.nact + s.k() + 1 - p) + n),
                             g, n);
        compute_search_direction(s.Z(), s.q.ld, s.F(), s.hr.ld, g.data(), a.data(), pre.v.data(),
                                 pre.d.data(), s.perm.data(), w, s.k(), n, 0, pre.mode, pre.flag,
                                 pre.step, 6);
        EXPECT_EQ(pre.mode, 0);
        r = pre;
      }
      EXPECT_EQ(r.flag, 1);
      EXPECT_EQ(r.step, 1.0);
      EXPECT_LT(leaves_active_set(s, r.d), 1e-12);
      // Z'(w H d + g) = 0.
      std::vector<double> hd(n, 0.0);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) hd[i - 1] += w * s.h(i, j) * r.d[j - 1];
      for (int t = s.nact + 1; t <= n; ++t) {
        std::vector<double> z(s.q.col(t), s.q.col(t) + n);
        EXPECT_NEAR(dot(z, hd, n) + dot(z, g, n), 0.0, 1e-11);
      }
    }
  }
}

// Code 0, mode 1 (a constraint was just released, its direction z_1 is the last
// pivot position): the natural step along d minimises the objective on the line.
TEST(ComputeSearchDirection, ReleasedDirectionGivesTheLineMinimum) {
  std::mt19937 gen(78);
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 3 + trial % 4;
    SolverState s = definite_face(gen, n, 1 + static_cast<int>(gen() % (n - 1)));
    std::vector<int> order(s.k());
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end() - 1, gen);  // perm(k) = k: z_1 last
    s.set_factor_in_order(order);
    const double w = trial % 2 ? 1.0 : 3.0;
    // Gradient along z_1 plus a part in the range of the active vectors.
    std::vector<double> g(n, 0.0), a(n, 0.0);
    const double alpha = uniform(gen, 0.5, 2.0) * (trial % 3 ? 1 : -1);
    for (int i = 1; i <= n; ++i) g[i - 1] = alpha * s.q(i, s.nact + 1) + 0.7 * s.q(i, 1);
    const Direction r = direction(s, g, a, w, 0, 1, 0);
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_EQ(r.flag, 1);
    const double gd = dot(g, r.d, n);
    EXPECT_LT(gd, 0.0);
    EXPECT_NEAR(r.step, -gd / (w * curvature(s, r.d)), 1e-12 * std::max(1.0, r.step));
    EXPECT_LT(leaves_active_set(s, r.d), 1e-12);
  }
}

// Codes -1, k and the sign rule, on a face with Z = (e2, e3) (the upper bound of
// x_1 active; its exact factor Q(:, 1) = -e1, R(1, 1) = -1).
struct SignCase {
  const char* name;
  int code, mode, prev;
  std::vector<double> g, a;
  std::vector<double> d;  // expected direction
  int flag;
};

const SignCase kSignCases[] = {
    // Code -1: d = Z column of pivot position 1, i.e. Q(:, 3) = e3 with perm (1, 2).
    {"negative first pivot, descent keeps d", -1, 0, 0, {0, 0, -1}, {}, {0, 0, 1}, 0},
    {"negative first pivot, ascent negates d", -1, 0, 0, {0, 0, 2}, {}, {0, 0, -1}, 0},
    {"negative first pivot, orthogonal gradient keeps d", -1, 0, 0, {5, 1, 0}, {}, {0, 0, 1}, 0},
    {"released upper bound of x_3 with d(3) > 0 negates", -1, 0, 3, {0, 0, -1}, {}, {0, 0, -1}, 0},
    {"released lower bound of x_3 with d(3) > 0 keeps", -1, 0, -3, {0, 0, 1}, {}, {0, 0, 1}, 0},
    {"released bound of x_2 with d(2) = 0 keeps", -1, 0, 2, {0, 0, 1}, {}, {0, 0, 1}, 0},
    {"released general constraint: d'a > 0 negates",
     -1,
     0,
     7,
     {0, 0, -1},
     {0, 0, 1},
     {0, 0, -1},
     0},
    // Code k = 2 (every position null): d = -Z Z'g, or g1 z_1 in mode 1.
    {"all null, mode 0", 2, 0, 0, {9, 1, -2}, {}, {0, -1, 2}, 0},
    {"all null, mode 0, tiny gradient", 2, 0, 0, {9, 1e-13, 0}, {}, {0, 0, 0}, 1},
    {"all null, mode 1", 2, 1, 0, {9, 1, -2}, {}, {0, -1, 0}, 0},
    {"all null, mode 1, tiny component", 2, 1, 0, {9, 1e-13, 5}, {}, {0, 0, 0}, 1},
};

class SignTable : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignTable, DirectionAndOrientation) {
  const auto& c = GetParam();
  SolverState s(Mat(3, 3), 3, 3);
  s.q(1, 1) = -1.0;
  s.hr(1, 2) = -1.0;
  s.nact = 1;
  s.perm = {1, 2, 0, 0};
  std::vector<double> a = c.a.empty() ? std::vector<double>(3, 0.0) : c.a;
  const Direction r = direction(s, c.g, a, 1.0, c.code, c.mode, c.prev, 4.5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.d[i], c.d[i]) << i;
  EXPECT_EQ(r.flag, c.flag);
  EXPECT_EQ(r.mode, c.mode);
  if (c.code < 0) {
    EXPECT_EQ(r.step, 4.5);
  }  // left as the caller had it
}

void PrintTo(const SignCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(HandCases, SignTable, ::testing::ValuesIn(kSignCases),
                         testing::CaseName());

// Negative codes from the factorisation: d has the curvature the code promises
// (the stored pivot value for -j, negative for a block) and stays on the face.
TEST(ComputeSearchDirection, NegativeCodesGiveNegativeCurvature) {
  std::mt19937 gen(4321);
  int seen = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 3 + trial % 5;
    const auto lambda = testing::random_spectrum(gen, n, true);
    SolverState s = testing::random_face(gen, lambda, static_cast<int>(gen() % (n - 1)), n, n);
    s.factorise(1);
    if (s.code <= -10 * n) s.code += 10 * n;
    if (s.code >= 0) continue;
    ++seen;
    std::vector<double> g(n), a(n, 0.0);
    for (auto& x : g) x = uniform(gen);
    const Direction r = direction(s, g, a, 1.0, s.code, 0, 0);
    SCOPED_TRACE("trial " + std::to_string(trial) + " code " + std::to_string(s.code));
    EXPECT_EQ(r.flag, 0);
    EXPECT_LT(leaves_active_set(s, r.d), 1e-12);
    EXPECT_LE(dot(r.d, g, n), 0.0);
    const int k = s.k();
    if (s.code >= -k) {
      const int j = -s.code;
      EXPECT_NEAR(curvature(s, r.d) * 1.0, s.f(j, j) * 1.0, 1e-9 * std::max(1.0, dot(r.d, r.d, n)));
      EXPECT_LT(s.f(j, j), 0.0);
    } else {
      EXPECT_LT(curvature(s, r.d), 0.0);
    }
  }
  EXPECT_GT(seen, 20);
}

// Null block (B = U'U of rank 2, two null positions): a gradient with a
// component along the null directions gives a descent direction of zero
// curvature; one without gives the Newton step on the factorised positions.
TEST(ComputeSearchDirection, NullBlockDirections) {
  SolverState s(from_position_order({{4, 2, 0, 2}, {2, 10, 3, 1}, {0, 3, 1, 0}, {2, 1, 0, 1}}), 4,
                4);
  s.factorise(1);
  ASSERT_EQ(s.code, 2);
  // The null space of B in Z coordinates: positions 3 and 4 after eliminating 1, 2.
  {
    const std::vector<double> g{1, -2, 0.5, 3}, a(4, 0.0);
    const Direction r = direction(s, g, a, 1.0, 2, 0, 0);
    EXPECT_EQ(r.flag, 0);
    EXPECT_NEAR(curvature(s, r.d), 0.0, 1e-12);
    EXPECT_LT(dot(r.d, g, 4), -kTol);
  }
  {
    // g = H u for some u: no component along the null space of H.
    const std::vector<double> u{0.3, -1, 2, 0.5};
    std::vector<double> g(4, 0.0), a(4, 0.0);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) g[i - 1] += s.h(i, j) * u[j - 1];
    const Direction r = direction(s, g, a, 1.0, 2, 0, 0);
    EXPECT_EQ(r.flag, 1);
    // Newton step: H d = -g.
    for (int i = 1; i <= 4; ++i) {
      double hd = 0;
      for (int j = 1; j <= 4; ++j) hd += s.h(i, j) * r.d[j - 1];
      EXPECT_NEAR(hd, -g[i - 1], 1e-12);
    }
  }
}

// Codes above k, left by ANFM06 when a released constraint couples to null
// positions (old Z = (e2, e3) with e3 null; the released direction -e1): the
// direction has negative curvature. With H(1, 1) = 4 the new pivot is positive
// (code 7, above 2k); with H(1, 1) = 0 it is null (code 5, between k and 2k).
TEST(ComputeSearchDirection, ReleasedCouplingCodesGiveNegativeCurvature) {
  struct Case {
    const char* name;
    double h11;
    int code;
    double curvature;  // hand computed
  };
  // Code 7: u = (0, -1/2, -1) on (e2, -e1, e3): 4/4 - 2 * 2 * 1/2 * 1 + 0 = -1.
  // Code 5: u = (0, 2, 1) on (e2, e3, -e1): 0 + 2 * 2 * (-2)... = -8 (delta - 2 c^2).
  const Case cases[] = {{"positive released pivot", 4.0, 7, -1.0},
                        {"null released pivot", 0.0, 5, -8.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mat h(3, 3);
    h(1, 1) = c.h11, h(1, 3) = h(3, 1) = 2.0, h(2, 2) = 1.0;
    SolverState s(h, 3, 3);
    s.q(1, 1) = -1.0;
    s.hr(1, 2) = -1.0;
    s.nact = 1;
    s.active = {{1, 0, 0}};
    s.factorise(1);
    ASSERT_EQ(s.code, 1);
    s.drop(1);
    ASSERT_EQ(s.code, c.code);
    for (const double g1 : {1.0, -1.0}) {
      // Mode 1 with the gradient along the released direction: g1 = -z_1'g.
      const std::vector<double> g{g1, 0, 0}, a(3, 0.0);
      const Direction r = direction(s, g, a, 1.0, s.code, 1, 0);
      EXPECT_NEAR(curvature(s, r.d), c.curvature, 1e-14);
      EXPECT_EQ(r.flag, 0);
    }
  }
}

}  // namespace
}  // namespace zva::qp
