// Start modes (mode on entry):
//   1  x := 0, feasible point, active set and factors from the feasible-point
//      phase; 6 the same from a vertex, with the curvature bookkeeping on.
//   2  from the given x: moved onto every bound within tol, then the equalities
//      and the marked constraints factored; 4 the same, bookkeeping on.
//   3  warm start: x, IRE, the list, nact, neq_kept, Q and R as a previous solve
//      left them; 5 the same, bookkeeping on.
//   0  x, IRE, the list, nact, neq_kept, Q and R given: x is moved onto the
//      active constraints (or, if that leaves it infeasible, start as mode 2).
//   -1 x and IRE given: Q, R and the list are rebuilt, then as mode 0.
//   -2 as 0, with the reduced-Hessian factor in HR kept.
#include "solvers/qp/active_set.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "solvers/qp/feasible_point.h"
#include "solvers/qp/kernels.h"
#include "solvers/qp/optr03_print.h"
#include "solvers/qp/orthogonal_factor.h"
#include "solvers/qp/qp_internal.h"
#include "solvers/qp/reduced_hessian.h"
#include "solvers/qp/residuals.h"
#include "solvers/qp/search_direction.h"
#include "solvers/qp/step_length.h"
#include "solvers/qp/strided_helpers.h"
#include "toolkit/blas_lapack.h"
#include "toolkit/fortran_format.h"
#include "toolkit/output_channel.h"

