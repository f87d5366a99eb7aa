// Shared internals of the active-set QP solver's routines: 1-based access into
// column-major arrays and the tolerances derived from the machine precision.
// Only the solver's own .cpp files include this.
#pragma once

#include <cmath>
#include <cstdint>

#include "solvers/qp/dependence.h"
#include "toolkit/machine.h"

namespace zva::qp::detail {

// Element at 1-based position `pos` of a vector.
template <class T>
inline T& at(T* v, std::int64_t pos) {
  return v[pos - 1];
}

// Element (i, j), 1-based, of a column-major matrix with leading dimension `ld`.
template <class T>
inline T& at(T* a, int ld, std::int64_t i, std::int64_t j) {
  return a[(i - 1) + (j - 1) * static_cast<std::int64_t>(ld)];
}

// Address of element (i, j), 1-based, for handing a column or a row to BLAS.
template <class T>
inline T* addr(T* a, int ld, std::int64_t i, std::int64_t j) {
  return a + (i - 1) + (j - 1) * static_cast<std::int64_t>(ld);
}

// Relative machine precision times the base, 2^-52 for IEEE doubles.
using zva::toolkit::machine_precision;

// sqrt(largest double): a bound beyond it in magnitude counts as absent.
inline double absent_bound_threshold() { return std::sqrt(zva::toolkit::overflow_threshold()); }

// eps^0.75: activity, residual and rotation tolerance.
inline double activity_tolerance(double eps) { return std::pow(eps, 0.75); }

// eps^0.9: linear-dependence tolerance of the factor updates (dependence.h).
inline double dependence_tolerance(double eps) { return qp::factor_dependence_tolerance(eps); }

// Writes "INCORRECT LIST OF CALLING IN <routine>." on the caller's channel.
void report_bad_call(int unit, const char* routine);

}  // namespace zva::qp::detail
