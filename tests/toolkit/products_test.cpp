// BLAS products and LAPACK inverses: every product against a plain triple
// loop in long double (scaled error below a few units of roundoff), sizes of
// 0 and below that must not reach BLAS or LAPACK (their error handler would
// end the process), and singular or indefinite inverses.
#include "toolkit/products.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "toolkit/finite.h"

namespace {

using namespace zva::toolkit;
using V = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = std::numeric_limits<double>::epsilon();

// Deterministic entries of mixed sign and magnitude.
V filled(int count, double seed) {
  V v(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) v[i] = std::sin(seed + 1.7 * i) * (1.0 + (i % 3));
  return v;
}

// Entry (i, j) (0-based) of an r-by-c column-major matrix, or of its transpose.
double entry(const V& a, int rows, int i, int j, bool transposed) {
  return transposed ? a[j + static_cast<std::size_t>(i) * rows]
                    : a[i + static_cast<std::size_t>(j) * rows];
}

// op(A) op(B) for an m-by-k op(A) and a k-by-n op(B), by a plain loop in long
// double; `bound` gets the sum of |a||b| that scales the roundoff.
V reference_product(int m, int k, int n, const V& a, int lda, bool ta, const V& b, int ldb, bool tb,
                    V* bound) {
  V c(static_cast<std::size_t>(m) * n);
  if (bound != nullptr) bound->assign(c.size(), 0.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) {
      long double s = 0.0L, abs_sum = 0.0L;
      for (int l = 0; l < k; ++l) {
        const long double p =
            static_cast<long double>(entry(a, lda, i, l, ta)) * entry(b, ldb, l, j, tb);
        s += p;
        abs_sum += std::fabs(p);
      }
      c[i + static_cast<std::size_t>(j) * m] = static_cast<double>(s);
      if (bound != nullptr)
        (*bound)[i + static_cast<std::size_t>(j) * m] = static_cast<double>(abs_sum);
    }
  }
  return c;
}

void expect_close(const V& actual, const V& expected, const V& bound, int inner) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const double scale = (inner + 2) * kEps * (bound[i] + std::fabs(expected[i])) + 1e-300;
    EXPECT_LE(std::fabs(actual[i] - expected[i]) / scale, 1.0) << "entry " << i;
  }
}

struct Shape {
  int m, k, n;
};
const Shape kShapes[] = {{1, 1, 1}, {3, 2, 4}, {2, 5, 3}, {4, 4, 4}};

TEST(Products, MatrixMatrixAgainstLoops) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.k << "x" << s.n);
    const int m = s.m, k = s.k, n = s.n;
    V bound;
    V c(static_cast<std::size_t>(m) * n, kNaN);
    {
      const V a = filled(m * k, 0.3), b = filled(k * n, 1.1);
      matrix_multiply_general(m, k, n, a.data(), b.data(), c.data());
      const V ref = reference_product(m, k, n, a, m, false, b, k, false, &bound);
      expect_close(c, ref, bound, k);
    }
    {
      const V a = filled(m * k, 0.5), b = filled(n * k, 2.1);  // B is n-by-k
      times_transpose(m, k, n, a.data(), b.data(), c.data());
      const V ref = reference_product(m, k, n, a, m, false, b, n, true, &bound);
      expect_close(c, ref, bound, k);
    }
    {
      const V a = filled(k * m, 0.7), b = filled(k * n, 3.1);  // A is k-by-m
      transpose_times(k, m, n, a.data(), b.data(), c.data());
      const V ref = reference_product(m, k, n, a, k, true, b, k, false, &bound);
      expect_close(c, ref, bound, k);
    }
    {
      const V a = filled(m * k, 0.9);  // p = m, q = k
      V cc(static_cast<std::size_t>(m) * m, kNaN), t(static_cast<std::size_t>(m) * k, kNaN);
      self_outer(m, k, a.data(), cc.data());
      const V ref = reference_product(m, k, m, a, m, false, a, m, true, &bound);
      expect_close(cc, ref, bound, k);
      // With unit weights the weighted Gram matrix is A A'; with weights d it
      // is (A diag(d)) A'.
      const V d = filled(k, 4.2);
      weighted_gram(m, k, a.data(), d.data(), t.data(), cc.data());
      V ad(a);
      for (int j = 0; j < k; ++j) {
        for (int i = 0; i < m; ++i) ad[i + static_cast<std::size_t>(j) * m] *= d[j];
      }
      const V wref = reference_product(m, k, m, ad, m, false, a, m, true, &bound);
      expect_close(cc, wref, bound, k);
    }
  }
}

