#include "analytics/modeling/returns.h"

#include <cmath>

#include "toolkit/dense.h"
#include "toolkit/finite.h"

namespace zva::analytics {

namespace {

using toolkit::at;

// Smallest base price each routine accepts.
constexpr double kLogReturnFloor = double(1e-15f);
constexpr double kSimpleReturnFloor = 1e-30;

// Walks the base prices column by column and stops at the first one below the
// floor, or at the first return of finite prices that is not finite; entries
// written before the stop stay written.
template <class Formula>
void lagged_returns(int T, int N, const double* P, int L, double floor, double* out, int& info,
                    Formula formula) {
  if (L >= T) {
    info = kReturnsLagTooLong;
    return;
  }
  const int rows = T - L;
  for (int j = 1; j <= N; ++j) {
    for (int k = 1; k <= rows; ++k) {
      const double x = P[at(T, k, j)];
      if (x < floor) {
        info = kReturnsBasePriceTooSmall;
        return;
      }
      const double later = P[at(T, k + L, j)];
      const double r = formula(later, x);
      // Finite prices whose return passes the largest double.
      if (!std::isfinite(r) && std::isfinite(later) && std::isfinite(x)) {
        info = toolkit::kNotFinite;
        return;
      }
      out[at(rows, k, j)] = r;
    }
  }
  info = 0;
}

}  // namespace

void simple_returns(int T, int N, const double* P, int L, double* out, int& info) {
  lagged_returns(T, N, P, L, kSimpleReturnFloor, out, info,
                 [](double later, double base) { return (later - base) / base; });
}

void log_returns(int T, int N, const double* P, int L, double* out, int& info) {
  lagged_returns(T, N, P, L, kLogReturnFloor, out, info, [](double later, double base) {
    // Prices within a factor of 2 of each other have an exact difference
    // (Sterbenz): log1p of the relative change keeps every digit of a small
    // move, which the rounding of the quotient later / base would lose (a
    // move of 1e-16 is the size of that rounding).
    if (later >= 0.5 * base && later <= 2.0 * base) return std::log1p((later - base) / base);
    // Farther apart the logarithm is at least ln 2 in size, and the quotient's
    // rounding moves it by less than an ulp. A quotient outside the normal
    // range (overflowed, or rounded into the subnormals or to 0) is taken as
    // the difference of the logarithms.
    const double ratio = later / base;
    if (std::isnormal(ratio) || !std::isfinite(later) || !std::isfinite(base)) {
      return std::log(ratio);
    }
    return std::log(later) - std::log(base);
  });
}

}  // namespace zva::analytics
