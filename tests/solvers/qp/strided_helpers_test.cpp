#include "solvers/qp/strided_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zva::qp {
namespace {

TEST(StridedUpdates, AddAndSubtractWithIncrements) {
  struct Case {
    const char* name;
    bool add;
    int n, incx, incy;
    std::vector<double> y;  // expected y after y (+/-)= x, starting from y0
  };
  const std::vector<double> x{1, 2, 3, 4, 5, 6};
  const std::vector<double> y0{10, 20, 30, 40, 50, 60};
  const Case cases[] = {
      {"add, unit strides", true, 3, 1, 1, {11, 22, 33, 40, 50, 60}},
      {"add, n = 0", true, 0, 1, 1, y0},
      {"add, n < 0", true, -2, 1, 1, y0},
      // y(1) gets x(3), y(2) gets x(2), y(3) gets x(1).
      {"add, incx = -1", true, 3, -1, 1, {13, 22, 31, 40, 50, 60}},
      {"add, incy = 2", true, 3, 1, 2, {11, 20, 32, 40, 53, 60}},
      {"add, both negative", true, 2, -2, -1, {11, 23, 30, 40, 50, 60}},
      {"subtract, unit strides", false, 3, 1, 1, {9, 18, 27, 40, 50, 60}},
      {"subtract, n = 0", false, 0, 1, 1, y0},
      {"subtract, strides 2 and 3", false, 2, 2, 3, {9, 20, 30, 37, 50, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> y = y0;
    if (c.add) {
      vector_add_in_place(c.n, x.data(), c.incx, y.data(), c.incy);
    } else {
      vector_subtract_in_place(c.n, x.data(), c.incx, y.data(), c.incy);
    }
    EXPECT_EQ(y, c.y);
  }
}

TEST(MatrixProduct, GeneralAndEmptyInnerDimension) {
  // A = [1 2; 3 4; 5 6] (lda 4), B = [1 0 2; -1 1 0] (ldb 2): C = A B, ldc 3.
  const std::vector<double> A{1, 3, 5, 0, 2, 4, 6, 0}, B{1, -1, 0, 1, 2, 0};
  std::vector<double> C(9, 7.0);
  matrix_product(A.data(), 4, B.data(), 2, C.data(), 3, 3, 2, 3);
  EXPECT_EQ(C, (std::vector<double>{-1, -1, -1, 2, 4, 6, 2, 6, 10}));
  // k = 0: C becomes zero.
  matrix_product(A.data(), 4, B.data(), 1, C.data(), 3, 3, 0, 3);
  EXPECT_EQ(C, std::vector<double>(9, 0.0));
  // An empty active set comes as k = 0 with ldb = 0, which BLAS would reject by
  // ending the process; the product is still zero. Empty m or n writes nothing.
  C.assign(9, 7.0);
  matrix_product(A.data(), 4, B.data(), 0, C.data(), 3, 3, 0, 3);
  EXPECT_EQ(C, std::vector<double>(9, 0.0));
  C.assign(9, 7.0);
  matrix_product(A.data(), 4, B.data(), 2, C.data(), 3, 0, 2, 3);
  matrix_product(A.data(), 4, B.data(), 2, C.data(), 3, 3, 2, 0);
  EXPECT_EQ(C, std::vector<double>(9, 7.0));
}

TEST(MachineConstant, ByCode) {
  EXPECT_EQ(machine_constant(1), std::ldexp(1.0, -1022));
  EXPECT_EQ(machine_constant(2), 1.7976931348623157e308);
  EXPECT_EQ(machine_constant(3), std::ldexp(1.0, -53));
  EXPECT_EQ(machine_constant(4), std::ldexp(1.0, -52));
  EXPECT_DOUBLE_EQ(machine_constant(5), 0.3010299956639812);
  EXPECT_EQ(machine_constant(0), 0.0);
  EXPECT_EQ(machine_constant(6), 0.0);
}

}  // namespace
}  // namespace zva::qp
