#include "analytics/modeling/returns.h"

#include <cmath>
#include <cstdint>

#include "toolkit/finite.h"

namespace zva::analytics {

namespace {

// Smallest base price each routine accepts.
constexpr double kLogReturnFloor = double(1e-15f);
constexpr double kSimpleReturnFloor = 1e-30;

// A T x N matrix in either layout: entry (k, j) (from 0) at
// x[k * row_step + j * column_step].
struct Layout {
  std::int64_t row_step, column_step;
  std::int64_t at(std::int64_t k, std::int64_t j) const { return k * row_step + j * column_step; }
};

Layout column_major(int rows) { return {1, rows}; }
Layout row_major(int N) { return {N, 1}; }

// Rows taken at a time by the walk: a block whose returns all take the
// formula's common form is done in one tight loop.
constexpr std::int64_t kBlockRows = 256;

// Walks the base prices column by column and stops at the first one below the
// floor, or at the first return of finite prices that is not finite; entries
// written before the stop stay written. P and out are read and written in the
// layouts given (the walk is the same in both). A block of rows whose every
// base price passes the floor and whose every pair takes the formula's common
// form (which never stops the walk) is done without the checks.
template <class Formula>
void lagged_returns(int T, int N, const double* P, Layout p, int L, double floor, double* out,
                    Layout o, int& info, Formula formula) {
  if (L >= T) {
    info = kReturnsLagTooLong;
    return;
  }
  const std::int64_t rows = T - L;
  for (int j = 0; j < N; ++j) {
    const double* const base = P + p.at(0, j);
    const double* const later = P + p.at(L, j);
    double* const r = out + o.at(0, j);
    for (std::int64_t k0 = 0; k0 < rows; k0 += kBlockRows) {
      const std::int64_t k1 = k0 + kBlockRows < rows ? k0 + kBlockRows : rows;
      if constexpr (Formula::kHasCommonForm) {
        // The common form's arguments first (a loop without calls), then the
        // one call per entry.
        double argument[kBlockRows];
        bool common = true;
        for (std::int64_t k = k0; k < k1; ++k) {
          const double x = base[k * p.row_step], y = later[k * p.row_step];
          common = common & (x >= floor) & Formula::common(y, x);
          argument[k - k0] = Formula::common_argument(y, x);
        }
        if (common) {
          for (std::int64_t k = k0; k < k1; ++k) {
            r[k * o.row_step] = Formula::common_value(argument[k - k0]);
          }
          continue;
        }
      }
      for (std::int64_t k = k0; k < k1; ++k) {
        const double x = base[k * p.row_step];
        if (x < floor) {
          info = kReturnsBasePriceTooSmall;
          return;
        }
        const double y = later[k * p.row_step];
        const double value = formula(y, x);
        // Finite prices whose return passes the largest double.
        if (!std::isfinite(value) && std::isfinite(y) && std::isfinite(x)) {
          info = toolkit::kNotFinite;
          return;
        }
        r[k * o.row_step] = value;
      }
    }
  }
  info = 0;
}

struct SimpleReturn {
  static constexpr bool kHasCommonForm = false;
  double operator()(double later, double base) const { return (later - base) / base; }
};

struct LogReturn {
  static constexpr bool kHasCommonForm = true;
  // Prices within a factor of 2 of each other have an exact difference
  // (Sterbenz): log1p of the relative change keeps every digit of a small
  // move, which the rounding of the quotient later / base would lose (a move
  // of 1e-16 is the size of that rounding). Its figure is finite for finite
  // prices, and NaN for infinite ones.
  static bool common(double later, double base) {
    return (later >= 0.5 * base) & (later <= 2.0 * base);
  }
  static double common_argument(double later, double base) { return (later - base) / base; }
  static double common_value(double argument) { return std::log1p(argument); }
  double operator()(double later, double base) const {
    if (common(later, base)) return common_value(common_argument(later, base));
    // Farther apart the logarithm is at least ln 2 in size, and the
    // quotient's rounding moves it by less than an ulp. A quotient outside the
    // normal range (overflowed, or rounded into the subnormals or to 0) is
    // taken as the difference of the logarithms.
    const double ratio = later / base;
    if (std::isnormal(ratio) || !std::isfinite(later) || !std::isfinite(base)) {
      return std::log(ratio);
    }
    return std::log(later) - std::log(base);
  }
};

}  // namespace

void simple_returns(int T, int N, const double* P, int L, double* out, int& info) {
  const Layout layout = column_major(T), result = column_major(T - L);
  lagged_returns(T, N, P, layout, L, kSimpleReturnFloor, out, result, info, SimpleReturn{});
}

void log_returns(int T, int N, const double* P, int L, double* out, int& info) {
  const Layout layout = column_major(T), result = column_major(T - L);
  lagged_returns(T, N, P, layout, L, kLogReturnFloor, out, result, info, LogReturn{});
}

void simple_returns_of_rows(int T, int N, const double* P_rows, int L, double* out, int& info) {
  lagged_returns(T, N, P_rows, row_major(N), L, kSimpleReturnFloor, out, row_major(N), info,
                 SimpleReturn{});
}

void log_returns_of_rows(int T, int N, const double* P_rows, int L, double* out, int& info) {
  lagged_returns(T, N, P_rows, row_major(N), L, kLogReturnFloor, out, row_major(N), info,
                 LogReturn{});
}

}  // namespace zva::analytics
