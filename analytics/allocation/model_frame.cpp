#include "analytics/allocation/model_frame.h"

#include <cmath>
#include <limits>

#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/psd.h"
#include "toolkit/reductions.h"

namespace zva::analytics::frame {

// The symmetric matrix the solver works on, formed from the lower triangle of
// Q.
void symmetric_from_lower(int n, const double* Q, double* H) {
  for (int j = 1; j <= n; ++j) {
    for (int i = j; i <= n; ++i) {
      const double v = Q[toolkit::at(n, i, j)];
      H[toolkit::at(n, i, j)] = v;
      H[toolkit::at(n, j, i)] = v;
    }
  }
}

// info := kNotFinite when the lower triangle of Q, which is all the solver
// reads, holds a NaN or an infinity (LAPACK's eigen-solver must not see one),
// else kAllocNotPositiveDefinite when the smallest eigenvalue of its symmetric
// completion H is below the threshold, else 0. bwork: n; work: 2n^2 + 7n.
void covariance_check(int n, const double* Q, const double* H, int* bwork, double* work,
                      int& info) {
  toolkit::finite_check('L', n, n, Q, info);
  if (info != 0) return;
  toolkit::positive_definite_check(n, H, bwork, work, info);
  if (info != 0) info = kAllocNotPositiveDefinite;
}

// info := kNotFinite when a row of the caller's can be met by no point at
// all: an inequality a'x <= -inf, or an equality with an infinite right-hand
// side. The solver would carry the infinity into its steps and leave weights
// that are not numbers.
void unmeetable_row_check(int meq, int mineq, const double* b, int& info) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (int k = 0; k < meq + mineq; ++k) {
    if (b[k] == -kInf || (k < meq && b[k] == kInf)) {
      info = toolkit::kNotFinite;
      return;
    }
  }
}

// The required return: kNotFinite when it is no number (rb = +inf beside
// d = -inf: the data leave no finite problem, as a NaN does); kSolutionViolates
// when it is +inf (also where rb + d overflows): no portfolio reaches it,
// though weights whose return overflows to +inf would seem to.
void required_return_check(double required, int& info) {
  if (std::isnan(required)) info = toolkit::kNotFinite;
  if (required == std::numeric_limits<double>::infinity()) info = kSolutionViolates;
}

// Weights that are no numbers never go out with a failure code other than
// kNotFinite (which says that x holds them): after any other failure they are
// replaced by zeros.
void finite_weights_on_failure(int n, double* x, int info) {
  if (info < 0 && info != toolkit::kNotFinite && !toolkit::all_finite(n, x)) {
    toolkit::vector_fill(n, x, 0.0);
  }
}

// The checks' code of weights that passed them so far (code, 0 or a
// positive limit): weights holding a NaN or an infinity are no portfolio, and
// are never reported with a success or a warning.
int finite_check(int n, const double* x, int code) {
  return code >= 0 && !toolkit::all_finite(n, x) ? toolkit::kNotFinite : code;
}

}  // namespace zva::analytics::frame
