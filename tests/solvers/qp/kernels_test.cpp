// The column sweeps of the shared kernels form each sum from 0 in index order,
// as the reference BLAS's DDOT does along each row, so the solver's results do
// not depend on the sweep. The sweeps are held exactly to a plain loop in index
// order on any BLAS, and to DDOT itself bit for bit when the reference BLAS is
// the one loaded (an optimised DDOT sums in another order).
#include "solvers/qp/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/loaded_blas.h"
#include "toolkit/blas_lapack.h"

namespace zva::qp {
namespace {

using zva::test_support::reference_blas_loaded;

// sum of a[k * inca] * x[k] for k = 0..n-1, from 0 in that order.
double in_order_dot(int n, const double* a, std::int64_t inca, const double* x) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += a[k * inca] * x[k];
  return s;
}

TEST(Kernels, ColumnSweepsEqualRowDdotsBitForBit) {
  const bool pin = reference_blas_loaded();
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Orders around the row block and the groups of lower-triangle columns.
  for (int n : {1, 2, 5, 8, 9, 15, 16, 17, 63, 64, 65, 130}) {
    SCOPED_TRACE(n);
    const int ld = n + 3;
    std::vector<double> A(static_cast<std::size_t>(ld) * n), x(n), y(n), w(n);
    for (auto& v : A) v = u(gen);
    for (auto& v : x) v = u(gen);
    for (bool reversed : {false, true}) {
      row_products(A.data(), ld, n, n, x.data(), reversed, y.data());
      for (int l = 0; l < n; ++l) {
        const double* row = A.data() + l;
        // Reversed, A(l, n+1-c) pairs with x(c): the row walked from its end.
        ASSERT_EQ(y[l], reversed ? in_order_dot(n, row + std::int64_t(n - 1) * ld, -ld, x.data())
                                 : in_order_dot(n, row, ld, x.data()))
            << l;
        if (!pin) continue;
        const double ref = reversed ? zva::blas::ddot(n, row, -ld, x.data(), 1)
                                    : zva::blas::ddot(n, row, ld, x.data(), 1);
        ASSERT_EQ(y[l], ref) << l;
      }
    }
    lower_symmetric_times(A.data(), ld, n, x.data(), w.data());
    for (int i = 1; i <= n; ++i) {
      // Row i of the triangle up to the diagonal, then column i below it, added.
      const double* row = A.data() + (i - 1);
      const double* below = A.data() + i + std::int64_t(i - 1) * ld;
      double ref = in_order_dot(i, row, ld, x.data());
      if (i < n) ref = ref + in_order_dot(n - i, below, 1, x.data() + i);
      ASSERT_EQ(w[i - 1], ref) << i;
      if (pin) {
        ASSERT_EQ(w[i - 1], lower_symmetric_row(A.data(), ld, n, i, x.data())) << i;
      }
    }
  }
}

TEST(Kernels, SideBySideColumnProductsEqualColumnDdotsBitForBit) {
  // Column counts around the group of columns run together; lengths with every
  // remainder of DDOT's unrolling, and empty columns.
  const bool pin = reference_blas_loaded();
  std::mt19937 gen(12);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int rows : {0, 1, 4, 5, 7, 64, 131}) {
    for (int cols : {0, 1, 7, 8, 9, 17, 40}) {
      SCOPED_TRACE(::testing::Message() << rows << " x " << cols);
      const int ld = rows + 2;
      std::vector<double> A(static_cast<std::size_t>(ld) * cols), x(rows), y(cols + 1, 7.0);
      for (auto& v : A) v = u(gen) * std::pow(10.0, 8.0 * u(gen));
      for (auto& v : x) v = u(gen);
      if (rows > 2 && cols > 2) A[1 + 2 * static_cast<std::size_t>(ld)] = -0.0;
      for (bool reversed : {false, true}) {
        column_products(A.data(), ld, rows, cols, x.data(), reversed, y.data());
        for (int c = 0; c < cols; ++c) {
          const int col = reversed ? cols - 1 - c : c;
          const double* a = A.data() + static_cast<std::size_t>(col) * ld;
          const double ref = in_order_dot(rows, a, 1, x.data());
          ASSERT_EQ(std::signbit(y[c]), std::signbit(ref)) << c;
          ASSERT_EQ(y[c], ref) << c;
          if (pin) {
            ASSERT_EQ(y[c], zva::blas::ddot(rows, a, 1, x.data(), 1)) << c;
          }
        }
        EXPECT_EQ(y[cols], 7.0);  // nothing written past the last column
      }
    }
  }
}

TEST(Kernels, TransposedTriangularSolveSumsAsDdotDoes) {
  // R'x = b by forward substitution, each x(i) = (b(i) - R(1..i-1, i)'x(1..i-1)) / R(i, i)
  // with the sum formed by DDOT; into a separate x and in place. The solve takes
  // some sums from DDOT and forms the others itself, so beside another BLAS it
  // is held to a residual instead: |b - R'x| <= (m + 1) eps (|R'||x| + |b|) row
  // by row (forward substitution is backward stable row by row), in long double.
  const bool pin = reference_blas_loaded();
  const double eps = std::numeric_limits<double>::epsilon();
  std::mt19937 gen(13);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int m : {1, 2, 8, 9, 10, 17, 33, 70}) {
    SCOPED_TRACE(m);
    const int ld = m + 1;
    std::vector<double> R(static_cast<std::size_t>(ld) * m), b(m), ref(m), x(m);
    for (auto& v : R) v = u(gen);
    for (int i = 0; i < m; ++i) R[i + static_cast<std::size_t>(i) * ld] = 2.0 + u(gen);
    for (auto& v : b) v = u(gen);
    for (int i = 0; i < m; ++i) {
      const double* col = R.data() + static_cast<std::size_t>(i) * ld;
      const double s = i == 0 ? b[0] : b[i] - zva::blas::ddot(i, col, 1, ref.data(), 1);
      ref[i] = s / col[i];
    }
    triangular_solve(R.data(), ld, m, b.data(), x.data(), 1);
    for (int i = 0; i < m; ++i) {
      const double* col = R.data() + static_cast<std::size_t>(i) * ld;
      long double r = b[i], size = std::fabs(b[i]);
      for (int l = 0; l <= i; ++l) {
        r -= (long double)col[l] * x[l];
        size += std::fabs((long double)col[l] * x[l]);
      }
      ASSERT_LE(std::fabs(r), (m + 1) * eps * size) << i;
      if (pin) {
        ASSERT_EQ(x[i], ref[i]) << i;
      }
    }
    // In place, the same bits as into a separate x.
    triangular_solve(R.data(), ld, m, b.data(), b.data(), 1);
    for (int i = 0; i < m; ++i) ASSERT_EQ(b[i], x[i]) << i;
  }
}

TEST(Kernels, BreakpointGroupsComeNearestFirst) {
  // Distances 3, 1, 1 + 1e-13 (within tol of 1), 2; numbers 10..13.
  std::vector<double> bp{3, 1, 1 + 1e-13, 2};
  std::vector<int> list{10, 11, 12, 13};
  double Wv = 0;
  const int l = select_breakpoint_group(4, 0.0, bp.data(), list.data(), 1e-12, 1e300, Wv);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(Wv, 1 + 1e-13);
  EXPECT_EQ((std::vector<int>{list[0], list[1]}), (std::vector<int>{11, 12}));
  EXPECT_EQ(select_breakpoint_group(4, 3.0, bp.data(), list.data(), 1e-12, 1e300, Wv), 0);
  EXPECT_EQ(Wv, 1e300);
}

}  // namespace
}  // namespace zva::qp
