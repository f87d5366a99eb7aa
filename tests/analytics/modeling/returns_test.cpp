// Simple and logarithmic returns: values, floors, early stops, through the
// model and through the row-major exports.
#include "analytics/modeling/returns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "zva_mirabo.h"

namespace {

using zva::analytics::log_returns;
using zva::analytics::log_returns_of_rows;
using zva::analytics::simple_returns;
using zva::analytics::simple_returns_of_rows;

// Prices by row (1, 10), (2, 20), (4, 10), row-major.
const std::vector<double> kPrices = {1, 10, 2, 20, 4, 10};

TEST(ReturnsExport, ThreeByTwoWorkedExample) {
  const int32_t T = 3, N = 2, L = 1;
  std::vector<double> out(4, 9.0);
  int32_t info = 9;
  ASSERT_EQ(ZVAmodelingReturns(&T, &N, kPrices.data(), &L, out.data(), &info), 0);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(out, (std::vector<double>{1, 1, 1, -0.5}));

  ASSERT_EQ(ZVAmodelingLogReturns(&T, &N, kPrices.data(), &L, out.data(), &info), 0);
  const double ln2 = std::log(2.0);
  EXPECT_EQ(out[0], ln2);
  EXPECT_EQ(out[1], ln2);
  EXPECT_EQ(out[2], ln2);
  EXPECT_EQ(out[3], std::log(0.5));
}

TEST(ReturnsExport, LagTMinusOneGivesOneRow) {
  const int32_t T = 3, N = 2, L = 2;
  std::vector<double> out(3, 9.0);
  int32_t info = 9;
  ASSERT_EQ(ZVAmodelingReturns(&T, &N, kPrices.data(), &L, out.data(), &info), 0);
  EXPECT_EQ(out[0], 3.0);  // (4 - 1) / 1
  EXPECT_EQ(out[1], 0.0);  // (10 - 10) / 10
  EXPECT_EQ(out[2], 9.0);  // past the 1 x 2 output
}

// Column-major 3 x 2 price matrices for the model routines.
struct FloorCase {
  const char* name;
  bool log;
  double base;  // P(1, 2)
  int expected_info;
};

const FloorCase kFloorCases[] = {
    {"log_1em15_below_single_precision_floor", true, 1e-15, -103},
    {"log_floor_itself_accepted", true, double(1e-15f), 0},
    {"simple_1em15_accepted", false, 1e-15, 0},
    {"simple_1em30_accepted", false, 1e-30, 0},
    {"simple_1em31_below_floor", false, 1e-31, -103},
    {"log_1em31_below_floor", true, 1e-31, -103},
};

class Floors : public testing::TestWithParam<FloorCase> {};

TEST_P(Floors, BasePriceBelowFloorStopsAfterEarlierColumns) {
  const FloorCase& c = GetParam();
  // Column 1: 1, 2, 4; column 2: base, 1, 1.
  const double P[6] = {1, 2, 4, c.base, 1, 1};
  double out[4] = {-7, -7, -7, -7};
  int info = 42;
  (c.log ? log_returns : simple_returns)(3, 2, P, 1, out, info);
  EXPECT_EQ(info, c.expected_info);
  // Column 1 is complete either way.
  EXPECT_EQ(out[0], c.log ? std::log(2.0) : 1.0);
  EXPECT_EQ(out[1], c.log ? std::log(2.0) : 1.0);
  if (c.expected_info != 0) {
    EXPECT_EQ(out[2], -7.0);
    EXPECT_EQ(out[3], -7.0);
  } else {
    EXPECT_EQ(out[2], c.log ? std::log(1.0 / c.base) : (1.0 - c.base) / c.base);
    EXPECT_EQ(out[3], 0.0);  // P(3, 2) = P(2, 2) in both forms
  }
}

void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(ReturnFloors, Floors, testing::ValuesIn(kFloorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReturnsModel, StopsMidColumnKeepingEarlierRows) {
  // Column 1: 1, 1e-40, 3, 3 (row 2 is a base price below both floors).
  const double P[8] = {1, 1e-40, 3, 3, 1, 1, 1, 1};
  double out[4] = {-7, -7, -7, -7};
  int info = 0;
  simple_returns(4, 2, P, 2, out, info);
  EXPECT_EQ(info, -103);
  EXPECT_EQ(out[0], 2.0);
  EXPECT_EQ(out[1], -7.0);
  EXPECT_EQ(out[2], -7.0);
}

TEST(ReturnsModel, LastRowsAreNeverComparedWithTheFloor) {
  const double P[3] = {1.0, 1.0, 1e-300};
  double out[2] = {0, 0};
  int info = 5;
  log_returns(3, 1, P, 1, out, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(out[1], std::log(1e-300));
}

TEST(ReturnsModel, LagNotBelowTWritesNothing) {
  const double P[2] = {1.0, 2.0};
  double out[1] = {-7};
  for (auto* routine : {simple_returns, log_returns}) {
    int info = 0;
    routine(2, 1, P, 2, out, info);
    EXPECT_EQ(info, -2);
    EXPECT_EQ(out[0], -7.0);
  }
}

// ln(later / base) in long double: the difference of two doubles within a
// factor of 2 is exact there, and log1pl keeps it; farther apart the long
// double quotient is 2^11 times finer than a double's.
long double reference_log_return(double base, double later) {
  return std::log1pl((static_cast<long double>(later) - base) / base);
}

// |got - ref| in ulps of the double nearest ref.
double ulps_off(double got, long double ref) {
  const double r = static_cast<double>(ref);
  if (r == 0.0) return got == 0.0 ? 0.0 : INFINITY;
  const double ulp = std::nextafter(std::fabs(r), INFINITY) - std::fabs(r);
  return static_cast<double>(std::fabs(got - ref) / ulp);
}

// Log returns keep the digits of small moves: the rounded quotient of two
// close prices carries an error of the size of the move itself (the first
// row's 1e-16 came out twice as large).
TEST(LogReturns, ClosePricesKeepTheirDigits) {
  struct Case {
    const char* name;
    double base, later;
  };
  const Case kCases[] = {
      {"one part in 1e16 at 5.6e14", 559261053232626.1, 559261053232626.2},
      {"one ulp above 1", 1.0, 1.0 + 0x1p-52},
      {"one ulp below 1", 1.0, 1.0 - 0x1p-53},
      {"a move of 1e-9", 101.37, 101.37 * (1.0 + 1e-9)},
      {"a daily move", 42.17, 42.72},
      {"a fall", 42.17, 41.05},
      {"halved", 10.0, 5.0},
      {"doubled", 3.0, 6.0},
      {"near the floor", 1.1e-15, 1.2e-15},
      {"near the largest double", 1.5e308, 1.5000001e308},
      {"a fall of 60%", 100.0, 40.0},
      {"tripled", 7.0, 21.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const double P[2] = {c.base, c.later};
    double out = 0.0;
    int info = 99;
    log_returns(2, 1, P, 1, &out, info);
    EXPECT_EQ(info, 0);
    EXPECT_LE(ulps_off(out, reference_log_return(c.base, c.later)), 1.0);
  }
}

// Prices whose quotient leaves the normal range (it overflows, or rounds into
// the subnormals or to 0) still have a finite log return, the difference of
// the logarithms; the reference takes them in long double, where every such
// quotient is normal.
TEST(LogReturns, QuotientsOutsideTheNormalRange) {
  struct Case {
    const char* name;
    double base, later;
  };
  const Case kCases[] = {
      {"overflows", 2e-15, 1e300},
      {"overflows at the largest double", 1e-10, 1.7e308},
      {"subnormal", 1e10, 1e-300},
      {"rounds to 0", 1e300, 1e-300},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const double P[2] = {c.base, c.later};
    double out = 0.0;
    int info = 99;
    log_returns(2, 1, P, 1, &out, info);
    EXPECT_EQ(info, 0);
    const long double ref = std::log(static_cast<long double>(c.later)) -
                            std::log(static_cast<long double>(c.base));
    EXPECT_LE(ulps_off(out, ref), 2.0);
  }
}

// Random prices from 1e-7 to 1e7: ordinary daily moves and moves of a few
// ulps to 1e-9, within 2 ulps of the reference (the quotient's rounding gave
// a median of 15 ulps on the first and billions on the second).
TEST(LogReturns, RandomMovesWithinTwoUlps) {
  std::mt19937_64 gen(31);
  std::normal_distribution<double> draw(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int kPairs = 4000;
  std::vector<double> P(2 * kPairs);  // column j: the pair j, column-major
  for (int j = 0; j < kPairs; ++j) {
    const double base = std::exp(5.0 * draw(gen));
    const double move = j % 2 == 0
                            ? std::expm1(0.02 * draw(gen))
                            : std::pow(10.0, -9.0 - 7.0 * unit(gen)) * (draw(gen) < 0 ? -1 : 1);
    P[2 * j] = base;
    P[2 * j + 1] = base * (1.0 + move);
  }
  std::vector<double> out(kPairs);
  int info = 99;
  log_returns(2, kPairs, P.data(), 1, out.data(), info);
  ASSERT_EQ(info, 0);
  for (int j = 0; j < kPairs; ++j) {
    ASSERT_LE(ulps_off(out[j], reference_log_return(P[2 * j], P[2 * j + 1])), 2.0)
        << "pair " << j << ": " << P[2 * j] << " -> " << P[2 * j + 1];
  }
}

TEST(ReturnsExport, ZeroPriceRejectedWithOutputZeroed) {
  const double P[6] = {1, 1, 0, 1, 1, 1};
  const int32_t T = 3, N = 2, L = 1;
  std::vector<double> out(5, 9.0);
  int32_t info = 9;
  EXPECT_EQ(ZVAmodelingLogReturns(&T, &N, P, &L, out.data(), &info), 303);
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0, 9}));
  EXPECT_EQ(info, 0);
}

TEST(ReturnsExport, FailureKeepsWrittenEntriesInRowMajor) {
  // 3 x 2 prices, row-major; P(1,2) = 1e-31 stops after column 1.
  const double P[6] = {1, 1e-31, 2, 1, 4, 1};
  const int32_t T = 3, N = 2, L = 1;
  std::vector<double> out(4, 9.0);
  int32_t info = 0;
  EXPECT_EQ(ZVAmodelingReturns(&T, &N, P, &L, out.data(), &info), ZVA_STATUS_MODEL_FAILURE);
  EXPECT_EQ(info, -103);
  EXPECT_EQ(out, (std::vector<double>{1, 0, 1, 0}));
}

// The exports run the models on the caller's rows and write rows: the same
// returns as the models on the column-major copy, bit for bit, and the same
// entries written before a stop (a base price below the floor, or a simple
// return of finite prices past the largest double).
TEST(ReturnsModel, RowsGiveExactlyTheColumnMajorResults) {
  struct Case {
    const char* name;
    int T, N, L;
    int stop_row, stop_column;  // where a stopping price goes; -1: none
    double stop_price;
  };
  const Case kCases[] = {
      {"one series", 300, 1, 1, -1, 0, 0.0},
      {"three series, lag 2", 9, 3, 2, -1, 0, 0.0},
      {"a base price below both floors in column 2", 7, 4, 1, 3, 2, 1e-31},
      {"a simple return past the largest double in column 3", 7, 4, 1, 5, 3, 1e300},
  };
  using Model = void (*)(int, int, const double*, int, double*, int&);
  struct Pair {
    Model columns, rows;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 gen(c.T * 100 + c.N);
    std::normal_distribution<double> draw(0.0, 0.02);
    std::vector<double> rows(c.T * c.N), columns(c.T * c.N);
    for (int j = 0; j < c.N; ++j) {
      double price = 100.0;
      for (int t = 0; t < c.T; ++t) {
        price *= std::exp(draw(gen));
        if (t == c.stop_row && j == c.stop_column) price = c.stop_price;
        if (t == c.stop_row - 1 && j == c.stop_column && c.stop_price > 1.0) price = 1e-20;
        rows[t * c.N + j] = columns[t + j * c.T] = price;
      }
    }
    const int R = c.T - c.L;
    for (const Pair& p :
         {Pair{simple_returns, simple_returns_of_rows}, Pair{log_returns, log_returns_of_rows}}) {
      std::vector<double> by_columns(R * c.N, 9.0), by_rows(R * c.N, 9.0);
      int info_columns = 99, info_rows = 99;
      p.columns(c.T, c.N, columns.data(), c.L, by_columns.data(), info_columns);
      p.rows(c.T, c.N, rows.data(), c.L, by_rows.data(), info_rows);
      EXPECT_EQ(info_rows, info_columns);
      for (int k = 0; k < R; ++k) {
        for (int j = 0; j < c.N; ++j) ASSERT_EQ(by_rows[k * c.N + j], by_columns[k + j * R]);
      }
    }
  }
}

}  // namespace
