/*
 * Helpers shared by the semidefinite least-squares models. They size one projection's work and
 * test arrays for finite entries in int-sized chunks. They project a packed matrix only when all
 * its entries are finite, give a simulator's answer for a refused point, and guard a final result.
 */
#include "analytics/sdls/sdls_internal.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "analytics/sdls/sdls.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/packed.h"
#include "toolkit/psd.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

std::int64_t projection_work_size(int n) {
  return toolkit::size_sum(toolkit::packed_length(n), toolkit::nearest_psd_work_size(n));
}

bool all_finite(std::int64_t count, const double* x) {
  // As columns of at most INT_MAX entries for the toolkit's test.
  while (count > 0) {
    // The toolkit's test takes an int row count, so a count of INT_MAX + 5 runs as two chunks,
    // INT_MAX then 5; a count of 0 makes no call and returns true.
    const int rows = static_cast<int>(std::min<std::int64_t>(count, INT_MAX));
    int info = 0;
    toolkit::finite_check('A', rows, 1, x, info);
    if (info != 0) return false;
    x += rows;
    count -= rows;
  }
  return true;
}

void project_if_finite(int n, const double* S, int* iwork, double* work, double* XP, int& info) {
  // The test covers all packed_length(n) entries of S, so a non-finite entry anywhere stops the
  // projection before any eigen-decomposition.
  if (!all_finite(toolkit::packed_length(n), S)) {
    info = kSdlsNotFinite;
    return;
  }
  toolkit::nearest_psd_packed(n, S, iwork, work, XP, info);
}

void refuse_point(int& indic, double& f, int count, double* g) {
  // f = +infinity with a zero gradient, so this point can never look better than any finite one.
  indic = -1;
  f = std::numeric_limits<double>::infinity();
  for (int i = 0; i < count; ++i) g[i] = 0.0;
}

void dual_value(int n, const double* XP, double linear, double& f) {
  double r = 0.0;
  toolkit::packed_norm_frobenius(n, XP, r);
  f = 0.5 * (r * r);
  f -= linear;
}

bool zero_if_not_finite(int n, double* X) {
  if (all_finite(toolkit::square(n), X)) return false;
  toolkit::matrix_fill(n, n, X, 0.0);
  return true;
}

void guard_finite_result(int n, double* X, int& info) {
  // A negative info from earlier is kept as it is, though X is still zeroed.
  if (zero_if_not_finite(n, X) && info >= 0) info = kSdlsNotFinite;
}

}  // namespace zva::analytics