namespace zva::qp {

using detail::addr;
using detail::at;

// Computes 5*max(n,0) + 3*(max(ah,0) + max(ai,0) + max(aj,0)) + 2 in 64-bit arithmetic, so that
// large counts cannot overflow int and negative counts count as zero. Example: n = 10, ah = 2, ai
// = aj = 1 gives 50 + 12 + 2 = 64.
std::int64_t optr03_work_length(int n, int ah, int ai, int aj) {
  const std::int64_t nn = std::max(n, 0);
  const std::int64_t c = std::int64_t{std::max(ah, 0)} + std::max(ai, 0) + std::max(aj, 0);
  return 5 * nn + 3 * c + 2;
}

namespace {

// Modes whose list, nact, neq_kept, Q and R come from the caller. Mode 5 is included because the
// test also runs before modes 4 to 6 are mapped to 2, 3 and 1; mode -1 is not, since it rebuilds
// the factors.
bool is_warm(int mode) { return mode == 3 || mode == 5 || mode == 0 || mode == -2; }

// The list, nact and neq_kept of a warm start must describe the marks of IRE:
// equality columns first, then every constraint marked active exactly once.
bool consistent_warm_start(const int* IRE, const int* L, int kind, int n, int nact, int ae,
                           int neq_kept, int ah, int nsoft) {
  // At most n constraints can be independent, so nact is capped at n; the kept equalities are a
  // prefix of the list.
  if (nact < 0 || nact > n || neq_kept < 0 || neq_kept > ae || neq_kept > nact) return false;
  // List encoding: entries 1..neq_kept are equality columns 1..ae; later entries are -i for a
  // lower bound on x(i) (kind 1 or 3, mark -1), i for an upper bound (kind 2 or 3, mark 1), or
  // n+1..n+ah+nsoft for a hard inequality or soft constraint marked 1.
  for (int k = 1; k <= nact; ++k) {
    const int c = at(L, k);
    if (k <= neq_kept) {
      if (c < 1 || c > ae) return false;
    } else if (c < 0) {
      if (c < -n || !(kind == 1 || kind == 3) || at(IRE, -c) != -1) return false;
    } else if (c >= 1 && c <= n) {
      if (!(kind == 2 || kind == 3) || at(IRE, c) != 1) return false;
    } else if (c > n && c <= n + ah + nsoft) {
      if (at(IRE, c) != 1) return false;
    } else {
      return false;
    }
    // Rejects a repeated entry by comparing with every earlier one, which costs O(nact^2).
    for (int l = 1; l < k; ++l) {
      if (at(L, l) == c) return false;
    }
  }
  // With each entry matching its mark and no repeats, the marked count equalling the non-equality
  // entries makes list and marks agree one to one. Any nonzero bound mark counts, but only mark 1
  // counts for general constraints.
  int marked = 0;
  if (kind >= 1) {
    for (int i = 1; i <= n; ++i) marked += at(IRE, i) != 0 ? 1 : 0;
  }
  for (int k = 1; k <= ah + nsoft; ++k) marked += at(IRE, n + k) == 1 ? 1 : 0;
  return marked == nact - neq_kept;
}

// Debugging lines at the end of a pass, list-directed on the default channel.
// scratch (n entries) receives the diagonal of H.
void write_debug_lines(const double* HR, int ldH, const double* p, const double* x, int n,
                       int icicla, double step, double* scratch) {
  // partial is x'Hx over the first n/2 variables, read from the lower triangle of HR; for n = 5 it
  // covers x(1) and x(2).
  const int k = n / 2;
  double partial = 0.0;
  for (int i = 1; i <= k; ++i) {
    partial += at(x, i) * at(x, i) * at(HR, ldH, i, i);
    for (int j = i + 1; j <= k; ++j) partial += 2.0 * at(x, i) * at(x, j) * at(HR, ldH, j, i);
  }
  // full is the objective 0.5 x'Hx + p'x, with each term x(i) * (0.5 (Hx)(i) + p(i)).
  double full = 0.0;
  for (int i = 1; i <= n; ++i) {
    full += at(x, i) * (0.5 * lower_symmetric_row(HR, ldH, n, i, x) + at(p, i));
    at(scratch, i) = at(HR, ldH, i, i);
  }
  using zva::toolkit::FormatItem;
  const int unit = zva::toolkit::kDefaultChannel;
  zva::toolkit::write_list_directed(unit, {"YV : fobj-iter=", partial});
  zva::toolkit::write_list_directed(unit, {"YV : p=", FormatItem::reals(p, n)});
  zva::toolkit::write_list_directed(unit, {"YV : r=", FormatItem::reals(scratch, n)});
  zva::toolkit::write_list_directed(unit, {"YV : fobj-reel-iter=", full});
  zva::toolkit::write_list_directed(unit, {"YV : icicla=", icicla});
  zva::toolkit::write_list_directed(unit, {"YV : r0=", step});
}

}  // namespace

// Active-set solver minimising w (0.5 x'Hx + p'x) plus penalty terms of soft constraints, under
// equalities, hard inequalities and bounds. Constraints are numbered 1..n for bounds, n+1..n+ah
// for hard inequalities and n+ah+1.. for soft ones; L lists the active ones and IRE holds each
// one's mark.
void OPTR03(const double* S, int ldS, const double* A, int ldA, double* Q, int ldQ, double* HR,
            int ldH, const double* p, const double* t, const double* b, const double* CI,
            const double* CS, double* x, double* W, int& obj_index, int* IRE, int* L, int* pivots,
            double w, int kind, int n, int& nact, int ae, int& neq_kept, int ah, int ai, int aj,
            int& mode, int& IND, int print_level, int output_unit, int& iteration_limit) {
  const int unit = output_unit;
  // Constraint numbers n+1..nh are hard inequalities; nh+1..nh+nsoft are soft constraints, the
  // first ai of them two-sided and the next aj one-sided.
  const int nsoft = ai + aj;
  const int nh = n + ah;
  // Messages other than the trace and the end report.
  auto say = [&](int code, int p2 = 0) {
    // Progress messages other than the trace pass zeros for most fields.
    optr03_print(x, W, IRE, L, 0.0, n, 0, nact, p2, obj_index, 0, 0, ae, neq_kept, code,
                 print_level, unit, iteration_limit);
  };

  // Argument checks. The constraint matrix is read whenever there are hard
  // constraints, so its leading dimension is checked exactly then.
  if ((ae + ah > 0 && ldA < n) || n <= 1 || ldH < n || (ldS < n && (ai > 0 || aj > 0)) || ldQ < n ||
      mode < -2 || mode > 6 || ae < 0 || ah < 0 || ai < 0 || aj < 0 || kind < 0 || kind > 3 ||
      unit <= 0) {
    // n <= 1 is rejected as well, so every accepted problem has at least two variables.
    IND = kInvalidArguments;
    say(kInvalidArguments);
    return;
  }
  const double eps = detail::machine_precision();
  const double tol = detail::activity_tolerance(eps);
  const double dep_tol = detail::dependence_tolerance(eps);
  const double big = zva::toolkit::overflow_threshold();
  // A bound below -sqrt(big) or above sqrt(big) counts as absent, so huge sentinel values stand
  // for infinite bounds.
  const double sqrt_big = std::sqrt(big);
  auto lower_present = [&](int i) { return at(CI, i) >= -sqrt_big; };
  auto upper_present = [&](int i) { return at(CS, i) <= sqrt_big; };
  // Evaluated before the mode remapping below, so modes 3 and 5, 0, -2 and -1 all have their marks
  // validated.
  const bool marks_given = is_warm(mode) || mode == -1;
  // kind selects the bounds: 0 none, 1 lower only, 2 upper only, 3 both, as the lower_present and
  // upper_present tests below use it.
  if (kind >= 1) {
    for (int i = 1; i <= n; ++i) {
      if (kind == 3 && lower_present(i) && upper_present(i) && at(CI, i) > at(CS, i)) {
        IND = kInvalidArguments;
        if (print_level >= 7) say(kBoundsCrossedMessage, i);
        return;
      }
      if (marks_given && (at(IRE, i) < -1 || at(IRE, i) > 1)) {
        IND = kInvalidArguments;
        if (print_level >= 7) say(kBadStatusMessage);
        return;
      }
    }
  }
  if (marks_given) {
    for (int k = 1; k <= ah + nsoft; ++k) {
      const int v = at(IRE, n + k);
      // Hard inequality marks are 0 or 1; soft marks range over -2..2.
      const bool ok = k <= ah ? (v == 0 || v == 1) : (v >= -2 && v <= 2);
      if (!ok) {
        IND = kInvalidArguments;
        if (print_level >= 7) say(kBadStatusMessage);
        return;
      }
    }
  }
  // A warm start relies on the caller's active set: refuse one that does not
  // match its marks rather than read factors for constraints that are not there.
  if (is_warm(mode) && !consistent_warm_start(IRE, L, kind, n, nact, ae, neq_kept, ah, nsoft)) {
    IND = kInvalidArguments;
    say(kInvalidArguments);
    return;
  }

  // Modes 4, 5 and 6 are modes 2, 3 and 1 with curvature bookkeeping switched on.
  const bool bookkeeping = mode >= 4;
  if (mode == 4) mode = 2;
  if (mode == 5) mode = 3;
  if (mode == 6) mode = 1;
  int start = mode;
  // Only a warm start may keep fewer than all equalities in the active set.
  if (!is_warm(start)) neq_kept = ae;
  IND = 0;
  // Default limit is 14 times the total constraint and variable count; n = 10, ae = 1, ah = 2 and
  // ai = aj = 0 give 14 * 13 = 182. It is clamped below INT_MAX so the pass counter cannot
  // overflow before the test.
  std::int64_t limit64 =
      iteration_limit > 0 ? iteration_limit : 14 * (std::int64_t{n} + ae + ah + ai + aj);
  const int limit = static_cast<int>(std::min<std::int64_t>(limit64, INT_MAX - 1));
  // From here on, iteration_limit counts the passes made and is returned to the caller.
  iteration_limit = 0;
  if (kind == 0) {
    // Without bounds no bound can be active, so their marks are cleared.
    for (int i = 1; i <= n; ++i) at(IRE, i) = 0;
  }

  // Work area layout: W(1..n) holds the gradient, W(n+1..nh) the values a'x - b of the inactive
  // hard inequalities, W(nh+1..cG-1) soft residuals, and W(cG..) the direction, the multipliers
  // and scratch.
  const int cG = n + ah + nsoft + 1;
  const bool hard = ae + ah > 0;
  // Column j of R starts at column j+1 of HR, so an upper-triangular R lies strictly above the
  // diagonal and leaves the lower triangle of H intact.
  double* R = addr(HR, ldH, 1, 2);
  // The reduced-Hessian factor for na active constraints starts after the R columns; Z_at gives
  // the null-space columns na+1..n of Q.
  auto F_at = [&](int na) { return addr(HR, ldH, 1, na + 2); };
  auto Z_at = [&](int na) { return addr(Q, ldQ, 1, na + 1); };
  auto ineq_col = [&](int k) { return addr(A, ldA, 1, ae + k); };
  auto soft_col = [&](int k) { return addr(S, ldS, 1, k); };
  auto set_identity = [&] {
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) at(Q, ldQ, i, j) = i == j ? 1.0 : 0.0;
    }
  };
  // Coefficient column of constraint c > n (hard inequality or soft constraint).
  auto general_col = [&](int c) { return c <= nh ? ineq_col(c - n) : soft_col(c - nh); };

  // Start phase.
  // 1. Mode -1: rebuild the factors from the marks.
  if (start == -1) {
    // With no equalities the rebuild starts from an empty set; otherwise OPTR01 below sets the
    // count.
    if (ae == 0) nact = 0;
    if (!hard) {
      // Without hard constraints Q starts as the identity, and each bound marked ±1 is added with
      // a cell of ±i, in index order.
      set_identity();
      nact = 0;
      if (kind >= 1) {
        for (int i = 1; i <= n; ++i) {
          const int mark = at(IRE, i);
          if (mark != 1 && mark != -1) continue;
          nact = nact + 1;
          int cell = mark * i;
          if (ANFM01(Q, ldQ, R, ldH, W, W, n, nact, cell, unit) != 0) {
            IND = kSolveBadArguments;
            return;
          }
          at(L, nact) = mark * i;
        }
      }
    } else {
      // The phase gets its own mode word, so that mode -1 keeps its factors.
      int word = 22;
      OPTR01(A, ldA, Q, ldQ, R, ldH, CI, CS, b, x, W, L, IRE, kind, n, nact, ae, neq_kept, ah, IND,
             print_level, unit, word);
      if (IND == kSingularFactor) return;
    }
    for (int k = 1; k <= nsoft; ++k) {
      const int c = nh + k;
      if (at(IRE, c) != 1) continue;
      // A marked soft constraint that finds n constraints already active, or that ANFM01 reports
      // as dependent (cell < 0), is unmarked instead of added.
      if (nact >= n) {
        at(IRE, c) = 0;
        continue;
      }
      int cell = 0;
      if (ANFM01(Q, ldQ, R, ldH, soft_col(k), W, n, nact + 1, cell, unit) != 0) {
        IND = kSolveBadArguments;
        return;
      }
      if (cell < 0) {
        at(IRE, c) = 0;
      } else {
        nact = nact + 1;
        at(L, nact) = c;
      }
    }
  }
  // 2. Modes 0, -1, -2: move x onto the active constraints.
  if (start == 0 || start == -1 || start == -2) {
    if (nact >= 1) {
      // When x is exactly zero, every dot product a'x is zero and is skipped.
      const bool x_zero = vector_max_abs(n, x, 1) == 0.0;
      // W(k) is the residual of active constraint k at the current x, such as b - a'x for an
      // equality or x(i) - CI(i) for a lower bound.
      for (int k = 1; k <= nact; ++k) {
        const int c = at(L, k);
        double r;
        if (k <= neq_kept) {
          r = at(b, c) - (x_zero ? 0.0 : zva::blas::ddot(n, addr(A, ldA, 1, c), 1, x, 1));
        } else if (c < 0) {
          r = at(x, -c) - at(CI, -c);
        } else if (c <= n) {
          r = at(CS, c) - at(x, c);
        } else if (c <= nh) {
          r = at(b, ae + c - n) - (x_zero ? 0.0 : zva::blas::ddot(n, ineq_col(c - n), 1, x, 1));
        } else {
          r = at(t, c - nh) - (x_zero ? 0.0 : zva::blas::ddot(n, soft_col(c - nh), 1, x, 1));
        }
        at(W, k) = r;
      }
      int st = 0;
      triangular_solve_guarded(R, ldH, nact, W, &at(W, n + 1), 1, st);
      if (st < 0) {
        IND = st;
        return;
      }
      IND = 0;
      // The correction Q1 R^-1 r is built in W(1..n) and x is added into it, so W holds the moved
      // point while x stays unchanged until the feasibility test passes.
      matrix_product(Q, ldQ, &at(W, n + 1), nact, W, n, n, nact, 1);
      vector_add_in_place(n, x, 1, W, 1);
    } else {
      IND = 0;
      zva::blas::dcopy(n, x, 1, W, 1);
    }
    bool infeasible_start = false;
    if (hard || kind >= 1) {
      double sum = 0.0;
      int infeasible = 0;
      phase1_infeasibility(addr(A, ldA, 1, ae + 1), ldA, CI, CS, b + ae, W, &at(W, n + 1), IRE,
                           kind, n, ah, 0, sum, infeasible);
      infeasible_start = infeasible != 0;
    }
    // If the moved point breaks a bound or inequality, the start falls back to mode 2 from the
    // caller's unmoved x, with all equalities kept.
    if (infeasible_start) {
      start = 2;
      mode = 2;
      neq_kept = ae;
    } else {
      zva::blas::dcopy(n, W, 1, x, 1);
    }
  }
  // 3. No hard constraint.
  if (!hard && (start == 2 || (start == 1 && kind == 0))) {
    nact = 0;
    set_identity();
  }
  // 4. Mode 2: onto the bounds within tol, then the equalities and the marks.
  if (start == 2) {
    // Mode 2 builds the active set from scratch; with hard constraints, the bounds are only marked
    // here and OPTR01 factors them together with the equalities.
    nact = 0;
    if (kind >= 1) {
      for (int i = 1; i <= n; ++i) {
        if (kind == 2) {
          at(IRE, i) = 0;
        } else if (lower_present(i) && at(x, i) < at(CI, i) + tol) {
          at(x, i) = at(CI, i);
          at(IRE, i) = -1;
          if (!hard) {
            nact = nact + 1;
            int cell = -i;
            if (ANFM01(Q, ldQ, R, ldH, x, W, n, nact, cell, unit) != 0) {
              IND = kSolveBadArguments;
              return;
            }
            at(L, nact) = -i;
          }
        } else {
          at(IRE, i) = 0;
        }
        if ((kind == 2 || kind == 3) && upper_present(i) && at(IRE, i) == 0 &&
            at(x, i) > at(CS, i) - tol) {
          at(x, i) = at(CS, i);
          at(IRE, i) = 1;
          if (!hard) {
            nact = nact + 1;
            int cell = i;
            if (ANFM01(Q, ldQ, R, ldH, x, W, n, nact, cell, unit) != 0) {
              IND = kSolveBadArguments;
              return;
            }
            at(L, nact) = i;
          }
        }
      }
    }
    for (int k = 1; k <= ah; ++k) {
      const double v = zva::blas::ddot(n, ineq_col(k), 1, x, 1) - at(b, ae + k);
      at(W, n + k) = v;
      // An inequality whose value a'x - b exceeds -tol is marked active, so inactive inequalities
      // have negative values.
      at(IRE, n + k) = v > -tol ? 1 : 0;
    }
    if (hard) {
      int word = 22;
      // OPTR01 gets the work area beyond W(n+ah), so that the inequality values just stored
      // survive.
      OPTR01(A, ldA, Q, ldQ, R, ldH, CI, CS, b, x, &at(W, n + ah + 1), L, IRE, kind, n, nact, ae,
             neq_kept, ah, IND, print_level, unit, word);
      mode = 2;
      // The equalities may have moved x: the inactive inequality values follow.
      for (int k = 1; k <= ah; ++k) {
        // Active inequalities get value 0; only the inactive ones are recomputed at the new x.
        at(W, n + k) =
            at(IRE, n + k) == 0 ? zva::blas::ddot(n, ineq_col(k), 1, x, 1) - at(b, ae + k) : 0.0;
      }
    }
  }
  // 5. Mode 1: the feasible-point phase from x = 0.
  if (start == 1) {
    for (int i = 1; i <= n; ++i) at(x, i) = 0.0;
    if (hard || kind >= 1) {
      // Word 11 asks OPTR01 for the curvature bookkeeping; mode reports the word OPTR01 leaves.
      int word = bookkeeping ? 11 : 1;
      OPTR01(A, ldA, Q, ldQ, R, ldH, CI, CS, b, x, W, L, IRE, kind, n, nact, ae, neq_kept, ah, IND,
             print_level, unit, word);
      mode = word;
      if (IND == kSingularFactor) return;
      if (IND < 0) {
        // A negative phase-1 result is shifted by kPhase1Offset into its own range of codes before
        // returning.
        IND = IND + kPhase1Offset;
        if (print_level >= 7 && print_level <= 10) say(IND);
        return;
      }
      // OPTR01 leaves the inequality values at W(3n+1..3n+ah); they move to the slots the
      // iteration reads.
      for (int k = 1; k <= ah; ++k) at(W, n + k) = at(W, 3 * n + k);
    }
  }
  // 6. Curvature bookkeeping, residuals and soft constraints.
  int c = -1;
  // c = -1 switches the count off; otherwise c - c0 is the number of hard constraints added since
  // the start, which is passed to the factor routines.
  int c0 = 0;
  if (bookkeeping) {
    c = nact;
    c0 = nact;
  }
  // A warm start trusts its marks: soft constraints marked ±1 sit at their kink with residual 0,
  // and the others get s'x - t.
  if (start == 3) {
    for (int k = 1; k <= ah; ++k) {
      at(W, n + k) =
          at(IRE, n + k) == 0 ? zva::blas::ddot(n, ineq_col(k), 1, x, 1) - at(b, ae + k) : 0.0;
    }
    for (int k = 1; k <= nsoft; ++k) {
      const int mark = at(IRE, nh + k);
      at(W, nh + k) =
          (mark == 1 || mark == -1) ? 0.0 : zva::blas::ddot(n, soft_col(k), 1, x, 1) - at(t, k);
    }
  } else {
    for (int k = 1; k <= nsoft; ++k) at(W, nh + k) = 0.0;
    // Cold starts clear the soft marks before classify_soft_constraints assigns them.
    if (start == 1 || start == 2) {
      for (int k = 1; k <= nsoft; ++k) at(IRE, nh + k) = 0;
    }
    IND = 0;
    if (classify_soft_constraints(S, ldS, x, t, Q, ldQ, R, ldH, &at(W, nh + 1), &at(IRE, nh + 1), L,
                                  nh, ai, aj, nsoft, n, nact, IND, unit) != 0) {
      IND = kSolveBadArguments;
      return;
    }
  }
  // 7. The first factor of the reduced Hessian.
  bool vertex = false;
  bool growth = false;
  int state = 0;
  int m = 0;
  const int growth_offset = 10 * ldQ;
  // With n active constraints the null space is empty: no reduced factor is needed and the
  // stationarity test runs at once.
  if (nact == n) {
    vertex = true;
    state = 2;
    m = 0;
  } else {
    m = n - nact;
    // Mode -2 keeps the caller's reduced-Hessian factor in HR.
    if (start != -2) {
      IND = 0;
      if (ANFM03(HR, ldH, F_at(nact), ldH, Z_at(nact), ldQ, W, pivots, n, m, IND, c - c0, unit) !=
          0) {
        IND = kSolveBadArguments;
        return;
      }
      // ANFM03 signals growth by lowering IND by 10*ldQ; the flag is kept and the offset removed.
      if (IND <= -growth_offset) {
        IND += growth_offset;
        growth = true;
      }
      // ANFM03 returning n while no hard constraint has been added since the start is reported as
      // unbounded.
      if (IND == n && c == c0) {
        IND = kUnbounded;
        if (print_level >= 7) say(IND);
        return;
      }
    }
  }

  // The iteration.
  int dmode = 0;       // direction mode: 10 reuse the reduced gradient, 1 after a drop
  int pending = 0;     // constraint to orient against; then the direction's flag
  int icicla = 0;      // additions in a row without a step
  int added_last = 0;  // the last two constraints added without a step
  int added_before = 0;
  int last_drop_pos = 0;
  int stall = 0;
  bool opposite_put_back = false;
  double step = 0.0;
  // The gradient shares W(1..n); the direction shares W(cG..cG+n-1) with the multipliers, which
  // are read before the direction overwrites them.
  double* g = W;
  double* dir = &at(W, cG);
  auto print_trace = [&](int dropped, int kind_of_curvature, int added) {
    optr03_print(x, W, &at(IRE, nh + 1), L, 0.0, n, dropped, nact, nsoft, kind_of_curvature, icicla,
                 added, ae, neq_kept, kTraceMessage, print_level, unit, iteration_limit);
  };
  auto penalized = [&] {
    return penalized_objective(HR, ldH, S, ldS, p, t, x, W, w, cG, n, ai, aj);
  };

  for (;;) {
    // 1. Reset.
    pending = 0;
    int dropped = 0;
    int soft_request = 0;
    // After the bound opposite a dropped one is added, state 2 forces the stationarity test in
    // this pass.
    if (opposite_put_back) state = 2;
    opposite_put_back = false;

    // 2. Gradient, unless the last pass added a constraint without a step.
    if (icicla == 0) {
      lower_symmetric_times(HR, ldH, n, x, g);
      vector_add_in_place(n, p, 1, g, 1);
      // g = w (Hx + p), plus the column of each soft constraint marked 2, minus that of each
      // two-sided one marked -2.
      if (w != 1.0) zva::blas::dscal(n, w, g, 1);
      for (int k = 1; k <= nsoft; ++k) {
        const int mark = at(IRE, nh + k);
        if (mark == 2) {
          vector_add_in_place(n, soft_col(k), 1, g, 1);
        } else if (mark == -2 && k <= ai) {
          vector_subtract_in_place(n, soft_col(k), 1, g, 1);
        }
      }
    }

    // 3. Stationarity and multipliers.
    bool tested = false;
    double minv = big;
    int ppos = 0;
    double lam = 0.0;
    double ratio = 0.0;
    if (state >= 2) {
      if (!vertex) {
        // W(cG+n-1+dd) = Q(:, n+1-dd)' g for dd = 1..m.
        column_products(addr(Q, ldQ, 1, n + 1 - m), ldQ, n, m, g, true, &at(W, cG + n));
        // ratio = |Z'g| / (max|g(i)| + 1). When it reaches dep_tol, x is not stationary on the
        // active set; stall then counts such passes in a row.
        ratio = zva::blas::dnrm2(m, &at(W, cG + n), 1) / (vector_max_abs(n, g, 1) + 1.0);
      }
      if (ratio >= dep_tol) {
        dmode = 10;
        ++stall;
      } else if (stall > 0) {
        stall = 0;
      }
      // Multipliers are computed on the first pass of a run or on the third non-stationary pass in
      // a row; when only equalities are active, they are computed for printing or for the
      // objective report only.
      if ((stall == 0 || stall == 3) &&
          (nact > neq_kept || (nact > 0 && (print_level >= 8 || obj_index == 1)))) {
        // Multipliers solve R lambda = -Q1'g, with Q1 the first nact columns of Q.
        column_products(Q, ldQ, n, nact, g, false, &at(W, cG));
        for (int k = 1; k <= nact; ++k) at(W, cG - 1 + k) = -at(W, cG - 1 + k);
        int st = 0;
        triangular_solve_guarded(R, ldH, nact, &at(W, cG), &at(W, cG), 2, st);
        if (st < 0) {
          IND = st;
          return;
        }
        if (nact > neq_kept) {
          tested = true;
          // Test value: a hard constraint uses lambda, a two-sided soft one 1 - |lambda|, and a
          // one-sided soft one min(lambda, 1 - lambda). Example: lambda = 1.2 for a one-sided soft
          // constraint gives -0.2. With the strict comparison, the first entry wins a tie.
          for (int k = neq_kept + 1; k <= nact; ++k) {
            const int cc = at(L, k);
            const double lk = at(W, cG - 1 + k);
            double tv = lk;
            if (cc > nh) {
              tv = cc - nh <= ai ? 1.0 - std::fabs(lk) : std::min(lk, 1.0 - lk);
            }
            if (ppos == 0 || tv < minv) {
              minv = tv;
              ppos = k;
              lam = lk;
            }
          }
        }
      }
    }

    // 4. Drop the constraint with the smallest test value.
    if (tested && minv <= tol) {
      // A degenerate test value (within ±tol) saves the multipliers at W(cG+n), so step 5 can put
      // them back.
      if (minv >= -tol) {
        zva::blas::dcopy(nact, &at(W, cG), 1, &at(W, cG + n), 1);
      }
      if (stall > 0) stall = 0;
      if (nact > 1) {
        int st = 0;
        // With a single active constraint, no column is deleted from the factors.
        if (ANFM02(Q, ldQ, R, ldH, n, nact, ppos, unit, st) != 0) {
          IND = st;
          return;
        }
      }
      dropped = at(L, ppos);
      // A dropped general constraint is at its boundary, so its stored value is 0.
      if (dropped > n) at(W, dropped) = 0.0;
      at(IRE, dropped < 0 ? -dropped : dropped) = 0;
      // Later entries shift down to close the gap; last_drop_pos remembers where the gap was, for
      // the cycling test.
      for (int k = ppos; k <= nact - 1; ++k) at(L, k) = at(L, k + 1);
      last_drop_pos = ppos;
      if (vertex) {
        m = 0;
        IND = 0;
      }
      // ANFM06 extends the reduced-Hessian factor by the new null-space column Q(:, nact).
      if (ANFM06(addr(Q, ldQ, 1, nact), ldQ, HR, ldH, &at(W, cG), pivots, n, m, IND, unit) != 0) {
        IND = kSolveBadArguments;
        return;
      }
      nact = nact - 1;
      vertex = false;
      const bool hard_dropped = dropped < 0 || dropped <= nh;
      // Dropping a hard constraint lowers the count since the start; when nothing was added since
      // the start and the factor is negative (IND < 0), the problem is reported as unbounded.
      if (c != -1 && hard_dropped) {
        c = c - 1;
      } else if (c == c0 && IND < 0) {
        IND = kUnbounded;
        if (print_level >= 7) say(IND);
        return;
      }
      dmode = 1;
    }

    // 5. A degenerate multiplier.
    if (tested && std::fabs(minv) <= tol) {
      if (IND < 0 || IND > m) {
        // When the factor result lies outside 1..m, the direction is oriented against the dropped
        // constraint, with the sign flipped when lambda is within tol of 1.
        pending = std::fabs(lam - 1.0) <= tol ? -dropped : dropped;
      } else {
        // Put the saved multipliers back without the dropped one.
        for (int k = 1; k <= ppos - 1; ++k) at(W, cG - 1 + k) = at(W, cG + n - 1 + k);
        for (int k = ppos; k <= nact; ++k) at(W, cG - 1 + k) = at(W, cG + n + k);
        if (dropped > nh && std::fabs(lam) > tol) {
          // A soft constraint stays at its kink: back into the factors.
          at(W, cG + nact) = lam;
          nact = nact + 1;
          at(L, nact) = dropped;
          at(IRE, dropped) = 1;
          int cell = 0;
          if (ANFM04(Q, ldQ, R, ldH, soft_col(dropped - nh), &at(W, cG + n), pivots, n, nact, cell,
                     unit) != 0) {
            IND = kSolveBadArguments;
            return;
          }
          if (cell == -1) {
            nact = nact - 1;
            at(IRE, dropped) = 0;
            IND = kSingularFactor;
            return;
          }
          // The drop extended the reduced-Hessian factor; refactorise it at the
          // order the put-back leaves.
          m = n - nact;
          IND = 0;
          if (m >= 1) {
            if (ANFM03(HR, ldH, F_at(nact), ldH, Z_at(nact), ldQ, &at(W, cG + n), pivots, n, m, IND,
                       c - c0, unit) != 0) {
              IND = kSolveBadArguments;
              return;
            }
            growth = IND <= -growth_offset;
            if (growth) IND += growth_offset;
          }
          vertex = nact == n;
          dropped = 0;
          dmode = 0;
        }
      }
    }

    // 6. Termination.
    if (state >= 2 && minv >= -tol && pending == 0 && (ratio < dep_tol || stall > 2)) {
      IND = kLocalMinimum;
      refine_on_active_constraints(Q, ldQ, R, ldH, A, ldA, b, S, ldS, t, CI, CS, x,
                                   &at(W, cG + nact), L, n, nact, ae, neq_kept, nh, unit, IND);
      if (IND == kRefinementBadList) return;
      double objective = 0.0;
      if (obj_index != 0) {
        // obj_index returns the position of the objective in W; at print level 8 and above, the
        // Kuhn-Tucker residual follows it.
        obj_index = cG + nact;
        objective = penalized();
        at(W, obj_index) = objective;
      }
      double kt = 0.0;
      if (print_level >= 8) {
        kuhn_tucker_residual(S, ldS, A, ldA, g, &at(W, cG), &at(W, cG + nact), L, kt, n, nact,
                             neq_kept, ae, nh, cG);
        if (obj_index != 0) {
          at(W, obj_index) = objective;
          at(W, obj_index + 1) = kt;
        }
      }
      if (print_level >= 7) {
        optr03_print(x, W, IRE, L, kt, n, dropped, nact, cG, obj_index, 0, 0, ae, neq_kept,
                     kLocalMinimum, print_level, unit, iteration_limit);
      }
      return;
    }

    // 7. Direction; a soft constraint dropped here first puts its penalty term
    // back into the gradient.
    if (dropped > nh) {
      const int k = dropped - nh;
      // The penalty term of the dropped soft constraint rejoins the gradient with the sign of its
      // multiplier.
      if (lam > 0.0) {
        vector_add_in_place(n, soft_col(k), 1, g, 1);
      } else if (lam < 0.0 && k <= ai) {
        vector_subtract_in_place(n, soft_col(k), 1, g, 1);
      }
    }
    {
      const int pv = pending < 0 ? -pending : pending;
      // A pending general constraint supplies its own column; otherwise the gradient is passed.
      const double* released = pv > n ? general_col(pv) : g;
      compute_search_direction(Z_at(nact), ldQ, F_at(nact), ldH, g, released, &at(W, cG + n), dir,
                               pivots, w, m, n, IND, dmode, pending, step, unit);
    }
    state = pending;
    // For the trace: 1 after an orientation, 0 when the factor result lies in 1..m, -1 otherwise.
    const int curvature_kind = state == 1 ? 1 : (IND > 0 && IND <= m ? 0 : -1);

    // 8. Constraints that block at zero distance. The start's count of active
    // constraints (c = c0 in modes 4 to 6) changes nothing here: skipping the
    // bounds and inequalities then would let x cross an inactive inequality.
    int chosen = 0;
    {
      // Row i of Z below dep_tol means the bound depends on the active set: its direction
      // component is zeroed rather than added.
      auto row_of_z_independent = [&](int i) {
        return zva::blas::dnrm2(m, addr(Q, ldQ, i, nact + 1), ldQ) >= dep_tol;
      };
      if (kind >= 1) {
        // The first blocking bound ends the scan, so the lowest index wins, with the upper bound
        // tested before the lower.
        for (int i = 1; i <= n && chosen == 0; ++i) {
          if (at(IRE, i) != 0) continue;
          double& di = at(dir, i);
          if ((kind == 2 || kind == 3) && upper_present(i) && di > tol &&
              at(x, i) >= at(CS, i) - tol) {
            if (row_of_z_independent(i)) {
              chosen = i;
            } else {
              di = 0.0;
            }
          } else if (kind != 2 && lower_present(i) && di < -tol && at(x, i) <= at(CI, i) + tol) {
            if (row_of_z_independent(i)) {
              chosen = -i;
            } else {
              di = 0.0;
            }
          }
        }
      }
      for (int k = 1; k <= ah && chosen == 0; ++k) {
        if (at(IRE, n + k) == 1) continue;
        const double ad = zva::blas::ddot(n, ineq_col(k), 1, dir, 1);
        // a'd is stored so step 12 can update the inequality value by step * a'd.
        at(W, cG + n + k - 1) = ad;
        // An inequality at its boundary blocks when d moves a'x upward; it is taken only if Z'a is
        // not negligible.
        if (at(W, n + k) >= -tol && ad > tol) {
          double* za = &at(W, cG + n + ah + nsoft);
          for (int j = 1; j <= m; ++j) {
            at(za, j) = zva::blas::ddot(n, addr(Q, ldQ, 1, nact + j), 1, ineq_col(k), 1);
          }
          if (zva::blas::dnrm2(m, za, 1) >= dep_tol) {
            chosen = n + k;
          } else {
            at(W, cG + n + k - 1) = 0.0;
          }
        }
      }
    }
    // Soft constraints: candidates at their kink, or a rescaled step.
    for (int k = 1; k <= nsoft && chosen == 0; ++k) {
      const int cc = nh + k;
      if (at(IRE, cc) == 1) continue;
      const double sd = zva::blas::ddot(n, soft_col(k), 1, dir, 1);
      at(W, cG - 1 + cc) = sd;
      if (at(IRE, cc) == 2 || at(IRE, cc) == -2 || cc == dropped) continue;
      // A two-sided soft constraint is a candidate whenever d moves s'x; a one-sided one only when
      // s'd > tol and its residual is at least -tol.
      const bool candidate = k > ai ? (sd > tol && at(W, cc) >= -tol) : std::fabs(sd) > tol;
      if (!candidate) continue;
      // After a drop, column nact+1 of Q holds the released direction and is left out of the
      // independence test.
      const int j0 = dropped != 0 ? nact + 2 : nact + 1;
      double* proj = &at(W, cG + n + ah + nsoft);
      for (int j = j0; j <= n; ++j) {
        at(proj, j - j0 + 1) = zva::blas::ddot(n, addr(Q, ldQ, 1, j), 1, soft_col(k), 1);
      }
      if (zva::blas::dnrm2(n - j0 + 1, proj, 1) >= dep_tol) {
        chosen = cc;
        break;
      }
      if (dropped == 0) {
        at(W, cG - 1 + cc) = 0.0;
        continue;
      }
      // Without independence, the soft constraint is compared with the dropped one along q = Q(:,
      // nact+1). rho is the ratio of their components, with a lower bound's component negated.
      const double* qf = addr(Q, ldQ, 1, nact + 1);
      const double aq = zva::blas::ddot(n, qf, 1, soft_col(k), 1);
      if (std::fabs(aq) < eps) {
        at(W, cG - 1 + cc) = 0.0;
        continue;
      }
      if (state != 1) soft_request = 10;
      double qa_dr;
      if (dropped < 0) {
        qa_dr = -at(qf, -dropped);
      } else if (dropped <= n) {
        qa_dr = at(qf, dropped);
      } else {
        qa_dr = zva::blas::ddot(n, qf, 1, general_col(dropped), 1);
      }
      const double rho = aq / qa_dr;
      const bool dr_hard = dropped < 0 || dropped <= nh;
      const bool dr_abs = !dr_hard && dropped - nh <= ai;
      const bool dr_pos = !dr_hard && !dr_abs;
      // b3 is a margin that depends on the types of both constraints and on rho and lambda; b6 is
      // the sign of the soft column's entry into the gradient.
      double b3 = -1.0;
      int b6 = 0;
      if (k > ai) {
        if (rho < -tol) {
          if (dr_hard || (dr_pos && lam < -tol)) {
            b3 = lam - rho;
            b6 = 1;
          } else if (dr_abs && lam < -tol) {
            b3 = minv - rho;
            b6 = 1;
          }
        } else if (rho > tol) {
          if ((dr_abs || dr_pos) && lam > tol) {
            b3 = rho + minv;
            b6 = 1;
          }
        }
      } else if (dr_hard || (dr_pos && lam < -tol)) {
        b3 = std::fabs(rho) + lam;
        b6 = rho > tol ? -1 : 1;
      } else {
        b3 = std::fabs(rho) - std::fabs(lam) + 1.0;
        b6 = ((lam < -tol && rho > tol) || (lam > tol && rho < -tol)) ? -1 : 1;
      }
      // A margin at or below tol does not add the constraint. In state 1 the step is rescaled by f
      // = rho b6 / lambda' + 1; example: rho = 0.5, b6 = 1, lambda = 0.25 give lambda' = 0.75 and
      // f = 1.667.
      if (b3 <= tol) {
        if (state != 1) continue;
        const double lam_prime =
            lam > 0.0 ? 1.0 - lam : (lam < 0.0 && dr_abs ? -(lam + 1.0) : -lam);
        // A multiplier at the end of its interval gives no finite rescale.
        if (std::fabs(lam_prime) > tol) {
          const double f = rho * b6 / lam_prime + 1.0;
          if (dmode != 0) {
            step = step * f;
          } else {
            zva::blas::dscal(n, f, dir, 1);
          }
        }
        if (b6 == 1) {
          vector_add_in_place(n, soft_col(k), 1, g, 1);
        } else if (b6 == -1) {
          vector_subtract_in_place(n, soft_col(k), 1, g, 1);
        }
        at(W, cG - 1 + cc) = 0.0;
        continue;
      }
      // Otherwise the soft constraint is queued at L(nact+1): taken at once after an orientation,
      // else passed to the step routine as request 11.
      at(L, nact + 1) = cc;
      if (state == 1) {
        state = 2;
        chosen = cc;
        break;
      }
      soft_request = 11;
    }

    bool add_without_step = false;
    bool take_step = false;
    bool add_after_step = false;
    if (chosen != 0) {
      at(L, nact + 1) = chosen;
      add_without_step = true;
    } else {
      // 9. Step length.
      int word = state;
      // State 0 becomes word 2 when the factor result lies in 1..m; a soft request adds 100 or 10.
      if (word == 0) word = (IND > m || IND <= 0) ? 0 : 2;
      if (state != 1) word += soft_request == 11 ? 100 : (soft_request == 10 ? 10 : 0);
      compute_step_length(S, ldS, t, CI, CS, x, step, W, IRE, &at(L, nact + 1), kind, n, ah, ai, aj,
                          nact, word);
      state = word;
      // 10. What the step routine found.
      if (state == -1) {
        IND = kUnbounded;
        if (print_level >= 7) say(IND);
        return;
      }
      // A blocking result must name the constraint in L(nact+1).
      if ((state == 1 || state == 3 || state == 11) && at(L, nact + 1) == 0) {
        // A step that reports a blocking constraint but names none would move x
        // by an unbounded length: stop before moving.
        IND = kNoConstraintToAdd;
        return;
      }
      // State 0 from the step routine is a zero step: the constraint is added without moving.
      if (state == 0) {
        state = 2;
        add_without_step = true;
      } else {
        // A real step ends the run of no-step additions and its cycling record.
        if (icicla > 0) {
          icicla = 0;
          added_last = 0;
          added_before = 0;
        }
        take_step = true;
        add_after_step = state != 2;
      }
    }

    if (add_without_step) {
      // 11. Addition without a step, with the cycling test.
      const int q = at(L, nact + 1);
      const int j = icicla + 1;
      // Cycling is declared when the no-step additions outnumber the active constraints, or when
      // the constraint added two passes ago returns while nact equals the last drop position.
      if ((j > nact && nact > 0) || (q == added_before && nact == last_drop_pos)) {
        IND = kDegenerateCycling;
        if (print_level >= 7) say(IND);
        return;
      }
      icicla = j;
      added_before = added_last;
      added_last = q;
      if (print_level >= 9) print_trace(dropped, curvature_kind, q);
    }
    if (take_step) {
      // 12. Move along d.
      if (print_level >= 9)
        print_trace(dropped, curvature_kind, add_after_step ? at(L, nact + 1) : 0);
      // For states below 10, each inactive inequality value moves by step * a'd, using the a'd
      // stored in step 8.
      if (state < 10) {
        for (int k = 1; k <= ah; ++k) {
          if (at(IRE, n + k) != 0) continue;
          const double ad = at(W, cG + n + k - 1);
          at(W, n + k) = step == 1.0 ? at(W, n + k) + ad : ad * step + at(W, n + k);
        }
      }
      if (step == 1.0) {
        vector_add_in_place(n, dir, 1, x, 1);
      } else {
        zva::blas::daxpy(n, step, dir, 1, x, 1);
      }
    }
    if (add_without_step || add_after_step) {
      // 13. Add constraint q and update the factors.
      const int q = at(L, nact + 1);
      if (q == 0) {
        IND = kNoConstraintToAdd;
        return;
      }
      const int qv = q < 0 ? -q : q;
      // With n constraints active, any further one depends on them: R would
      // be singular. Rounding on data near the overflow threshold can lead
      // here; the factor update is not asked for an (n+1)-th column.
      if (nact >= n) {
        // A further column would make R singular, so the factor update is never asked for an
        // (n+1)-th one.
        IND = kSingularFactor;
        return;
      }
      const int m_old = m;
      // Read before nact grows: the leading diagonal entry of the current reduced factor, which
      // ANFM05 needs.
      const double diag1 = m_old >= 1 ? at(HR, ldH, 1, nact + 2) : 0.0;
      nact = nact + 1;
      // The old mark is kept so that a general constraint refused as dependent gets it back; a
      // bound gets 0.
      const int old_mark = at(IRE, qv);
      at(IRE, qv) = q < 0 ? -1 : 1;
      int cell = qv <= n ? q : 0;
      const double* col = qv <= n ? W : general_col(q);
      if (ANFM04(Q, ldQ, R, ldH, col, &at(W, cG), pivots, n, nact, cell, unit) != 0) {
        IND = kSolveBadArguments;
        return;
      }
      if (cell == -1) {
        // The constraint depends on the active ones: R would be singular.
        nact = nact - 1;
        at(IRE, qv) = qv <= n ? 0 : old_mark;
        IND = kSingularFactor;
        return;
      }
      if (c != -1 && (q < 0 || q <= nh)) c = c + 1;
      // Adding the bound opposite the one just dropped sets the flag that forces step 1 to set
      // state 2 on the next pass.
      if (dropped != 0 && qv <= n && q == -dropped) opposite_put_back = true;

      int cc = IND;
      if (growth && cc == -2) {
        cc = -1;
        IND = -1;
      }
      // cc selects the update. With m_old = 4: cc = 10 or 6 gives count 2; cc = -3 gives 2; cc of
      // -1, -5, 8 or 12 gives a full refactor; cc = 2 gives 4, and cc = -7 gives 2.
      if (m_old > 1) {
        int count = -1;
        bool refactor = false;
        if (2 * m_old < cc && cc < 3 * m_old) {
          count = 3 * m_old - cc;
        } else if (m_old < cc && cc < 2 * m_old) {
          count = 2 * m_old - cc;
        } else if (-m_old <= cc && cc < -1) {
          count = -cc - 1;
        } else if (cc == -1 || cc == -m_old - 1 || cc == 3 * m_old || cc == 2 * m_old) {
          refactor = true;
        } else {
          count = cc >= 0 ? m_old : -(m_old + cc) - 1;
        }
        int k_new = m_old - 1;
        int code = cc;
        if (refactor) {
          code = 0;
          if (ANFM03(HR, ldH, F_at(nact), ldH, Z_at(nact), ldQ, &at(W, cG), pivots, n, k_new, code,
                     c - c0, unit) != 0) {
            IND = kSolveBadArguments;
            return;
          }
        } else {
          // With the growth flag, ANFM05 gets one fewer than the count.
          const int d = growth ? count - 1 : count;
          if (ANFM05(HR, ldH, F_at(nact), ldH, Z_at(nact), ldQ, &at(W, cG),
                     &at(W, cG + 2 * (m_old - 1)), pivots, diag1, k_new, d, n, code, c - c0,
                     unit) != 0) {
            IND = kSolveBadArguments;
            return;
          }
        }
        growth = code <= -growth_offset;
        if (growth) code += growth_offset;
        IND = code;
        // A factor result of n after the addition is reported as unbounded.
        if (code == n) {
          IND = kUnbounded;
          if (print_level >= 7) say(IND);
          return;
        }
      }
      // Each addition removes one null-space column; with m_old of 1 or less, no factor is
      // updated.
      m = m_old - 1;
    }

    // 14. Soft constraints after a move.
    bool skip_15 = false;
    if (icicla == 0 && nsoft > 0) {
      // After a move the soft constraints are reclassified; flag 0 back forces a fresh direction.
      int flag = 1;
      if (classify_soft_constraints(S, ldS, x, t, Q, ldQ, R, ldH, &at(W, nh + 1), &at(IRE, nh + 1),
                                    L, nh, ai, aj, nsoft, n, nact, flag, unit) != 0) {
        IND = kSolveBadArguments;
        return;
      }
      if (flag == 0) {
        dmode = 0;
        skip_15 = true;
      }
    }
    // 15. After a drop: keep the released direction only while the factor allows.
    if (!skip_15 && dropped != 0 && dmode == 1 && state != 2) {
      // The released direction is given up when the last pivot has moved, or when IND falls
      // outside 1..n and is neither -n nor 1 - 2n.
      const bool pivot_moved = m >= 1 && at(pivots, m) != m;
      if (pivot_moved || (IND < 0 && IND != -n && IND != 1 - 2 * n) || IND > n) dmode = 0;
    }
    // 16. A step too long.
    if (state == 11) {
      // The step routine's state 11 ends the solve with the penalised objective stored at
      // W(cG+nact).
      obj_index = cG + nact;
      at(W, obj_index) = penalized();
      IND = kStepTooLong;
      if (print_level >= 7) say(IND);
      return;
    }
    // 17. Vertex and pass count.
    vertex = nact == n;
    if (vertex) {
      state = 2;
      m = 0;
    }
    ++iteration_limit;
    // Above print level 50, debug lines are written, with W(cG+n..) as scratch for the diagonal of
    // H.
    if (print_level > 50) write_debug_lines(HR, ldH, p, x, n, icicla, step, &at(W, cG + n));
    if (iteration_limit > limit) {
      IND = kIterationLimit;
      if (print_level >= 7) say(IND);
      return;
    }
  }
}

}  // namespace zva::qp
