/*
 * Finds a point that meets the equalities, the variable bounds and the hard inequalities, and
 * leaves the factorisation of its active set behind for the main solver. phase1_infeasibility
 * scores a point: it marks the violated constraints in IRE and builds minus the gradient of the
 * summed violation. OPTR01 first factors the independent equalities into Q and R with ANFM01 and
 * moves x onto them. It then picks a start set of active constraints and solves for the point
 * where they all hold. Last, it runs an active-set descent on the piecewise-linear infeasibility.
 * Q, R, LIST, IRE, nact and the slices of W carry state from one step to the next, so each step
 * depends on the order of the steps before it.
 */
#include "solvers/qp/feasible_point.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "solvers/qp/kernels.h"
#include "solvers/qp/orthogonal_factor.h"
#include "solvers/qp/qp_internal.h"
#include "solvers/qp/search_direction.h"
#include "solvers/qp/strided_helpers.h"
#include "toolkit/blas_lapack.h"
#include "toolkit/fortran_format.h"
#include "toolkit/output_channel.h"

namespace zva::qp {

using detail::addr;
using detail::at;
using zva::toolkit::FormatItem;
using zva::toolkit::write_with_format;

namespace {

// The end heading is a 30-character text; the message lines follow it.
constexpr std::string_view kEndTitle = "END OF  OPTR01.               ";

// Writes the frame of stars, the end heading, and then one message line, each at column 11.
void framed(int unit, std::string_view line1) {
  write_with_format(unit, "(////,80('*'),///,10X,A,/,10X,A)", {kEndTitle, line1});
}

void framed(int unit, std::string_view line1, std::string_view line2) {
  write_with_format(unit, "(////,80('*'),///,10X,A,/,10X,A,/,10X,A)", {kEndTitle, line1, line2});
}

// The first value shares the label's line at column 31. The colon stops output when only one value
// is given; any further values go one per line at column 31.
void print_point(int unit, const double* x, int n) {
  write_with_format(unit, "(//,10X,A,T31,E22.16,:,/,(T31,E22.16))",
                    {"POINT COMPUTED: X =", FormatItem::reals(x, n)});
}

void print_count(int unit, std::string_view text, std::int64_t count) {
  write_with_format(unit, "(///,10X,A,I4)", {text, count});
}

}  // namespace

// A bound marked ±1, or an inequality marked 1, is taken as active: it is neither tested nor
// re-marked. The violated terms add +1 (lower bound), -1 (upper bound) or -a_k (inequality) to
// grad, which gives minus the gradient of the sum.
void phase1_infeasibility(const double* Ain, int ldA, const double* CI, const double* CS,
                          const double* bin, const double* x, double* grad, int* IRE, int kind,
                          int n, int ah, int pmode, double& sum, int& infeasible) {
  const bool full = pmode == 1;
  infeasible = 0;
  std::int64_t off = 0;
  if (full) {
    sum = 0.0;
    for (int i = 1; i <= n; ++i) at(grad, i) = 0.0;
    // In the full evaluation the residuals go from grad(3n+1). OPTR01 passes W here and passes
    // &W(3n+1) to the test-only call, so in both cases resid(k) ends up at W(3n+k).
    off = 3 * static_cast<std::int64_t>(n);
  }
  const double tol = detail::activity_tolerance(detail::machine_precision());
  const double sqrt_big = detail::absent_bound_threshold();

  if (kind >= 1) {
    for (int i = 1; i <= n; ++i) {
      const bool active = at(IRE, i) == 1 || at(IRE, i) == -1;
      bool lower_violated = false;
      // A lower bound below -sqrt_big counts as absent and is always met. An upper bound above
      // +sqrt_big is treated the same way below.
      if (!active && (kind == 1 || kind == 3)) {
        if (at(CI, i) >= -sqrt_big && at(CI, i) - tol > at(x, i)) {
          infeasible = 1;
          if (!full) return;
          at(IRE, i) = -2;
          sum = (sum + at(CI, i)) - at(x, i);
          at(grad, i) = 1.0;
          lower_violated = true;
        } else if (full) {
          at(IRE, i) = 0;
        }
      }
      // Skipping the upper test after a lower violation keeps the else branch at the upper test
      // from resetting the -2 mark to 0 when kind is 3.
      if (!active && !lower_violated && (kind == 2 || kind == 3)) {
        if (at(CS, i) <= sqrt_big && at(x, i) > at(CS, i) + tol) {
          infeasible = 1;
          if (!full) return;
          at(IRE, i) = 2;
          sum = (sum + at(x, i)) - at(CS, i);
          at(grad, i) = -1.0;
        } else if (full) {
          at(IRE, i) = 0;
        }
      }
    }
  }
  // An active inequality gets residual 0 and no test, so its residual slot doesn't hold its real
  // a'x - b.
  for (int k = 1; k <= ah; ++k) {
    if (at(IRE, n + k) == 1) {
      at(grad, off + k) = 0.0;
      continue;
    }
    const double r = zva::blas::ddot(n, addr(Ain, ldA, 1, k), 1, x, 1) - at(bin, k);
    at(grad, off + k) = r;
    if (r > tol) {
      infeasible = 1;
      if (!full) return;
      at(IRE, n + k) = 2;
      vector_subtract_in_place(n, addr(Ain, ldA, 1, k), 1, grad, 1);
      sum = sum + r;
    } else if (full) {
      at(IRE, n + k) = 0;
    }
  }
}

void OPTR01(const double* A, int ldA, double* Q, int ldQ, double* R, int ldR, const double* CI,
            const double* CS, const double* b, double* x, double* W, int* LIST, int* IRE, int kind,
            int n, int& nact, int ae, int& neq_kept, int ah, int& IND, int print_level,
            int output_unit, int& mode) {
  const int unit = output_unit;
  // 1. Validation.
  if (ae < 0 || ah < 0 || kind < 0 || kind > 3) {
    if (unit <= 0) {
      framed(zva::toolkit::kDefaultChannel, "INVALID NUMBER FOR THE WRITING CHANEL.");
    } else {
      framed(unit, "INVALID INTEGER VARIABLES.");
    }
    IND = kPhase1BadArguments;
    return;
  }
  if (unit <= 0) {
    framed(zva::toolkit::kDefaultChannel, "INVALID NUMBER FOR THE WRITING CHANEL.");
    IND = kPhase1BadArguments;
    return;
  }
  // The constraint matrix is read only when there are hard constraints, so a
  // bounds-only problem may pass any leading dimension.
  if (n < 2 || mode < 1 || mode > 22 || (ae + ah > 0 && ldA < n) || ldQ < n || ldR < n) {
    framed(unit, "INVALID INTEGER VARIABLES.");
    IND = kPhase1BadArguments;
    return;
  }
  // 2. Constants.
  const double eps = detail::machine_precision();
  const double tol = detail::activity_tolerance(eps);
  const double big = zva::toolkit::overflow_threshold();
  const double sqrt_big = std::sqrt(big);
  // A bound counts as present only within sqrt of the overflow threshold. Beyond that it is
  // treated as absent everywhere in this routine.
  auto lower_present = [&](int i) { return at(CI, i) >= -sqrt_big; };
  auto upper_present = [&](int i) { return at(CS, i) <= sqrt_big; };

  // 3. Bounds and marks.
  const bool keep_marks = mode == 2 || mode == 4 || mode == 12 || mode == 14 || mode == 22;
  for (int i = 1; i <= n; ++i) {
    if (kind == 3 && lower_present(i) && upper_present(i) && at(CI, i) > at(CS, i)) {
      write_with_format(unit, "(////,80('*'),///,10X,A,/,10X,A,I5)",
                        {kEndTitle, "CI(I).GT.CS(I) FOR I=", i});
      IND = kPhase1BadArguments;
      return;
    }
    if (keep_marks && kind >= 1) {
      if (at(IRE, i) < -1 || at(IRE, i) > 1) {
        framed(unit, "INCORRECT VECTOR IRE.");
        IND = kPhase1BadArguments;
        return;
      }
    } else {
      at(IRE, i) = 0;
    }
  }
  for (int k = 1; k <= ah; ++k) {
    if (keep_marks) {
      if (at(IRE, n + k) != 0 && at(IRE, n + k) != 1) {
        framed(unit, "INCORRECT VECTOR IRE.");
        IND = kPhase1BadArguments;
        return;
      }
    } else {
      at(IRE, n + k) = 0;
    }
  }

  // 4. Counters.
  IND = 0;
  // Iteration cap of four per constraint and variable; for example n=3, ae=1, ah=2 gives 24.
  const std::int64_t limit = 4 * (static_cast<std::int64_t>(n) + ae + ah);
  // When x is all zeros, the equality residuals below reduce to b and the dot products are
  // skipped.
  const bool x_zero = vector_max_abs(n, x, 1) == 0.0;

  // 5. The mode word.
  bool factor_only = false;
  bool light = false;
  int m = mode;
  if (m > 20) {
    m -= 20;
    factor_only = true;
  } else if (m > 10) {
    m -= 10;
  } else {
    light = true;
  }
  mode = m;

  // Ain and bin point past the equalities, so column k of Ain and bin(k) belong to hard inequality
  // k.
  const double* Ain = addr(A, ldA, 1, ae + 1);
  const double* bin = b + ae;
  auto ineq_col = [&](int k) { return addr(A, ldA, 1, ae + k); };
  // Right side of active constraint c (list position kk).
  auto rhs = [&](int kk) {
    const int c = at(LIST, kk);
    if (kk <= neq_kept) return at(b, c);
    if (c < 0) return -at(CI, -c);
    if (c <= n) return at(CS, c);
    return at(b, ae + c - n);
  };
  // Adds constraint c (a bound, or general column col) at position nact+1 when
  // it is independent of the active ones.
  bool refused = false;
  // A bound passes its signed number as cell; a general constraint passes 0 with its column. If
  // ANFM01 returns a nonzero status, refused is set and the routine later stops with the
  // bad-arguments code. If ANFM01 gives back cell -1, the constraint is dependent: it is turned
  // away quietly and LIST is left unchanged.
  auto try_add = [&](int c, const double* col) {
    int cell = (c >= -n && c <= n) ? c : 0;
    if (ANFM01(Q, ldQ, R, ldR, col, &at(W, 2 * n + 1), n, nact + 1, cell, unit) != 0) {
      refused = true;
      return false;
    }
    if (cell == -1) return false;
    nact = nact + 1;
    at(LIST, nact) = c;
    return true;
  };

  // The general start below takes of its own choice only constraints well
  // clear of the active ones. One that depends on them in exact arithmetic
  // (two equalities that agree on several variables, less some bounds, span
  // a bound) can pass ANFM01's dependence test by its rounding alone; the
  // start point solved through that nearly singular factor then lies 1e14
  // away with the equalities broken, and the phases after it never repair
  // them. A constraint left out only makes the start less than a vertex.
  const double start_tol = start_dependence_tolerance(eps);
  // A bound column has unit length; a general column is measured by its norm. With eps near
  // 2.2e-16, start_tol is about 1.5e-8, so a column of norm 10 stays only if |R(nact,nact)| is at
  // least 1.5e-7. A stale LIST(nact+1) entry left behind by a rejection is overwritten by the next
  // addition.
  auto try_add_at_start = [&](int c, const double* col) {
    const double size = (c >= -n && c <= n) ? 1.0 : zva::blas::dnrm2(n, col, 1);
    if (!try_add(c, col)) return false;
    if (std::fabs(at(R, ldR, nact, nact)) >= start_tol * size) return true;
    // The last column of the factor leaves it as it came: Q stays an
    // orthogonal basis whose first nact - 1 columns span the others.
    nact = nact - 1;
    return false;
  };

  // 6. The equalities.
  if (m <= 2) {
    if (ae == 0) nact = 0;
    neq_kept = ae;
    for (int i = 1; i <= n; ++i) at(W, i) = 0.0;
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) at(Q, ldQ, i, j) = i == j ? 1.0 : 0.0;
    }
    if (ae >= 1) {
      int independent = 0;
      int dependent_slot = ae;
      for (int j = 1; j <= ae; ++j) {
        // With n independent equalities the factor is full: any further one is
        // dependent, and its residual is tested below.
        int cell = -1;
        if (independent < n) {
          cell = 0;
          if (ANFM01(Q, ldQ, R, ldR, addr(A, ldA, 1, j), W, n, independent + 1, cell, unit) != 0) {
            IND = kPhase1BadArguments;
            return;
          }
        }
        if (cell == -1) {
          at(LIST, dependent_slot) = j;
          --dependent_slot;
        } else {
          ++independent;
          at(LIST, independent) = j;
        }
      }
      neq_kept = independent;
    }
    // W(k) holds the residual of kept equality k. The triangular solve and the product with the
    // first neq_kept columns of Q turn these residuals into the correction d, and adding d to x
    // makes the kept equalities hold.
    if (neq_kept >= 1) {
      for (int k = 1; k <= neq_kept; ++k) {
        const int j = at(LIST, k);
        at(W, k) = x_zero ? at(b, j) : at(b, j) - zva::blas::ddot(n, addr(A, ldA, 1, j), 1, x, 1);
      }
      int st = 0;
      triangular_solve_guarded(R, ldR, neq_kept, W, &at(W, n + 1), 1, st);
      if (st < 0) {
        IND = st;
        return;
      }
      double* d = &at(W, 2 * n + 1);
      matrix_product(Q, ldQ, &at(W, n + 1), neq_kept, d, n, n, neq_kept, 1);
      if (x_zero) {
        zva::blas::dcopy(n, d, 1, x, 1);
      } else {
        vector_add_in_place(n, d, 1, x, 1);
      }
    }
    // A dependent equality is met only if its residual at the new x is within tol. Any one that
    // misses means the equalities have no common solution.
    for (int k = neq_kept + 1; k <= ae; ++k) {
      const int j = at(LIST, k);
      const double r =
          neq_kept == 0 ? at(b, j) : at(b, j) - zva::blas::ddot(n, addr(A, ldA, 1, j), 1, x, 1);
      if (std::fabs(r) > tol) {
        IND = kPhase1EqualitiesInconsistent;
        if (print_level >= 11) framed(unit, "THE SYSTEM OF EQUALITY CONSTRAINTS HAS NOT SOLUTION");
        return;
      }
    }
    nact = neq_kept;
  }

  // 7. The independent equalities.
  if (print_level >= 12 && neq_kept >= 1) {
    // Printed as n + column; the list is restored afterwards.
    for (int k = 1; k <= neq_kept; ++k) at(LIST, k) += n;
    write_with_format(
        unit, "(////,80('*'),///,10X,A,//,(10X,20(2X,I4)))",
        {"THE INDEPENDENT LINEAR EQUALITY CONSTRAINTS ARE:", FormatItem::integers(LIST, neq_kept)});
    for (int k = 1; k <= neq_kept; ++k) at(LIST, k) -= n;
  }

  // 8. The constraints marked active.
  if (m == 2) {
    if (kind >= 1) {
      for (int i = 1; i <= n; ++i) {
        if (nact >= n) {
          // No room left: what is not in the factor is not active.
          for (int l = i; l <= n; ++l) at(IRE, l) = 0;
          for (int k = 1; k <= ah; ++k) at(IRE, n + k) = 0;
          break;
        }
        const int mark = at(IRE, i);
        if (mark == 1 || mark == -1) {
          if (!try_add(mark * i, &at(W, n + 1))) at(IRE, i) = 0;
        }
      }
    }
    if (ah >= 1) {
      for (int k = 1; k <= ah; ++k) {
        if (nact >= n) {
          for (int l = k; l <= ah; ++l) at(IRE, n + l) = 0;
          break;
        }
        if (at(IRE, n + k) == 1) {
          if (!try_add(n + k, ineq_col(k))) at(IRE, n + k) = 0;
        }
      }
    }
    if (factor_only) {
      if (print_level >= 11) framed(unit, "THE FACTORIZATION  QR  HAS BEEN OBTAINED.");
      IND = 0;
      return;
    }
  }

  if (refused) {
    IND = kPhase1BadArguments;
    return;
  }

  // 9. General start.
  int count0 = 0;
  // count0 records how many right sides W(1..count0) already hold, so the later fill at step 507
  // only adds the constraints appended after this point.
  if (!factor_only) {
    for (int k = 1; k <= nact; ++k) at(W, k) = rhs(k);
    count0 = nact;
  }
  int infeasible = 1;
  double sum = 0.0;
  // For a light start, x is re-solved from the active set only when it goes beyond the equalities
  // already met in step 6. The test-only evaluation then stops at the first violation.
  if (light) {
    if (nact >= 1 && (m >= 3 || nact > neq_kept)) {
      int st = 0;
      triangular_solve_guarded(R, ldR, nact, W, &at(W, n + 1), 1, st);
      if (st < 0) {
        IND = st;
        return;
      }
      matrix_product(Q, ldQ, &at(W, n + 1), nact, x, n, n, nact, 1);
    }
    IND = 0;
    phase1_infeasibility(Ain, ldA, CI, CS, bin, x, &at(W, 3 * n + 1), IRE, kind, n, ah, 0, sum,
                         infeasible);
  }
  // Bounds that x already meets or crosses join the start set when they are clear of dependence.
  // Inequalities with b - a'x <= tol join below in the same way.
  if (kind >= 1) {
    for (int i = 1; i <= n && nact < n; ++i) {
      int c = 0;
      if ((kind == 1 || kind == 3) && at(CI, i) >= at(x, i)) {
        c = -i;
      } else if ((kind == 2 || kind == 3) && at(x, i) >= at(CS, i)) {
        c = i;
      }
      if (c != 0 && try_add_at_start(c, &at(W, n + 1))) at(IRE, i) = c < 0 ? -1 : 1;
    }
  }
  for (int k = 1; k <= ah && nact < n; ++k) {
    if (at(b, ae + k) - zva::blas::ddot(n, ineq_col(k), 1, x, 1) <= tol) {
      if (try_add_at_start(n + k, ineq_col(k))) at(IRE, n + k) = 1;
    }
  }
  if (refused) {
    IND = kPhase1BadArguments;
    return;
  }
  // The feasibility test ran before these additions. The additions don't move x, so a clean test
  // still holds here.
  if (light && infeasible == 0) {
    if (print_level >= 11) framed(unit, "A FEASIBLE POINT HAS BEEN FOUND (1)");
    if (print_level >= 13) print_point(unit, x, n);
    IND = 0;
    return;
  }
  // A vertex start fills the remaining free directions with any present bound, and then with
  // inequalities, until nact reaches n. For kind 3 it takes the nearer bound: with CI=0, CS=10 and
  // x=3, 10-3 > 3-0, so the lower bound (-i) is chosen.
  if (!light) {
    if (kind >= 1) {
      for (int i = 1; i <= n && nact < n; ++i) {
        if (at(IRE, i) != 0) continue;
        int c = 0;
        if (kind == 1) {
          if (lower_present(i)) c = -i;
        } else if (kind == 2) {
          if (upper_present(i)) {
            c = i;
          } else if (lower_present(i)) {
            c = -i;
          }
        } else if (lower_present(i) || upper_present(i)) {
          c = at(CS, i) - at(x, i) > at(x, i) - at(CI, i) ? -i : i;
        }
        if (c != 0 && try_add_at_start(c, &at(W, n + 1))) at(IRE, i) = c < 0 ? -1 : 1;
      }
    }
    for (int k = 1; k <= ah && nact < n; ++k) {
      if (at(IRE, n + k) != 0) continue;
      if (try_add_at_start(n + k, ineq_col(k))) at(IRE, n + k) = 1;
    }
  }
  if (m == 1 && factor_only) {
    if (print_level >= 11) {
      zva::toolkit::write_list_directed(
          zva::toolkit::kDefaultChannel,
          {"END OF  OPTR01.", "THE FACTORIZATION  QR  HAS BEEN OBTAINED."});
    }
    IND = 0;
    return;
  }
  if (refused) {
    IND = kPhase1BadArguments;
    return;
  }
  // Solving with every active constraint's right side puts x where all of them hold with equality.
  // A light start that added nothing keeps its x.
  for (int k = count0 + 1; k <= nact; ++k) at(W, k) = rhs(k);
  if (nact >= 1 && (!light || nact > count0)) {
    int st = 0;
    triangular_solve_guarded(R, ldR, nact, W, W, 1, st);
    if (st < 0) {
      IND = st;
      return;
    }
    matrix_product(Q, ldQ, W, nact, x, n, n, nact, 1);
  }

  // Phase 1.
  IND = 0;
  std::int64_t iter = 0;
  int degenerate = 0;
  int prev1 = 0;
  int prev2 = 0;
  double* g1 = W;
  double* d = &at(W, n + 1);
  double* dist = &at(W, 2 * n + 1);       // dist(j) at W(2n+j)
  double* resid = &at(W, 3 * n + 1);      // resid(k) at W(3n+k)
  double* adir = &at(W, 3 * n + ah + 1);  // adir(k) at W(3n+ah+k)
  for (;;) {
    // After a degenerate step x has not moved, so the marks, gradient and residuals from the last
    // evaluation still hold.
    if (degenerate == 0) {
      phase1_infeasibility(Ain, ldA, CI, CS, bin, x, W, IRE, kind, n, ah, 1, sum, infeasible);
      if (infeasible == 0) {
        IND = 0;
        if (print_level >= 11) framed(unit, "A FEASIBLE POINT HAS BEEN FOUND");
        if (print_level >= 13) print_point(unit, x, n);
        if (print_level >= 12) print_count(unit, "NUMBER OF ITERATIONS:", iter);
        return;
      }
      if (nact == neq_kept) {
        IND = kPhase1Infeasible;
        if (print_level >= 11) framed(unit, "THERE ARE NOT FEASIBLE POINTS.");
        return;
      }
      IND = 0;
      if (print_level >= 13) {
        write_with_format(unit, "(////,80('-'),///,10X,A,I4,//,10X,A,F24.15)",
                          {"ITERATION:", iter, "OBJECTIVE FUNCTION :", sum});
        if (print_level >= 14) print_point(unit, x, n);
      }
    }
    ++iter;

    // Direction: steepest descent of the infeasibility on the active face, or
    // the freed direction of the constraint with the most negative multiplier.
    double zlen = 0.0;
    // z = Q2'g1 over the free columns nact+1..n, and d = Q2 z. Since g1 is minus the gradient and
    // Q is orthonormal, the slope along d is -|z|^2. For example, zlen 1e-3 gives a slope of
    // -1e-6.
    double* z = &at(W, 2 * n + 1);
    if (nact < n) {
      column_products(addr(Q, ldQ, 1, nact + 1), ldQ, n, n - nact, g1, false, z);
      zlen = zva::blas::dnrm2(n - nact, z, 1);
    }
    double slope = 0.0;
    bool stationary = zlen < tol;
    if (!stationary) {
      matrix_product(addr(Q, ldQ, 1, nact + 1), ldQ, z, n - nact, d, n, n, n - nact, 1);
      slope = -zva::blas::ddot(n, g1, 1, d, 1);
      // A slope this flat moves nothing: the face is stationary, and the
      // multipliers decide as they do for a zero reduced gradient.
      stationary = slope >= -tol;
    }
    int p = 0;
    bool dropped = false;
    // Multipliers of the active constraints come from the triangular solve of Q1'g1 (mode 2). Only
    // non-equality entries compete. If none is below -tol, x minimises the infeasibility on its
    // face while still violating constraints, so the problem is reported infeasible.
    if (stationary) {
      column_products(Q, ldQ, n, nact, g1, false, &at(W, n + 1));
      int st = 0;
      triangular_solve_guarded(R, ldR, nact, &at(W, n + 1), &at(W, 2 * n + 1), 2, st);
      if (st < 0) {
        IND = st;
        return;
      }
      double lmin = 0.0;
      for (int k = neq_kept + 1; k <= nact; ++k) {
        const double l = at(W, 2 * n + k);
        if (p == 0 || l < lmin) {
          lmin = l;
          p = k;
        }
      }
      if (p == 0 || lmin > -tol) {
        IND = kPhase1Infeasible;
        if (print_level >= 11) {
          framed(unit, "THERE ARE NOT FEASIBLE POINTS.");
          write_with_format(unit, "(//,10X,A,F19.14)", {"SMALLEST LAGRANGE MULTIPLIER :", lmin});
        }
        return;
      }
      IND = 0;
      // Removing the only active constraint leaves Q as it is.
      if (nact > 1) {
        int st2 = 0;
        if (ANFM02(Q, ldQ, R, ldR, n, nact, p, unit, st2) != 0) {
          IND = st2;
          return;
        }
      }
      // After ANFM02, column nact of Q is used as the freed direction, with its sign chosen so
      // that g1'd >= 0, which makes the slope -|s|. nact itself is only reduced when the lists are
      // updated further down.
      const double s = zva::blas::ddot(n, addr(Q, ldQ, 1, nact), 1, g1, 1);
      zva::blas::dcopy(n, addr(Q, ldQ, 1, nact), 1, d, 1);
      if (s < 0.0) zva::blas::dscal(n, -1.0, d, 1);
      slope = -std::fabs(s);
      dropped = true;
    }

    // Degenerate check: a constraint on its boundary that d would cross at once.
    int blk = 0;
    if (kind >= 1) {
      for (int i = 1; i <= n && blk == 0; ++i) {
        if (at(IRE, i) != 0) continue;
        const double di = at(d, i);
        if ((kind == 2 || kind == 3) && upper_present(i) && di > tol &&
            at(x, i) >= at(CS, i) - tol) {
          blk = i;
        } else if ((kind == 1 || kind == 3) && lower_present(i) && di < -tol &&
                   at(CI, i) + tol >= at(x, i)) {
          blk = -i;
        }
      }
    }
    for (int k = 1; k <= ah; ++k) {
      if (at(IRE, n + k) == 1) continue;
      const double ad = zva::blas::ddot(n, ineq_col(k), 1, d, 1);
      at(adir, k) = ad;
      if (blk == 0 && at(IRE, n + k) == 0 && at(resid, k) >= -tol && ad > tol) blk = n + k;
    }
    if (blk == 0) {
      degenerate = 0;
      prev1 = 0;
      prev2 = 0;
    } else {
      // The cycling test fires after more than nact degenerate steps in a row, or when the same
      // blocking constraint returns two steps later while p is the last active entry.
      ++degenerate;
      if (dropped) {
        if (degenerate > nact || (blk == prev2 && p == nact)) {
          IND = kPhase1Cycling;
          if (print_level >= 11) framed(unit, "INDEFINITE CICLE ON A DEGENERATED POINT.");
          return;
        }
        prev2 = prev1;
        prev1 = blk;
        const int c = at(LIST, p);
        // Because c = n+k, W(2n+c) is resid(k). The freed inequality had residual 0 as an active
        // constraint, so its real a'x - b is filled in here.
        if (c > n) {
          at(W, 2 * n + c) = zva::blas::ddot(n, ineq_col(c - n), 1, x, 1) - at(b, ae + c - n);
        }
      }
    }

    // Ratio test over the breakpoints of the piecewise-linear infeasibility.
    if (degenerate == 0) {
      int nbp = 0;
      auto push = [&](double distance, int c) {
        ++nbp;
        at(dist, nbp) = distance;
        at(LIST, nact + nbp) = c;
      };
      if (kind >= 1) {
        for (int i = 1; i <= n; ++i) {
          const double di = at(d, i);
          const int mark = at(IRE, i);
          if ((kind == 2 || kind == 3) && upper_present(i) &&
              ((mark == 0 && di > tol) || (mark == 2 && di < -tol))) {
            push((at(CS, i) - at(x, i)) / di, i);
          } else if ((kind == 1 || kind == 3) && lower_present(i) &&
                     ((mark == 0 && di < -tol) || (mark == -2 && di > tol))) {
            push((at(CI, i) - at(x, i)) / di, -i);
          }
        }
      }
      const int dropped_c = dropped ? at(LIST, p) : 0;
      const int dv = dropped_c < 0 ? -dropped_c : dropped_c;
      // The dropped bound still carries its ±1 mark, so the loop above skipped it. When both of
      // its bounds are present, the opposite bound is added as a breakpoint here.
      if (dropped && dv >= 1 && dv <= n && kind == 3 && lower_present(dv) && upper_present(dv)) {
        if (dropped_c < 0) {
          push((at(CS, dv) - at(x, dv)) / at(d, dv), dv);
        } else {
          push((at(CI, dv) - at(x, dv)) / at(d, dv), -dv);
        }
      }
      for (int k = 1; k <= ah; ++k) {
        const int mark = at(IRE, n + k);
        if (mark == 1) continue;
        const double ad = at(adir, k);
        // Distance to inequality k's boundary; for example, resid -2 with a'd 0.5 gives 4.
        if ((mark == 0 && ad > tol) || (mark == 2 && ad < -tol)) push(-(at(resid, k) / ad), n + k);
      }

      double step = 0.0;
      if (slope < -tol) {
        double V = 0.0;
        // Passing each breakpoint group raises the slope when a constraint starts to be violated
        // and lowers it when a violation ends. A kind-3 bound that becomes satisfied is relabelled
        // as its opposite bound, with the distance to that bound. For example, x=12, CS=10, CI=0
        // and d=-1 give breakpoints at 2 and 12.
        for (;;) {
          double Wv = big;
          const int l = select_breakpoint_group(nbp, V, dist, &at(LIST, nact + 1), tol, big, Wv);
          if (l == 0) {
            IND = kPhase1Cycling;
            return;
          }
          blk = at(LIST, nact + 1);
          for (int pos = 1; pos <= l; ++pos) {
            const int c = at(LIST, nact + pos);
            if (c > n) {
              const int k = c - n;
              if (at(IRE, c) == 2) {
                slope -= at(adir, k);
              } else if (at(IRE, c) == 0) {
                slope += at(adir, k);
              }
            } else if (c > 0) {
              const double dc = at(d, c);
              if (at(IRE, c) == 2) {
                slope -= dc;
                if (kind == 3 && lower_present(c) && upper_present(c)) {
                  at(LIST, nact + pos) = -c;
                  at(IRE, c) = 0;
                  at(dist, pos) = (at(CI, c) - at(x, c)) / dc;
                }
              } else {
                slope += dc;
              }
            } else {
              const int v = -c;
              const double dc = at(d, v);
              if (at(IRE, v) == -2) {
                slope += dc;
                if (kind == 3 && lower_present(v) && upper_present(v)) {
                  at(LIST, nact + pos) = v;
                  at(IRE, v) = 0;
                  at(dist, pos) = (at(CS, v) - at(x, v)) / dc;
                }
              } else {
                slope -= dc;
              }
            }
          }
          // The walk continues while the slope is still below -tol. The step stops at the group
          // where the slope turns non-negative.
          if (slope < -tol) {
            V = Wv;
            continue;
          }
          step = Wv;
          break;
        }
      }
      // When the slope was not below -tol, step stays 0 and x does not move.
      zva::blas::daxpy(n, step, d, 1, x, 1);
    }

    if (blk == 0) {
      // Nothing enters (only after a drop whose freed direction is flat): the
      // dropped constraint leaves the list as it left the factor.
      if (dropped) {
        const int c = at(LIST, p);
        at(IRE, c < 0 ? -c : c) = 0;
        for (int k = p; k <= nact - 1; ++k) at(LIST, k) = at(LIST, k + 1);
        nact = nact - 1;
      }
    } else {
      // The entering constraint takes the freed place or a new one.
      if (dropped) {
        const int c = at(LIST, p);
        at(IRE, c < 0 ? -c : c) = 0;
        for (int k = p; k <= nact - 1; ++k) at(LIST, k) = at(LIST, k + 1);
        at(LIST, nact) = blk;
      } else {
        nact = nact + 1;
        at(LIST, nact) = blk;
        degenerate = 0;
      }
      const int bv = blk < 0 ? -blk : blk;
      const int old_mark = at(IRE, bv);
      at(IRE, bv) = blk < 0 ? -1 : 1;
      int cell = blk;
      // d has already been used to move x, so it is reused to hold the inequality's column for
      // ANFM01. A bound instead passes its signed number as cell.
      if (blk > n) {
        zva::blas::dcopy(n, ineq_col(blk - n), 1, d, 1);
        cell = 0;
      }
      if (ANFM01(Q, ldQ, R, ldR, d, &at(W, 2 * n + 1), n, nact, cell, unit) != 0) {
        IND = kPhase1BadArguments;
        return;
      }
      if (cell == -1) {
        // The entering constraint depends on the active ones: R would be
        // singular. Undo its entry and report a singular factor.
        at(IRE, bv) = old_mark == 1 || old_mark == -1 ? 0 : old_mark;
        nact = nact - 1;
        IND = kPhase1SingularFactor;
        return;
      }
      IND = 0;
    }
    if (degenerate > 0 && print_level >= 13) {
      print_count(unit,
                  "A DEGENERATED POINT HAS BEEN FOUND IN THE ITERATION:", static_cast<int>(iter));
    }
    // The cap is checked after the iteration's update, so the run ends with the active set
    // consistent with Q and R.
    if (iter > limit) {
      IND = kPhase1IterationLimit;
      if (print_level >= 11) {
        framed(unit, "THE LIMIT FOR THE ITERATIONNUMBER HAS BEEN PASSED WITHOUT",
               "FINDING A FEASIBLE POINT.");
      }
      return;
    }
  }
}

}  // namespace zva::qp