TEST(Products, SquareProductsAgainstLoops) {
  for (int n : {1, 3, 5}) {
    SCOPED_TRACE(n);
    const V a = filled(n * n, 0.2), b = filled(n * n, 1.3), d = filled(n, 2.4);
    V t(static_cast<std::size_t>(n) * n, kNaN), c(t), bound;
    congruence(n, a.data(), b.data(), t.data(), c.data());
    // A'B A as (A'B) A, both steps by loops.
    const V atb = reference_product(n, n, n, a, n, true, b, n, false, nullptr);
    V bound1;
    reference_product(n, n, n, a, n, true, b, n, false, &bound1);
    const V ref = reference_product(n, n, n, atb, n, false, a, n, false, &bound);
    expect_close(c, ref, bound, 2 * n);
    // Scratch D holding NaN must not leak into A diag(d).
    V D(static_cast<std::size_t>(n) * n, kNaN);
    times_diagonal(n, d.data(), a.data(), D.data(), c.data());
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const std::size_t at = i + static_cast<std::size_t>(j) * n;
        EXPECT_EQ(c[at], a[at] * d[j]);
      }
    }
  }
  // A the identity: A'B A is B.
  const V id = {1, 0, 0, 1}, b = {1, 2, 3, 4};
  V t(4), c(4);
  congruence(2, id.data(), b.data(), t.data(), c.data());
  EXPECT_EQ(c, b);
}

TEST(Products, MatrixVectorAgainstLoops) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
    const int m = s.m, n = s.n;
    const V a = filled(m * n, 0.4), x = filled(n, 1.9), xt = filled(m, 2.9);
    const V y0 = filled(m, 3.9), y0t = filled(n, 4.9);
    V bound, y(static_cast<std::size_t>(m), kNaN), w(static_cast<std::size_t>(n), kNaN);
    matrix_times_vector(m, n, a.data(), x.data(), y.data());
    const V ref = reference_product(m, n, 1, a, m, false, x, n, false, &bound);
    expect_close(y, ref, bound, n);
    // y0 + A x with y the same array as y0.
    y = y0;
    add_matrix_times_vector(m, n, a.data(), x.data(), y.data(), y.data());
    V ref_add = ref, bound_add = bound;
    for (int i = 0; i < m; ++i) {
      ref_add[i] += y0[i];
      bound_add[i] += std::fabs(y0[i]);
    }
    expect_close(y, ref_add, bound_add, n + 1);
    V yt = y0t;
    add_transpose_times_vector(m, n, a.data(), xt.data(), yt.data(), yt.data());
    V ref_t = reference_product(n, m, 1, a, m, true, xt, m, false, &bound);
    for (int j = 0; j < n; ++j) {
      ref_t[j] += y0t[j];
      bound[j] += std::fabs(y0t[j]);
    }
    expect_close(yt, ref_t, bound, m + 1);
    // A (alpha x) with w the same array as x: x is left scaled.
    V xs = x;
    matrix_times_scaled_vector(m, n, a.data(), xs.data(), 0.5, y.data(), xs.data());
    V half = ref;
    for (double& v : half) v *= 0.5;
    reference_product(m, n, 1, a, m, false, x, n, false, &bound);
    expect_close(y, half, bound, n);
    for (int j = 0; j < n; ++j) EXPECT_EQ(xs[j], 0.5 * x[j]);
    matrix_times_scaled_vector(m, n, a.data(), x.data(), 0.5, y.data(), w.data());
    expect_close(y, half, bound, n);
    // x y' against the loop.
    V c(static_cast<std::size_t>(m) * n, kNaN);
    outer_product(m, n, y0.data(), x.data(), c.data());
    const V outer = reference_product(m, 1, n, y0, m, false, x, 1, false, &bound);
    expect_close(c, outer, bound, 1);
  }
  // y := y0 + alpha... vector updates.
  V y = {1, 2, 3};
  const V x = {1, 1, -1};
  vector_axpy(3, y.data(), x.data(), 2.0);
  EXPECT_EQ(y, (V{3, 4, 1}));
  vector_sum_scaled(3, 0.5, x.data(), y.data(), y.data());  // z = y
  EXPECT_EQ(y, (V{2, 2.5, 0}));
}

