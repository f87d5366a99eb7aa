// The column sweeps of the shared kernels give exactly the sums that DDOT forms
// along each row, so the solver's results do not depend on the sweep.
#include "solvers/qp/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "toolkit/blas_lapack.h"

namespace zva::qp {
namespace {

TEST(Kernels, ColumnSweepsEqualRowDdotsBitForBit) {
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
        const double ref = reversed ? zva::blas::ddot(n, row, -ld, x.data(), 1)
                                    : zva::blas::ddot(n, row, ld, x.data(), 1);
        ASSERT_EQ(y[l], ref) << l;
      }
    }
    lower_symmetric_times(A.data(), ld, n, x.data(), w.data());
    for (int i = 1; i <= n; ++i)
      ASSERT_EQ(w[i - 1], lower_symmetric_row(A.data(), ld, n, i, x.data()));
  }
}

TEST(Kernels, SideBySideColumnProductsEqualColumnDdotsBitForBit) {
  // Column counts around the group of columns run together; lengths with every
  // remainder of DDOT's unrolling, and empty columns.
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
          const double ref =
              zva::blas::ddot(rows, A.data() + static_cast<std::size_t>(col) * ld, 1, x.data(), 1);
          ASSERT_EQ(std::signbit(y[c]), std::signbit(ref)) << c;
          ASSERT_EQ(y[c], ref) << c;
        }
        EXPECT_EQ(y[cols], 7.0);  // nothing written past the last column
      }
    }
  }
}

TEST(Kernels, TransposedTriangularSolveSumsAsDdotDoes) {
  // R'x = b by forward substitution, each x(i) = (b(i) - R(1..i-1, i)'x(1..i-1)) / R(i, i)
  // with the sum formed by DDOT; into a separate x and in place.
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
    for (int i = 0; i < m; ++i) ASSERT_EQ(x[i], ref[i]) << i;
    triangular_solve(R.data(), ld, m, b.data(), b.data(), 1);
    for (int i = 0; i < m; ++i) ASSERT_EQ(b[i], ref[i]) << i;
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
