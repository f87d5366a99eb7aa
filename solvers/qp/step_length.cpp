#include "solvers/qp/step_length.h"

#include <cmath>
#include <utility>

#include "solvers/qp/kernels.h"
#include "solvers/qp/qp_internal.h"
#include "solvers/qp/search_direction.h"
#include "solvers/qp/strided_helpers.h"
#include "toolkit/blas_lapack.h"

namespace zva::qp {

using detail::addr;
using detail::at;

void compute_step_length(const double* S, int ldS, const double* /*t*/, const double* CI,
                         const double* CS, const double* x, double& step, double* W, const int* IRE,
                         int* L, int kind, int n, int ah, int ai, int aj, int nact, int& mode) {
  const double tol = detail::activity_tolerance(detail::machine_precision());
  const double big = zva::toolkit::overflow_threshold();
  const double sqrt_big = std::sqrt(big);
  const int soft_end = n + ah + ai + aj + 1;
  const double* d = &at(W, soft_end);

  // Split the mode word into m and the flags.
  bool f1 = false;
  bool f2 = false;
  if (mode >= 100) {
    f2 = true;
    mode -= 100;
  } else if (mode >= 10) {
    f1 = true;
    mode -= 10;
  }
  const int m = mode;
  double given = 0.0;
  double dscale = 0.0;
  double limit = 0.0;
  if (m == 1) {
    given = step;
  } else {
    dscale = 1.0 + vector_max_abs(n, d, 1);
    limit = 1.0 / std::sqrt(machine_constant(4));
  }
  // Result 1 with the step too long becomes 11.
  auto finish_blocked = [&] {
    mode = 1;
    if (dscale * step > limit) mode = 11;
  };

  double min = big;
  int blocking = 0;

  // Bounds of free variables; the smallest index keeps a tie.
  if (kind > 0) {
    for (int i = 1; i <= n; ++i) {
      if (at(IRE, i) != 0) continue;
      const double di = at(d, i);
      if ((kind == 2 || kind == 3) && at(CS, i) <= sqrt_big && di > tol) {
        const double ratio = (at(CS, i) - at(x, i)) / di;
        if (ratio < min && ratio > 0.0) {
          min = ratio;
          blocking = i;
        }
      } else if ((kind == 1 || kind == 3) && at(CI, i) >= -sqrt_big && di < -tol) {
        const double ratio = (at(CI, i) - at(x, i)) / di;
        if (ratio < min && ratio > 0.0) {
          min = ratio;
          blocking = -i;
        }
      }
    }
  }

  // Inactive hard inequalities; a later one takes a tie, also from a bound.
  for (int k = 1; k <= ah; ++k) {
    if (at(IRE, n + k) != 0) continue;
    const double ad = at(W, soft_end + n + k - 1);
    if (ad > tol) {
      const double ratio = -(at(W, n + k) / ad);
      if (ratio <= min && ratio > 0.0) {
        min = ratio;
        blocking = n + k;
      }
    }
  }

  if (min == big && m == 0) {
    mode = -1;
    return;
  }

  // Kinks of the soft constraints ahead.
  const double min_before = min;
  double o = min_before;
  const bool collecting = min_before == big && m == 2;
  double first = big;
  int nbp = 0;
  int soft_blocking = 0;
  for (int k = 1; k <= ai + aj; ++k) {
    const int c = n + ah + k;
    const int mark = at(IRE, c);
    const double r = at(W, c);
    const double sd = at(W, soft_end - 1 + c);
    bool ahead;
    if (k <= ai) {
      ahead = (mark == 2 && sd < -tol) || (mark == -2 && sd > tol);
    } else {
      if (mark == 1) continue;
      ahead = (mark == 2 && sd < -tol) || (mark == 0 && sd > tol);
    }
    if (!ahead) continue;
    const double bp = -(r / sd);
    if (!(bp <= o && bp > 0.0)) continue;
    if (collecting) {
      if (bp < first) {
        first = bp;
        blocking = c;
      }
      at(W, n + ah + 1 + nbp) = bp;
      ++nbp;
      at(L, nbp) = c;
    } else {
      o = bp;
      soft_blocking = c;
    }
  }

  if (!collecting) {
    if (min_before > o) blocking = soft_blocking;
    if (m == 1) {
      if (o < given) {
        step = o;
        at(L, 1) = blocking;
        mode = 1;
      } else if (o == given) {
        step = given;
        at(L, 1) = blocking;
        mode = 3;
      } else {
        step = given;
        mode = 2;
      }
      return;
    }
    if (f2) {
      step = min_before;
      mode = 0;
      return;
    }
    step = o;
    at(L, 1) = blocking;
    finish_blocked();
    return;
  }

  // Linear along d with nothing else ahead: walk the kinks group by group until
  // the slope stops decreasing the objective.
  step = first;
  double slope = zva::blas::ddot(n, W, 1, d, 1);
  if (slope < -tol) {
    if (nbp == 0) {
      mode = -1;
      return;
    }
    double* kinks = &at(W, n + ah + 1);  // kinks(j) pairs with L(j)
    double V = 0.0;
    for (;;) {
      // Select into positions 1..l the next group of kinks beyond V lying within tol.
      double Wv = big;
      const int l = select_breakpoint_group(nbp, V, kinks, L, tol, big, Wv);
      // Change of the one-sided derivatives at the group's kinks.
      for (int g = 1; g <= l; ++g) {
        const int c = at(L, g);
        const double sd = at(W, soft_end - 1 + c);
        const int mark = at(IRE, c);
        if (c > n + ah + ai) {
          if (mark == 0) slope = slope + sd;
          if (mark == 2) slope = slope - sd;
        } else {
          if (mark == 2) slope = slope - 2.0 * sd;
          if (mark == -2) slope = slope + 2.0 * sd;
        }
      }
      if (slope >= -tol && f1) {
        // One more correction along the soft constraint named after the active list.
        const int c = at(L, nact + 1);
        const int k = c - (n + ah);
        if (k >= 1 && k <= ai + aj) {
          const double sk = zva::blas::ddot(n, d, 1, addr(S, ldS, 1, k), 1);
          if (sk > tol || k > n + ah + ai) slope = slope + sk;
        }
        f1 = false;
      }
      if (slope >= -tol) break;
      if (Wv < big) {
        V = Wv;
      } else {
        mode = -1;
        return;
      }
    }
  }
  if (f2) {
    mode = 0;
    return;
  }
  at(L, 1) = blocking;
  finish_blocked();
}

}  // namespace zva::qp