// Checks that `out` holds zeros in its first `zeros` entries and NaN after.
void expect_zeros_then_untouched(const V& out, int zeros) {
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    if (i < zeros) {
      EXPECT_EQ(out[i], 0.0) << i;
    } else {
      EXPECT_TRUE(std::isnan(out[i])) << i;
    }
  }
}

TEST(Products, EmptySizesNeverReachBlas) {
  const V a = {1.0, 2.0}, x = {1.0, 2.0};
  // Each row: the two outer sizes of the result, the inner size, and how many
  // zeros the result gets (none when it has no entries).
  const struct {
    const char* name;
    int rows, inner, cols, zeros;
  } kCases[] = {
      {"no rows", 0, 2, 1, 0},
      {"no columns", 1, 2, 0, 0},
      {"two negative sizes", -2, 3, -1, 0},
      {"empty inner dimension", 2, 0, 1, 2},
      {"negative inner dimension", 1, -4, 2, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    V out(4, kNaN), t(4, kNaN);
    matrix_multiply_general(c.rows, c.inner, c.cols, a.data(), a.data(), out.data());
    expect_zeros_then_untouched(out, c.zeros);
    out.assign(4, kNaN);
    times_transpose(c.rows, c.inner, c.cols, a.data(), a.data(), out.data());
    expect_zeros_then_untouched(out, c.zeros);
    out.assign(4, kNaN);
    transpose_times(c.inner, c.rows, c.cols, a.data(), a.data(), out.data());
    expect_zeros_then_untouched(out, c.zeros);
    // Square p-by-p results (p = rows, q = inner) and y := A x (rows rows,
    // inner columns): those with a size below 1 get zeros (an empty inner
    // dimension) or nothing.
    if (c.rows > 0 && c.inner > 0) continue;
    const int square_zeros = c.zeros == 0 ? 0 : c.rows * c.rows;
    out.assign(4, kNaN);
    self_outer(c.rows, c.inner, a.data(), out.data());
    expect_zeros_then_untouched(out, square_zeros);
    out.assign(4, kNaN);
    weighted_gram(c.rows, c.inner, a.data(), x.data(), t.data(), out.data());
    expect_zeros_then_untouched(out, square_zeros);
    const int vector_zeros = c.zeros == 0 ? 0 : c.rows;
    out.assign(4, kNaN);
    matrix_times_vector(c.rows, c.inner, a.data(), x.data(), out.data());
    expect_zeros_then_untouched(out, vector_zeros);
    out.assign(4, kNaN);
    matrix_times_scaled_vector(c.rows, c.inner, a.data(), x.data(), 2.0, out.data(), t.data());
    expect_zeros_then_untouched(out, vector_zeros);
  }
  // Sums with an empty product keep the added vector.
  const V y0 = {5.0, 6.0};
  V y(2, kNaN);
  add_matrix_times_vector(2, 0, a.data(), x.data(), y0.data(), y.data());
  EXPECT_EQ(y, y0);
  y.assign(2, kNaN);
  add_transpose_times_vector(-3, 2, a.data(), x.data(), y0.data(), y.data());
  EXPECT_EQ(y, y0);
  // Results with no entries are left alone.
  V t(2, -1.0);
  y.assign(2, -1.0);
  add_matrix_times_vector(0, 2, a.data(), x.data(), y0.data(), y.data());
  add_transpose_times_vector(2, -1, a.data(), x.data(), y0.data(), y.data());
  vector_axpy(0, y.data(), x.data(), 1.0);
  vector_sum_scaled(-1, 2.0, x.data(), y0.data(), y.data());
  outer_product(0, 2, x.data(), x.data(), y.data());
  outer_product(-2, -2, x.data(), x.data(), y.data());
  congruence(0, a.data(), a.data(), t.data(), y.data());
  times_diagonal(-1, x.data(), a.data(), t.data(), y.data());
  EXPECT_EQ(y, V(2, -1.0));
  EXPECT_EQ(t, V(2, -1.0));
}

// |A B - I| / (n |A| eps) in the largest entries, the product by the loop.
double inverse_residual(int n, const V& a, const V& b) {
  const V product = reference_product(n, n, n, a, n, false, b, n, false, nullptr);
  double residual = 0.0, norm = 0.0;
  for (int i = 0; i < n * n; ++i) {
    residual = std::max(residual, std::fabs(product[i] - (i % (n + 1) == 0 ? 1.0 : 0.0)));
    norm = std::max(norm, std::fabs(a[i]));
  }
  return residual / (n * norm * kEps);
}

TEST(Inverses, GeneralInverse) {
  // Columns (4, 2) and (7, 6): the inverse has columns (0.6, -0.2), (-0.7, 0.4).
  const V a = {4, 2, 7, 6};
  V b(4, kNaN), work(2);
  std::vector<int> ipiv(2);
  int info = 99;
  general_inverse(2, a.data(), ipiv.data(), work.data(), b.data(), info);
  EXPECT_EQ(info, 0);
  const V expected = {0.6, -0.2, -0.7, 0.4};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], expected[i], 4 * kEps);
  EXPECT_EQ(a, (V{4, 2, 7, 6}));
  // Scaled residual |A B - I| / (n |A| eps) on a 5-by-5 matrix.
  const int n = 5;
  V g = filled(n * n, 0.6), inv(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) g[i * (n + 1)] += 4.0;
  V w(n);
  std::vector<int> piv(n);
  general_inverse(n, g.data(), piv.data(), w.data(), inv.data(), info);
  ASSERT_EQ(info, 0);
  EXPECT_LE(inverse_residual(n, g, inv), 10.0);
}

