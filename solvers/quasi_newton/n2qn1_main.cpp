// The iteration of the quasi-Newton solver: projected-gradient stop test,
// freeing and holding bounds, the direction on the free variables, the line
// search and the BFGS update of the three-block matrix.
#include <cmath>
#include <cstdint>

#include "solvers/quasi_newton/n2qn1_internal.h"
#include "solvers/quasi_newton/n2qn1_spares.h"
#include "toolkit/fortran_format.h"

namespace zva::qn::detail {
namespace {

using Index = std::int64_t;
using toolkit::FormatItem;
using toolkit::write_with_format;

template <class T>
inline T& at(T* v, Index pos) {
  return v[pos - 1];
}

// sqrt(m) with m converted to single precision first.
inline double root_of_count(int m) { return std::sqrt(static_cast<float>(m)); }

constexpr double kNoBoundStep = 1e20;
constexpr double kPi = 3.1415927;
constexpr double kCurvature = 0.99;
constexpr double kDecrease = 1e-4;

// Euclidean norms of the gradient and of the dxmin-scaled gradient over the
// free variables (bound status 0), summed in index order.
void free_gradient_norms(int n, const double* g, const double* dxmin, const int* bound_status,
                         double& gp, double& gx) {
  double g2 = 0.0, gx2 = 0.0;
  for (Index i = 1; i <= n; ++i) {
    if (at(bound_status, i) != 0) continue;
    const double gi = at(g, i);
    const double gdx = at(dxmin, i) * gi;
    g2 += gi * gi;
    gx2 += gdx * gdx;
  }
  gp = std::sqrt(g2);
  gx = std::sqrt(gx2);
}

}  // namespace

// The bound table: a title, then lines of up to five "index: status" entries.
void write_bound_table(int unit, int n, const int* bound_status) {
  write_with_format(unit, "(5X,'bornes',' (0: inactive, -1: binf active, +1: bsup active)')");
  FormatItem items[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (Index first = 1; first <= n; first += 5) {
    int count = 0;
    for (Index i = first; i <= n && i < first + 5; ++i) {
      items[count++] = FormatItem(static_cast<int>(i));
      items[count++] = FormatItem(at(bound_status, i));
    }
    write_with_format(unit, "(10X,'| ',5(I5,': ',I2,' |'))", items, count);
  }
}

void write_rule_line(int unit) { write_with_format(unit, "(/,1X,79('-'))"); }

void n2qn1_main(n2qn1_simulator simulator, label_routine printer, int n, double* x, double& f,
                double* g, const double* dxmin, double& epsabs, double& dxmin_gradient, double df1,
                int& mode, int& iter, int& nsim, int imp, int unit, double* qn_matrix,
                double* direction, double* trial_point, double* solve_work, double* trial_gradient,
                const double* binf, const double* bsup, int* factor_position, int* bound_status,
                int& free_count, int* sim_ints, double* spare_real, double* sim_reals) {
  const int entry_mode = mode;
  int k = 0;
  int counter = 1;
  bool diagonal_start = false;
  double r0 = 0;
  int m = 0;
  bool final_evaluation = false;

  auto D = [&](Index pos) -> double& { return qn_matrix[QnLayout{n, m}.index(pos, pos)]; };

  // The diagonal starting matrix, free variables first in index order.
  auto build_diagonal = [&] {
    double c = 0.0;
    for (Index i = 1; i <= n; ++i) {
      if (at(bound_status, i) != 0) continue;
      const double gd = at(g, i) * at(dxmin, i);
      c += gd * gd;
    }
    c = 0.5 * c / df1;
    const Index size = static_cast<Index>(n) * (n + 1) / 2;
    for (Index i = 0; i < size; ++i) qn_matrix[i] = 0.0;
    Index free_pos = 0, held_pos = m;
    for (Index i = 1; i <= n; ++i)
      at(factor_position, i) = static_cast<int>(at(bound_status, i) == 0 ? ++free_pos : ++held_pos);
    for (Index i = 1; i <= n; ++i) {
      const double dx = at(dxmin, i);
      D(at(factor_position, i)) = c / (dx * dx);
    }
  };

  auto exit_run = [&](int exit_mode) { mode = exit_mode; };

  // Start of entry modes 1 to 3; false when the run already ends there.
  auto start = [&]() -> bool {
    // S1: the initial bound state.
    for (Index i = 1; i <= n; ++i) {
      const double xi = at(x, i), gi = at(g, i), dx = at(dxmin, i);
      int status = 0;
      if (xi >= at(bsup, i) - dx && (entry_mode != 1 || gi < 0))
        status = 1;
      else if (xi <= at(binf, i) + dx && (entry_mode != 1 || gi > 0))
        status = -1;
      at(bound_status, i) = status;
      if (status == 0) ++m;
    }
    diagonal_start = entry_mode == 1;

    // S2: initial measures over the free variables.
    double gp = 0.0, gx = 0.0;
    free_gradient_norms(n, g, dxmin, bound_status, gp, gx);
    double q = root_of_count(m);
    if (imp >= 1) {
      r0 = m == 0 ? gx : gx / q;
      const double mean_gradient = m == 0 ? gp : gp / q;
      write_with_format(unit,
                        "(/,' Conditions initiales:',/,5X,'|gradient projete| moyen:       ',"
                        "1PD11.4,/,5X,'|gradient_dxmin projete| moyen: ',1PD11.4,/,5X,"
                        "'optimalite relative demandee:   ',1PD11.4)",
                        {mean_gradient, r0, r0 == 0 ? 0.0 : epsabs / r0});
    }

    // S3: the initial stop test.
    if (gx <= epsabs * q) {
      int chosen = 0;
      double best = 0;
      choose_bound_to_release(1, bound_status, factor_position, qn_matrix, g, direction,
                              trial_gradient, trial_gradient, n, m, chosen, 0.0, best, 1.0, epsabs,
                              dxmin);
      if (chosen == 0) {
        k = 1;
        exit_run(1);
        return false;
      }
      at(bound_status, chosen) = 0;
      ++m;
    }

    // S4: the starting matrix.
    bool use_diagonal = entry_mode == 1;
    if (entry_mode == 2) {
      // In-place LDL' of the caller's matrix, rows packed in natural order.
      int rank = n;
      packed_ldl_factor(qn_matrix, n, rank);
      use_diagonal = rank < n;
    } else if (entry_mode == 3) {
      const QnLayout lay{n, n};
      for (Index r = 1; r <= n && !use_diagonal; ++r)
        if (!(qn_matrix[lay.index(r, r)] > 0)) use_diagonal = true;
    }
    if (use_diagonal) {
      if (entry_mode != 1 && imp >= 1)
        write_with_format(unit,
                          "(' n2qn1 remplace le hessien initial (qui n est',' pas defini "
                          "positif)',/,' par une diagonale positive')");
      build_diagonal();
    } else {
      for (Index i = 1; i <= n; ++i) at(factor_position, i) = static_cast<int>(i);
      int free = n;
      for (Index i = 1; i <= n; ++i)
        if (at(bound_status, i) != 0)
          factor_drop_variable(n, static_cast<int>(i), free, qn_matrix, trial_point,
                               factor_position);
      m = free;
    }
    return true;
  };

  bool iterate = true;
  if (entry_mode != 4)
    iterate = start();
  else
    m = free_count;

  // S5.
  if (iterate && imp >= 2) {
    write_bound_table(unit, n, bound_status);
    write_rule_line(unit);
  }

  while (iterate) {
    // I1, I2.
    ++k;
    if (k > iter) {
      exit_run(4);
      break;
    }
    if (imp >= 1) {
      double g2 = 0.0;
      for (Index i = 1; i <= n; ++i) g2 += at(g, i) * at(g, i);
      const double residual = std::sqrt(g2 / static_cast<float>(n));
      write_with_format(unit,
                        "(' n2qn1',I4,' iters',I6,' simuls','   f=',D15.7,' residu',D10.2,"
                        "'xxxx')",
                        {k, counter, f, residual});
    }
    if (imp >= 3) write_with_format(unit, "(' ')");

    // I3: the direction, until a line search can start or the run ends.
    bool changed = false;  // a bound was freed or held in this iteration
    double q = root_of_count(m);
    double s = 0;
    double gd = 0;
    double tmax = kNoBoundStep;
    bool stop_met = false;   // the stop test held or the slope is not a descent
    bool stop_held = false;  // the stop test itself held
    // Each pass frees or holds one bound; a bound on the passes keeps a cycle
    // of the two from running forever.
    Index passes = 0;
    const Index max_passes = 4 * static_cast<Index>(n) + 4;
    bool ended = false;
    bool need_direction = true;  // step 1 (else step 2)
    for (;;) {
      if (++passes > max_passes) {
        exit_run(6);
        ended = true;
        break;
      }
      stop_met = false;
      stop_held = false;
      s = 0;
      bool to_release = false;
      if (need_direction && m == 0) {
        stop_met = stop_held = true;
        to_release = true;
      } else {
        // Step 2: the dxmin-scaled projected gradient, in factor order.
        for (Index i = 1; i <= n; ++i)
          at(trial_point, at(factor_position, i)) = at(dxmin, i) * at(g, i);
        for (Index p = 1; p <= m; ++p) s += at(trial_point, p) * at(trial_point, p);
        s = std::sqrt(s);
        if (s <= epsabs * q) {
          stop_met = stop_held = true;
          to_release = true;
        } else {
          // Step 3: M_ff d_f = -g_f with the factor.
          permute_by_index(1, n, g, trial_point, factor_position);
          for (Index p = 1; p <= m; ++p) at(trial_point, p) = -at(trial_point, p);
          ldl_forward_substitution(qn_matrix, m, trial_point);
          for (Index p = 1; p <= m; ++p) at(solve_work, p) = at(trial_point, p);
          ldl_diagonal_back_substitution(qn_matrix, m, trial_point);
          for (Index p = m + 1; p <= n; ++p) at(trial_point, p) = 0.0;
          permute_by_index(-1, n, trial_point, direction, factor_position);
          // Step 4.
          gd = 0.0;
          for (Index i = 1; i <= n; ++i) gd += at(g, i) * at(direction, i);
          if (!(gd < 0)) {
            // Not a descent direction: only a bound worth freeing by the
            // gradient test can go on; the run does not count as converged.
            stop_met = true;
            to_release = true;
          } else if (!changed) {
            // The second-order test of the held bounds (release mode 0).
            to_release = true;
          }
        }
      }

      if (to_release) {
        // Step 5: freeing a bound.
        int chosen = 0;
        double best = 0;
        choose_bound_to_release(stop_met ? 1 : 0, bound_status, factor_position, qn_matrix, g,
                                trial_point, trial_gradient, trial_gradient, n, m, chosen, gd, best,
                                1.0, epsabs, dxmin);
        if (chosen == 0) {
          if (stop_met) {
            exit_run(stop_held ? 1 : 6);
            ended = true;
            break;
          }
        } else {
          if (imp >= 2)
            write_with_format(unit,
                              "(' n2qn1',I4,' iters',I6,' simuls','   f=',D15.7,'   borne',I4,"
                              "'  desactivee')",
                              {k, counter, f, chosen});
          const int previous = at(bound_status, chosen);
          at(bound_status, chosen) = 0;
          if (free_block_add_variable(n, chosen, m, qn_matrix, trial_gradient, factor_position,
                                      stop_met ? 1 : 0) != 0) {
            // The factor and the positions are as they were: only the status goes back.
            at(bound_status, chosen) = previous;
            if (imp >= 1) write_with_format(unit, "(' n2qn1 erreur dans la mise a jour de l')");
            exit_run(7);
            ended = true;
            break;
          }
          changed = true;
          q = root_of_count(m);
          need_direction = false;
          continue;
        }
      }

      // Step 6: the largest step inside the bounds.
      tmax = kNoBoundStep;
      Index blocking = 0;
      int side = 0;
      for (Index i = 1; i <= n; ++i) {
        const double di = at(direction, i);
        if (di == 0) continue;
        const double b = (di > 0 ? at(bsup, i) : at(binf, i)) - at(x, i);
        if (std::fabs(di) < 1) {
          if (di > 0 ? b > kNoBoundStep * di : kNoBoundStep * di >= b) continue;
        }
        const double ratio = b / di;
        if (ratio <= tmax) {
          tmax = ratio;
          blocking = i;
          side = di > 0 ? 1 : -1;
        }
      }
      // Step 7: hold a variable that reaches its bound within its resolution.
      if (blocking != 0 && at(dxmin, blocking) >= std::fabs(tmax * at(direction, blocking))) {
        at(bound_status, blocking) = side;
        factor_drop_variable(n, static_cast<int>(blocking), m, qn_matrix, trial_point,
                             factor_position);
        if (imp >= 2) {
          if (side < 0)
            write_with_format(unit, "(5X,'n2qn1: binf',I4,' activee',/)", {blocking});
          else
            write_with_format(unit, "(5X,'n2qn1: bsup',I4,' activee',/)", {blocking});
        }
        changed = true;
        q = root_of_count(m);
        need_direction = true;
        continue;
      }
      break;
    }
    if (ended) break;

    // I4.
    if (imp >= 4) {
      double optimality = m == 0 ? s : s / q;
      if (r0 != 0) optimality /= r0;
      double g2 = 0.0, d2 = 0.0;
      for (Index i = 1; i <= n; ++i) {
        if (at(bound_status, i) != 0) continue;
        g2 += at(g, i) * at(g, i);
        d2 += at(direction, i) * at(direction, i);
      }
      double cosine = -gd / (std::sqrt(g2) * std::sqrt(d2));
      if (cosine > 1) cosine = 1;
      const float angle = static_cast<float>(std::acos(cosine) * 180 / kPi);
      write_with_format(unit,
                        "(5X,'n2qn1: optimalite relative: ',1PD11.4,/,/,5X,'n2qn1: "
                        "angle(-gp,d) = ',0PF5.1,' degrees')",
                        {optimality, angle});
    }

    // I5: the line search.
    const double t0 = tmax < 1 ? tmax : 1.0;
    double largest = 0;
    for (Index i = 1; i <= n; ++i) {
      const double r = std::fabs(at(direction, i) / at(dxmin, i));
      if (r > largest) largest = r;
    }
    double tmin = 1 / largest;
    double t = 0;
    int state = 6;
    if (n >= 1 && gd < 0 && t0 > 0 && tmax > 0) {
      n2qn1_line_search(simulator, printer, n, x, f, direction, gd, t0, tmin, tmax, kCurvature,
                        kDecrease, nullptr, counter, nsim, imp, unit, sim_ints, spare_real,
                        sim_reals, trial_point, trial_gradient, t, state);
    } else if (imp >= 4) {
      write_with_format(unit, "(' ')");
    }

    // I6.
    if (state == 1) {
      for (Index i = 1; i <= n; ++i) at(g, i) = at(trial_gradient, i);
      continue;
    }
    if (state < 0) continue;
    if (state == 4) {
      exit_run(5);
      final_evaluation = true;
      break;
    }
    if (state == 5) {
      exit_run(0);
      break;
    }
    if (state != 0) {
      exit_run(6);
      break;
    }

    // U1: scaling after a diagonal start.
    if (diagonal_start && m >= 1) {
      double ys = 0.0;
      for (Index i = 1; i <= n; ++i) ys += (at(trial_gradient, i) - at(g, i)) * at(direction, i);
      permute_by_index(1, n, direction, trial_point, factor_position);
      double dmd = 0.0;
      for (Index p = 1; p <= m; ++p) dmd += D(p) * at(trial_point, p) * at(trial_point, p);
      if (!(ys > 0) || !(dmd > 0)) {
        if (imp >= 1)
          write_with_format(unit,
                            "(/,' >>> n2qn1: probleme dans BFGS (y''*s <= 0 ou',' s''*H*s <= "
                            "0)',/)");
        exit_run(3);
        final_evaluation = true;
        break;
      }
      const double c = ys / dmd / t;
      if (imp >= 4)
        write_with_format(unit,
                          "(5X,'n2qn1: mise a l''echelle de la matrice par le facteur',' "
                          "d''OL: ',1PD8.2,/)",
                          {c});
      const QnLayout lay{n, m};
      for (Index p = 1; p <= n; ++p) qn_matrix[lay.index(p, p)] *= c;
      diagonal_start = false;
    }

    // U2: M := M - (Md)(Md)'/d'Md. dp in trial_point, u = Md in direction.
    permute_by_index(1, n, direction, trial_point, factor_position);
    for (Index i = 1; i <= n; ++i) {
      const Index p = at(factor_position, i);
      if (p <= m) at(direction, p) = -at(g, i);
    }
    coupling_block_product(n, m, qn_matrix, trial_point, direction);
    double dg = 0.0;
    for (Index p = 1; p <= m; ++p) dg += at(trial_point, p) * -at(direction, p);
    int rank = -m;
    factor_rank_one_update_free(qn_matrix, n, m, direction, 1 / dg, solve_work, rank, 1, 0.0);
    rank = -rank;

    // U3: M := M + yy'/y's; y in trial_gradient, g takes the new gradient.
    for (Index i = 1; i <= n; ++i) {
      const double new_gradient = at(trial_gradient, i);
      at(trial_gradient, i) = new_gradient - at(g, i);
      at(g, i) = new_gradient;
    }
    permute_by_index(1, n, trial_gradient, direction, factor_position);
    double dy = 0.0;
    for (Index p = 1; p <= m; ++p) dy += at(trial_point, p) * at(direction, p);
    factor_rank_one_update_free(qn_matrix, n, m, direction, 1 / (t * dy), solve_work, rank, 0, 0.0);

    // U4.
    if (rank < m) {
      if (imp >= 1) write_with_format(unit, "(/,' >>> n2qn1: problem in BFGS algorithm',/)");
      exit_run(3);
      final_evaluation = true;
      break;
    }
  }

  if (final_evaluation) {
    int indic = 4;
    simulator(indic, printer, n, x, f, g, sim_ints, sim_reals);
  }

  // E2.
  free_count = m;
  {
    double gp = 0.0, gx = 0.0;
    free_gradient_norms(n, g, dxmin, bound_status, gp, gx);
    const double q = root_of_count(m);
    epsabs = m == 0 ? 0.0 : gp / q;
    dxmin_gradient = m == 0 ? 0.0 : gx / q;
  }
  iter = k;
  nsim = counter;
}

}  // namespace zva::qn::detail
