// Pieces shared by the two semidefinite least-squares models.
#pragma once

#include <cstdint>

#include "solvers/quasi_newton/n2qn1.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

// The quasi-Newton run's own segments ahead of the simulator's arrays, for n
// multipliers: the solver's integers, then dxmin and the solver's reals.
constexpr std::int64_t run_int_size(std::int64_t n) { return qn::n2qn1_int_work_length(n); }
constexpr std::int64_t run_real_size(std::int64_t n) {
  return toolkit::size_sum(n, qn::n2qn1_real_work_length(n));
}

// The dual area for `count` multipliers: the multipliers, their bounds, the
// gradient, the quasi-Newton run's segments and then the simulator's arrays
// laid out by `sim_layout`, which the run's segments must immediately precede.
template <class Sim>
struct DualArea {
  double* y;
  double* lower;
  double* upper;
  double* g;
  int* run_ints;
  double* run_reals;
  Sim sim;
};

template <class I, class R, class SimLayout>
auto dual_area_layout(std::int64_t count, toolkit::Carver<I>& iw, toolkit::Carver<R>& rw,
                      SimLayout sim_layout) {
  DualArea<decltype(sim_layout(iw, rw))> d{};
  d.y = rw.take(count);
  d.lower = rw.take(count);
  d.upper = rw.take(count);
  d.g = rw.take(count);
  d.run_ints = iw.take(run_int_size(count));
  d.run_reals = rw.take(run_real_size(count));
  d.sim = sim_layout(iw, rw);
  return d;
}

// The work of one projection from the dual: the packed sum, then the work of
// nearest_psd_packed.
std::int64_t projection_work_size(int n);

// True when each of the `count` doubles is finite.
bool all_finite(std::int64_t count, const double* x);

// XP := the nearest positive semidefinite matrix of the packed S when every
// entry of S is finite; otherwise info := kSdlsNotFinite and XP is left
// untouched, so that no eigen-decomposition sees a NaN or an infinity.
void project_if_finite(int n, const double* S, int* iwork, double* work, double* XP, int& info);

// A simulator's answer at a point whose projection failed: the point is
// refused (indic < 0), so that the line search shortens the step.
void refuse_point(int& indic, double& f, int count, double* g);

// f := half the squared Frobenius norm of the packed XP, then minus `linear`
// (the dual function up to a constant and its sign).
void dual_value(int n, const double* XP, double linear, double& f);

// Never a result with a non-finite entry: X := 0 and, unless info already
// reports a failure, info := kSdlsNotFinite.
void guard_finite_result(int n, double* X, int& info);

// Whether X has a non-finite entry, X then set to 0.
bool zero_if_not_finite(int n, double* X);

}  // namespace zva::analytics
