#include "analytics/modeling/returns.h"

#include <cmath>

#include "toolkit/dense.h"

namespace zva::analytics {

namespace {

using toolkit::at;

// Smallest base price each routine accepts.
constexpr double kLogReturnFloor = double(1e-15f);
constexpr double kSimpleReturnFloor = 1e-30;

// Walks the base prices column by column and stops at the first one below the
// floor; entries written before the stop stay written.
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
      out[at(rows, k, j)] = formula(P[at(T, k + L, j)], x);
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
  lagged_returns(T, N, P, L, kLogReturnFloor, out, info,
                 [](double later, double base) { return std::log(later / base); });
}

}  // namespace zva::analytics
