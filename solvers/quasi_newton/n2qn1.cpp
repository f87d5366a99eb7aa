// Entry of the quasi-Newton solver and the routine that runs it for a model.
//
// Entry modes of `n2qn1` (what the caller leaves in the working arrays):
//   1  nothing: a positive diagonal starting matrix is built from df1, dxmin
//      and the gradient, the bounds held from the position of x and the sign of g;
//   2  the upper triangle of a symmetric starting matrix, packed row by row in
//      the first n(n+1)/2 reals, factored on entry;
//   3  an LDL' factor of the starting matrix in the same packed form;
//   4  int_work and the matrix as a previous run left them (continuation).
// Exit modes: 0 the simulator stopped the run, 1 the projected gradient is
// below epsabs, 2 inconsistent call (nothing computed), 3 the BFGS update
// failed, 4 iteration limit, 5 simulation limit, 6 the line search found no
// acceptable step, 7 freeing a bound gave a non-positive pivot.
#include "solvers/quasi_newton/n2qn1.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "solvers/quasi_newton/n2qn1_internal.h"
#include "toolkit/fortran_format.h"
#include "toolkit/output_channel.h"

namespace zva::qn {
namespace {

using Index = std::int64_t;
using toolkit::write_with_format;

// The smallest resolution below which a failed line search counts as a failure:
// 1e-15 in single precision.
constexpr double kTinyResolution = double(1e-15f);
constexpr double kLeastDecrease = 1e-15;
constexpr double kLeastGradient = 1e-6;
constexpr double kResolutionFactor = 1e-10;
constexpr int kLeastIterations = 300;

void write_inconsistent_call(int unit) {
  write_with_format(unit,
                    "(/,' >>> m2qn1: appel incoherent (n, df1, epsabs, imp,',' mode, iter ou "
                    "nsim)',/)");
}

// int_work of a previous run: statuses in {-1, 0, 1}, positions a permutation
// of 1..n, the free variables exactly those at positions 1..free_count.
bool continuation_state_is_valid(int n, int* int_work) {
  int* position = int_work;
  const int* status = int_work + n;
  const int free_count = int_work[2 * static_cast<Index>(n)];
  if (free_count < 0 || free_count > n) return false;
  for (Index i = 0; i < n; ++i) {
    if (status[i] < -1 || status[i] > 1) return false;
    if (position[i] < 1 || position[i] > n) return false;
    if ((status[i] == 0) != (position[i] <= free_count)) return false;
  }
  // Mark each position seen by the sign of the entry it names, then restore.
  bool valid = true;
  for (Index i = 0; i < n; ++i) {
    const Index p = position[i] < 0 ? -position[i] : position[i];
    if (position[p - 1] < 0) {
      valid = false;
      break;
    }
    position[p - 1] = -position[p - 1];
  }
  for (Index i = 0; i < n; ++i)
    if (position[i] < 0) position[i] = -position[i];
  return valid;
}

// sqrt(sum dxmin_i^2 / n), scaled by the largest entry when the plain sum
// overflows or underflows.
double root_mean_square(int n, const double* dxmin) {
  const double count = static_cast<float>(n);
  double sum = 0.0;
  for (Index i = 0; i < n; ++i) sum += dxmin[i] * dxmin[i];
  if (sum >= DBL_MIN && sum <= DBL_MAX) return std::sqrt(sum / count);
  double largest = 0.0;
  for (Index i = 0; i < n; ++i)
    if (dxmin[i] > largest) largest = dxmin[i];
  double scaled = 0.0;
  for (Index i = 0; i < n; ++i) {
    const double r = dxmin[i] / largest;
    scaled += r * r;
  }
  return largest * std::sqrt(scaled / count);
}

// The entry's argument check. Every test is written so that a NaN fails it;
// df1 must be usable in every mode, since modes 2 and 3 fall back on the
// diagonal built from it.
bool arguments_are_consistent(int n, double f, double df1, double epsabs, int imp, int mode,
                              int iter, int nsim) {
  return n >= 1 && df1 > 0 && std::isfinite(df1) && epsabs >= 0 && std::isfinite(epsabs) &&
         imp >= 0 && imp <= 5 && mode >= 1 && mode <= 4 && iter >= 1 && nsim >= 1 &&
         std::isfinite(f);
}

// The entry's point check: the first variable (from 0) with a resolution that
// is not positive and finite, a point outside its bounds or not finite, or a
// gradient that is not finite; n when every one fits.
Index first_unfit_variable(int n, const double* x, const double* g, const double* dxmin,
                           const double* binf, const double* bsup) {
  for (Index i = 0; i < n; ++i) {
    const bool fits = dxmin[i] > 0 && std::isfinite(dxmin[i]) && std::isfinite(x[i]) &&
                      binf[i] <= x[i] && x[i] <= bsup[i] && std::isfinite(g[i]);
    if (!fits) return i;
  }
  return n;
}

struct RealWork {
  double* qn_matrix;
  double* direction;
  double* trial_point;
  double* solve_work;
  double* trial_gradient;
};

template <class R>
RealWork real_work_layout(int n, toolkit::Carver<R>& rw) {
  RealWork s{};
  s.qn_matrix = rw.take(toolkit::size_product(n, std::int64_t{n} + 1) / 2);
  s.direction = rw.take(n);
  s.trial_point = rw.take(n);
  s.solve_work = rw.take(n);
  s.trial_gradient = rw.take(n);
  return s;
}

}  // namespace

void n2qn1(n2qn1_simulator simulator, label_routine printer, int n, double* x, double& f, double* g,
           const double* dxmin, double df1, double& epsabs, int imp, int unit, int& mode, int& iter,
           int& nsim, const double* binf, const double* bsup, int* int_work, double* real_work,
           int* sim_ints, double* spare_real, double* sim_reals) {
  const Index wide_n = n;
  if (imp != 0) {
    write_with_format(
        unit,
        "(/,' N2QN1 (Version 2.0a, Septembre 2000): point d''entree',/,"
        "5X,'dimension du probleme (n):',I10,/,5X,'mode d''entree (mode):     ',I10,/,"
        "5X,'max iterations (iter):    ',I10,/,5X,'max simulation (nsim):    ',I10,/,"
        "5X,'niveau d''impression (imp):',I10,/,"
        "5X,'decroissance attendue de f (df1):',1PD9.2,/,"
        "5X,'precision absolue (epsabs):       ',1PD9.2,/,/,"
        "' Espace de travail:',/,5X,'entiers:',I6,/,5X,'reels:  ',I6)",
        {n, mode, iter, nsim, imp, df1, epsabs, 2 * wide_n + 1, wide_n * (wide_n + 9) / 2});
  }

  if (!arguments_are_consistent(n, f, df1, epsabs, imp, mode, iter, nsim)) {
    write_inconsistent_call(unit);
    mode = 2;
    return;
  }
  const Index unfit = first_unfit_variable(n, x, g, dxmin, binf, bsup);
  if (unfit < n) {
    if (imp != 0)
      write_with_format(unit, "(/,' >>> n2qn1: borne(s) sur variable ',I4,' incoherente(s)',/)",
                        {unfit + 1});
    mode = 2;
    return;
  }
  if (mode == 4 && !continuation_state_is_valid(n, int_work)) {
    write_inconsistent_call(unit);
    mode = 2;
    return;
  }

  epsabs *= root_mean_square(n, dxmin);

  toolkit::Carver<double> rw(real_work);
  const RealWork w = real_work_layout(n, rw);
  double dxmin_gradient = 0.0;
  detail::n2qn1_main(simulator, printer, n, x, f, g, dxmin, epsabs, dxmin_gradient, df1, mode, iter,
                     nsim, imp, unit, w.qn_matrix, w.direction, w.trial_point, w.solve_work,
                     w.trial_gradient, binf, bsup, int_work, int_work + wide_n,
                     int_work[2 * wide_n], sim_ints, spare_real, sim_reals);

  if (imp >= 2) detail::write_rule_line(unit);
  if (imp >= 1) {
    write_with_format(unit,
                      "(' N2QN1: sortie en mode ',I2,/,5X,'nombre d''iterations   = ',I4,/,5X,"
                      "'nombre de simulations = ',I4,/,5X,'|gradient projete| moyen       = ',"
                      "1PD10.3,/,5X,'|gradient_dxmin projete| moyen = ',1PD10.3)",
                      {mode, iter, nsim, epsabs, dxmin_gradient});
    detail::write_bound_table(unit, n, int_work + wide_n);
  }
}

int n2qn1_workspace_size(int n, std::int64_t sim_int_length, std::int64_t sim_real_length,
                         std::int64_t& int_length, std::int64_t& real_length) {
  toolkit::measure_layout(
      [&](auto& iw, auto& rw) { n2qn1_run_layout(n, sim_int_length, sim_real_length, iw, rw); },
      int_length, real_length);
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  if (n < 1 || int_length > kLimit || real_length > kLimit) return -2;
  return 0;
}

void n2qn1_run(n2qn1_simulator simulator, label_routine printer, int n, double* x, double tol,
               const double* binf, const double* bsup, int* iw, double* rw, double& f, double* g,
               int& iter, int& nsim, int& info) {
  info = 0;
  const Index wide_n = n;
  Index iterations = 2 * wide_n > kLeastIterations ? 2 * wide_n : kLeastIterations;
  if (iterations > std::numeric_limits<int>::max() / 3)
    iterations = std::numeric_limits<int>::max() / 3;
  iter = static_cast<int>(iterations);
  nsim = static_cast<int>(3 * iterations);

  toolkit::Carver<int> int_carver(iw);
  toolkit::Carver<double> real_carver(rw);
  const auto s = n2qn1_run_layout(n, 0, 0, int_carver, real_carver);

  int indic = 4;
  simulator(indic, printer, n, x, f, g, s.sim_ints, s.sim_reals);

  double epsabs = static_cast<double>(n) * tol;
  // A NaN value stays NaN, so that the solver refuses the call.
  double df1 = std::fabs(f) / 10;
  if (df1 < kLeastDecrease) df1 = kLeastDecrease;
  if (n >= 1) {
    double gmax = kLeastGradient;
    for (Index i = 0; i < n; ++i) {
      const double a = std::fabs(g[i]);
      if (std::isnan(a) || a > gmax) gmax = a;
    }
    const double resolution = (kResolutionFactor * df1) / gmax;
    for (Index i = 0; i < n; ++i) s.dxmin[i] = resolution;
  }

  int mode = 1;
  // A call that the entry would refuse is not made: the entry writes its
  // inconsistent-call text whatever the print level, and a model must not
  // print into its host's output. It is reported as the entry would report it.
  if (!arguments_are_consistent(n, f, df1, epsabs, 0, mode, iter, nsim) ||
      first_unfit_variable(n, x, g, s.dxmin, binf, bsup) < n) {
    info = kN2qn1InconsistentCall;
    return;
  }
  double spare_real = 0.0;
  n2qn1(simulator, printer, n, x, f, g, s.dxmin, df1, epsabs, 0, toolkit::kStandardOutputChannel,
        mode, iter, nsim, binf, bsup, s.int_work, s.real_work, s.sim_ints, &spare_real,
        s.sim_reals);

  switch (mode) {
    case 1:
      info = kN2qn1Success;
      break;
    case 2:
      info = kN2qn1InconsistentCall;
      break;
    case 3:
      info = kN2qn1UpdateFailed;
      break;
    case 4:
      info = kN2qn1IterationLimit;
      break;
    case 5:
      info = kN2qn1SimulationLimit;
      break;
    case 6:
      info = s.dxmin[0] < kTinyResolution ? kN2qn1LineSearchTinyStep : kN2qn1LineSearchFailed;
      break;
    case 7:
      info = kN2qn1FactorFailed;
      break;
    default:
      info = mode <= 0 ? kN2qn1SimulatorStop : kN2qn1Success;
      break;
  }
}

}  // namespace zva::qn
