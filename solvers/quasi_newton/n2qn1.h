// The bound-constrained quasi-Newton minimiser n2qn1 and the routine that runs
// it for a model.
//
// The solver minimises a smooth function of n variables, given by a simulator
// procedure, subject to lower and upper bounds on each variable. It keeps the
// variables held on a bound apart from the free ones and a BFGS matrix whose
// block on the free variables is held as an LDL' factor.
#pragma once

#include <cstdint>

#include "toolkit/workspace.h"

namespace zva::qn {

// Writes a 20-character label into an 80-character line from the line's first
// blank. The solver only hands it on to every simulator call.
using label_routine = void (*)(char* line, const char* label);

// Evaluation procedure of the solver. On entry `indic` is 4: compute f and g at
// x. On return at a trial point: a positive `indic` means success, a negative
// one that x is not admissible (the step is shortened), 0 stops the solver.
// `sim_ints` and `sim_reals` are the caller's data, handed on untouched.
using n2qn1_simulator = void (*)(int& indic, label_routine printer, int n, const double* x,
                                 double& f, double* g, int* sim_ints, double* sim_reals);

// Information codes of `n2qn1_run`, from the solver's exit mode.
inline constexpr int kN2qn1Success = 0;                 // stop test on the projected gradient met
inline constexpr int kN2qn1SimulatorStop = -1101;       // the simulator set indic to 0
inline constexpr int kN2qn1InconsistentCall = -1102;    // nothing computed
inline constexpr int kN2qn1UpdateFailed = -1103;        // the BFGS update failed
inline constexpr int kN2qn1IterationLimit = 1104;       // iteration limit reached
inline constexpr int kN2qn1SimulationLimit = 1105;      // simulation limit reached
inline constexpr int kN2qn1LineSearchFailed = 1106;     // no acceptable step
inline constexpr int kN2qn1FactorFailed = -1107;        // freeing a bound broke the factor
inline constexpr int kN2qn1LineSearchTinyStep = -1108;  // as 1106, with a resolution below 1e-15

// Segments of the two workspaces of `n2qn1_run`, in this order:
// integers: the solver's 2n + 1, then the simulator's;
// reals: dxmin (n), the solver's n(n+9)/2, then the simulator's.
template <class I, class R>
struct N2qn1RunSegments {
  I* int_work;
  I* sim_ints;
  R* dxmin;
  R* real_work;
  R* sim_reals;
};

// Length of the solver's integer working array, 2n + 1 (0 for n < 0).
constexpr std::int64_t n2qn1_int_work_length(std::int64_t n) {
  return n < 0 ? 0 : toolkit::size_sum(toolkit::size_product(2, n), 1);
}

// Length of the solver's real working array, n(n+9)/2 (0 for n < 1).
constexpr std::int64_t n2qn1_real_work_length(std::int64_t n) {
  return n < 1 ? 0 : toolkit::size_product(n, toolkit::size_sum(n, 9)) / 2;
}

template <class I, class R>
N2qn1RunSegments<I, R> n2qn1_run_layout(int n, std::int64_t sim_int_length,
                                        std::int64_t sim_real_length, toolkit::Carver<I>& iw,
                                        toolkit::Carver<R>& rw) {
  N2qn1RunSegments<I, R> s{};
  s.int_work = iw.take(n2qn1_int_work_length(n));
  s.sim_ints = iw.take(sim_int_length);
  s.dxmin = rw.take(n);
  s.real_work = rw.take(n2qn1_real_work_length(n));
  s.sim_reals = rw.take(sim_real_length);
  return s;
}

// Workspace lengths of `n2qn1_run` for n variables and a simulator that needs
// `sim_int_length` integers and `sim_real_length` reals, in 64 bits. Returns 0,
// or -2 when n < 1 or a length reaches 2^31 elements (nothing is to be run).
int n2qn1_workspace_size(int n, std::int64_t sim_int_length, std::int64_t sim_real_length,
                         std::int64_t& int_length, std::int64_t& real_length);

// Runs n2qn1 for a model: evaluates f and g once at x, derives the expected
// decrease and the resolutions from them, and turns the exit mode into one of
// the information codes above. `iw` and `rw` are laid out by
// `n2qn1_run_layout`; on return `iter` and `nsim` hold the solver's counts.
void n2qn1_run(n2qn1_simulator simulator, label_routine printer, int n, double* x, double tol,
               const double* binf, const double* bsup, int* iw, double* rw, double& f, double* g,
               int& iter, int& nsim, int& info);

// The solver's entry. Entry modes 1 to 4 (see the solver's documentation in
// n2qn1.cpp); `mode` returns the exit mode 0 to 7, `iter` and `nsim` the
// counts, `epsabs` the mean projected gradient. `int_work` holds 2n + 1
// integers and `real_work` n(n+9)/2 doubles. Messages go to channel `unit`
// at print level `imp` (0 to 5).
void n2qn1(n2qn1_simulator simulator, label_routine printer, int n, double* x, double& f, double* g,
           const double* dxmin, double df1, double& epsabs, int imp, int unit, int& mode, int& iter,
           int& nsim, const double* binf, const double* bsup, int* int_work, double* real_work,
           int* sim_ints, double* spare_real, double* sim_reals);

}  // namespace zva::qn
