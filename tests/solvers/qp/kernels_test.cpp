// The column sweeps of the shared kernels give exactly the sums that DDOT forms
// along each row, so the solver's results do not depend on the sweep.
#include "solvers/qp/kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "toolkit/blas_lapack.h"

namespace zva::qp {
namespace {

TEST(Kernels, ColumnSweepsEqualRowDdotsBitForBit) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {1, 2, 5, 63, 64, 65, 130}) {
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
