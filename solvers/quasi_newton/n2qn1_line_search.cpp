// Line search of the quasi-Newton solver: extrapolation while the step is too
// short, safeguarded cubic interpolation inside a bracket once a step was too
// long, a fixed shortening after a refused point, and an end when the bracket
// becomes narrower than the minimal step.
#include <cmath>
#include <cstdint>

#include "solvers/quasi_newton/n2qn1_internal.h"
#include "toolkit/fortran_format.h"

namespace zva::qn::detail {
namespace {

using toolkit::write_with_format;

double scalar(n2qn1_scalar_product product, int n, const double* u, const double* v, int* sim_ints,
              double* spare_real, double* sim_reals) {
  double out = 0.0;
  if (product != nullptr) {
    product(n, u, v, out, sim_ints, spare_real, sim_reals);
  } else {
    for (std::int64_t i = 0; i < n; ++i) out += u[i] * v[i];
  }
  return out;
}

void blank_line(int unit) { write_with_format(unit, "(' ')"); }

}  // namespace

void n2qn1_line_search(n2qn1_simulator simulator, label_routine printer, int n, double* x,
                       double& f, const double* d, double gd, double t0, double& tmin, double tmax,
                       double curvature, double decrease, n2qn1_scalar_product scalar_product,
                       int& counter, int nsim, int imp, int unit, int* sim_ints, double* spare_real,
                       double* sim_reals, double* trial_point, double* trial_gradient, double& t,
                       int& state) {
  t = t0;
  if (t <= tmin) {
    t = tmin;
    if (tmax < tmin) {
      if (imp >= 1) write_with_format(unit, "(/,4X,' nlis0',10X,'tmin force a tmax')");
      tmin = tmax;
    }
  }
  // Double the step until the linear model tells it apart from f; never past
  // tmax, so that an overflowing or infinite f cannot keep it doubling.
  while (t <= tmax && std::isfinite(t) && f + (t * 0.9) * gd <= f + t * gd) t = 2 * t;
  if (t > tmax) {
    state = 1;
    t = tmax;
  } else {
    state = 0;
  }
  if (imp >= 4) {
    const double d2 = scalar(scalar_product, n, d, d, sim_ints, spare_real, sim_reals);
    write_with_format(unit,
                      "(/,4X,' nlis0   ',4X,'fpn=',D10.3,' d2=',D9.2,'  tmin=',D9.2,' tmax=',D9.2)",
                      {gd, d2, tmin, tmax});
  }

  // tl: the largest step known to give sufficient decrease; td: the smallest
  // step known to be too long or refused (0: none yet); ta: the previous
  // valid trial, for the cubic.
  double tl = 0, fl = f, gl = gd;
  double td = 0, fd = 0, dd = 0;
  double ta = 0, fa = f, da = gd;
  double ft = 0, at = 0;
  int last_indic = 1;
  int last_failing_indic = 1;
  int indic = 4;

  auto move_to_lower = [&] {
    for (std::int64_t i = 0; i < n; ++i) x[i] = x[i] + tl * d[i];
  };
  auto accept = [&] {
    f = ft;
    for (std::int64_t i = 0; i < n; ++i) x[i] = trial_point[i];
    if (imp >= 4) blank_line(unit);
  };

  for (;;) {
    for (std::int64_t i = 0; i < n; ++i) trial_point[i] = x[i] + t * d[i];

    ++counter;
    if (counter > nsim) {
      state = 4;
      f = fl;
      move_to_lower();
      if (imp >= 4) blank_line(unit);
      return;
    }
    indic = 4;
    simulator(indic, printer, n, trial_point, ft, trial_gradient, sim_ints, sim_reals);

    if (indic == 0) {
      state = 5;
      f = ft;
      for (std::int64_t i = 0; i < n; ++i) x[i] = trial_point[i];
      if (imp >= 4) blank_line(unit);
      return;
    }

    bool interpolate = false;
    if (indic < 0) {
      // A refused point is never used for interpolation.
      last_failing_indic = indic;
      state = 0;
      td = t;
      if (imp >= 4) write_with_format(unit, "(4X,' nlis0',37X,D10.3,' indic=',I3)", {t, indic});
      t = tl + 0.1 * (t - tl);
    } else {
      at = scalar(scalar_product, n, d, trial_gradient, sim_ints, spare_real, sim_reals);
      const double delta = ft - f;
      // Written so that a NaN decrease counts as too long.
      if (!(delta <= t * (decrease * gd))) {
        fd = ft;
        td = t;
        dd = at;
        last_failing_indic = indic;
        state = 0;
        if (imp >= 4) write_with_format(unit, "(4X,' nlis0',37X,D10.3,2D11.3)", {t, delta, at});
        interpolate = true;
      } else {
        if (imp >= 4) write_with_format(unit, "(4X,' nlis0',D14.3,2D11.3)", {t, delta, at});
        if (at > curvature * gd) {
          state = 0;
          accept();
          return;
        }
        if (state != 0) {
          // This trial was at tmax.
          accept();
          return;
        }
        fl = ft;
        tl = t;
        gl = at;
        if (td == 0) {
          // Extrapolation: no bracket yet.
          const double z = 3 * at + gd - 4 * delta / t;
          double increase = 9 * t;
          if (z > 0) {
            const double ratio = -at / z;
            const double factor = ratio > 1 ? ratio : 1.0;
            if (factor * t < increase) increase = factor * t;
          }
          ta = t;
          t = t + increase;
          if (t >= tmax) {
            t = tmax;
            state = 1;
          }
          fa = ft;
          da = at;
          last_indic = indic;
        } else {
          interpolate = true;
        }
      }
    }

    if (interpolate) {
      if (last_indic <= 0) {
        ta = t;
        t = 0.9 * tl + 0.1 * td;
      } else {
        const double z = at + da - 3 * (fa - ft) / (ta - t);
        const double disc = z * z - da * at;
        if (!(disc >= 0)) {
          ta = t;
          t = 0.5 * (tl + td);
        } else {
          const double w = ta > t ? z - std::sqrt(disc) : z + std::sqrt(disc);
          double step = t + at / (w + at) * (ta - t);
          // The lower limit first; a NaN step ends at the lower limit.
          const double lower = tl + 0.1 * (td - tl);
          const double upper = td - 0.1 * (td - tl);
          if (!(step >= lower)) step = lower;
          if (step > upper) step = upper;
          ta = t;
          t = step;
        }
      }
      fa = ft;
      da = at;
    }

    last_indic = indic;
    if (td == 0) continue;
    bool stalled = !(td - tl >= tmin);
    if (!stalled) {
      stalled = true;
      for (std::int64_t i = 0; i < n; ++i) {
        const double xi = x[i] + t * d[i];
        if (xi != x[i] && xi != trial_point[i]) {
          stalled = false;
          break;
        }
      }
    }
    if (stalled) break;
  }

  // End on tmin.
  state = last_failing_indic < 0 ? last_failing_indic : 6;
  if (tl != 0) {
    f = fl;
    move_to_lower();
  }
  if (imp >= 1) {
    write_with_format(unit,
                      "(/,4X,' nlis0',3X,'fin sur tmin',8X,'pas',12X,'fonctions',5X,'derivees')");
    write_with_format(unit, "(4X,' nlis0',14X,2D18.8,D11.3)", {tl, fl, gl});
    if (state == 6) write_with_format(unit, "(4X,' nlis0',14X,2D18.8,D11.3)", {td, fd, dd});
  }
  if (imp >= 4) blank_line(unit);
}

}  // namespace zva::qn::detail