TEST(Inverses, SingularAndEmpty) {
  // Columns (1, 2) and (0, 0): U(2,2) is exactly zero.
  const V singular = {1, 2, 0, 0};
  V b(4, kNaN), work(2), w(4, kNaN);
  std::vector<int> ipiv(2);
  int info = 0;
  general_inverse(2, singular.data(), ipiv.data(), work.data(), b.data(), info);
  EXPECT_EQ(info, 2);
  // diag(1, -1) is not positive definite at step 2: B stays unwritten.
  const V indefinite = {1, 0, 0, -1};
  V spd_out(4, -3.0);
  spd_inverse(2, indefinite.data(), w.data(), spd_out.data(), info);
  EXPECT_EQ(info, 2);
  EXPECT_EQ(spd_out, V(4, -3.0));
  // A NaN or an infinity that LAPACK would read is refused before the call,
  // and B stays unwritten; spd_inverse reads only the lower triangle.
  const V with_nan = {kNaN, 0, 0, 1};
  spd_inverse(2, with_nan.data(), w.data(), spd_out.data(), info);
  EXPECT_EQ(info, kNotFinite);
  EXPECT_EQ(spd_out, V(4, -3.0));
  const V inf_above = {1, 0, std::numeric_limits<double>::infinity(), 1};
  general_inverse(2, inf_above.data(), ipiv.data(), work.data(), spd_out.data(), info);
  EXPECT_EQ(info, kNotFinite);
  EXPECT_EQ(spd_out, V(4, -3.0));
  spd_inverse(2, inf_above.data(), w.data(), spd_out.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(spd_out, (V{1, 0, 0, 1}));
  spd_out.assign(4, -3.0);
  // Sizes below 1 call nothing, write nothing and report success.
  for (int n : {0, -1, INT_MIN}) {
    SCOPED_TRACE(n);
    info = 99;
    general_inverse(n, singular.data(), ipiv.data(), work.data(), spd_out.data(), info);
    EXPECT_EQ(info, 0);
    info = 99;
    spd_inverse(n, singular.data(), w.data(), spd_out.data(), info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(spd_out, V(4, -3.0));
  }
}

TEST(Inverses, SpdInverseFillsBothTriangles) {
  const V a = {2, 0, 0, 4};
  V b(4, kNaN), w(4);
  int info = 99;
  spd_inverse(2, a.data(), w.data(), b.data(), info);
  EXPECT_EQ(info, 0);
  const V expected = {0.5, 0, 0, 0.25};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], expected[i], kEps);
  EXPECT_EQ(b[1], b[2]);
  // A 4-by-4 SPD matrix M'M + 4I: the inverse is symmetric and |A B - I| is
  // a few roundoffs.
  const int n = 4;
  const V m = filled(n * n, 0.8);
  V spd = reference_product(n, n, n, m, n, true, m, n, false, nullptr);
  for (int i = 0; i < n; ++i) spd[i * (n + 1)] += 4.0;
  V inv(static_cast<std::size_t>(n) * n, kNaN), scratch(inv);
  spd_inverse(n, spd.data(), scratch.data(), inv.data(), info);
  ASSERT_EQ(info, 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) EXPECT_EQ(inv[i + j * n], inv[j + i * n]);
  }
  EXPECT_LE(inverse_residual(n, spd, inv), 10.0);
}

}  // namespace
