// Calls of the three allocation exports, each reduced to a small input, that
// once ended in a wrong portfolio or a failure code although the problem has a
// clean optimum: equality rows repeated at another length, an equality also
// stated as two opposite inequalities, a return floor far away or infinite
// with unbounded assets, assets whose bounds meet, and small excess returns;
// and shapes passed every day: a budget row beside one equality per sector
// (dependent, consistent rows), a feasible set that is a single degenerate
// vertex, positive floors beside rows, and a row with b = +inf; rows of size
// zero (a stock held at 0), units read from the whole problem, tiny caps.
// Each must now reach the optimum that an independent interior-point solver
// found (data/allocation_cases.inc, practice_cases.inc and rows_cases.inc, made by
// data/allocation_cases.py from the JSON files beside it; the cases written
// out here have their optimum in closed form): weights within every row and bound to 1e-8 relative to the
// row's size, the objective within 1e-7 of the optimum, relatively, and where
// the optimal weights are known, the weights within 1e-8 of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "zva_mirabo.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFeasibility = 1e-8;
constexpr double kObjective = 1e-7;

enum class Export { kIndexTracking, kMeanVariance, kSharpe };

struct Case {
  const char* name;
  Export which;
  std::int32_t n, meq, mineq;
  std::vector<double> Q;        // row-major
  std::vector<double> returns;  // r (index tracking) or mu
  std::vector<double> s;        // index tracking only
  double rb;
  std::vector<double> A;  // n rows of meq + mineq columns, row-major
  std::vector<double> b, lb, ub;
  double level;    // d, target or rf
  double optimum;  // objective, or Sharpe ratio, at the optimum
  std::vector<double> optimum_x = {};  // the optimal weights, where known
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Row-major covariance with volatilities vol and every correlation 0.3.
std::vector<double> constant_correlation(const std::vector<double>& vol) {
  const std::size_t n = vol.size();
  std::vector<double> Q(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) Q[i * n + j] = (i == j ? 1.0 : 0.3) * vol[i] * vol[j];
  }
  return Q;
}

// Maximum Sharpe with a budget row, caps and expected returns tied across the
// best assets: the optimum holds only the tied assets, at their minimum
// variance, Q_T^-1 1 / 1'Q_T^-1 1 (or the single feasible point), with the
// Sharpe ratio formed in exact arithmetic.
Case tied_returns(const char* name, const std::vector<double>& vol, const std::vector<double>& mu,
                  const std::vector<double>& ub, double rf, double ratio,
                  const std::vector<double>& x) {
  const auto n = static_cast<std::int32_t>(vol.size());
  return {name, Export::kSharpe, n, 1, 0, constant_correlation(vol), mu, {}, 0.0,
          std::vector<double>(vol.size(), 1.0), {1.0}, std::vector<double>(vol.size(), 0.0), ub,
          rf, ratio, x};
}

// Maximum Sharpe with a budget row and caps of 1/2 on four assets with
// Q = diag(q): the best portfolio, half in each of assets 0 and 3, earns
// 0.0705 (in the doubles given) and every other one at least 0.006 less, so
// with rf just below 0.0705 only that vertex earns more than rf, and it is
// the optimum.
Case half_and_half(const char* name, double rf, double ratio) {
  const std::vector<double> q = {0.1524878196003807, 0.01366001860924256, 0.048933013532608746,
                                 0.12980165196050436};
  std::vector<double> Q(16, 0.0);
  for (int i = 0; i < 4; ++i) Q[i * 5] = q[i];
  return {name, Export::kSharpe, 4, 1, 0, Q, {0.045, 0.013, 0.033, 0.096}, {}, 0.0,
          {1.0, 1.0, 1.0, 1.0}, {1.0}, {0.0, 0.0, 0.0, 0.0}, {0.5, 0.5, 0.5, 0.5}, rf, ratio,
          {0.5, 0.0, 0.0, 0.5}};
}

const Case kCases[] = {
#include "tests/analytics/allocation/data/allocation_cases.inc"
#include "tests/analytics/allocation/data/practice_cases.inc"
// One asset locked at a positive weight beside positive floors and three rows.
#include "tests/analytics/allocation/data/sharpe_cases.inc"
// A stock held at zero by a row beside a budget, a dollar-neutral book in
// units of 1e15, caps near 1e-9 on the two best assets (maximum Sharpe), and a
// blending problem whose only nonzero right side is a rounding (4.4e-16).
#include "tests/analytics/allocation/data/rows_cases.inc"
    // The best portfolio earns 3.2e-10 above rf, above the 1e-10 margin: a
    // solvable problem (it ended on -120 with kappa near 1e8). Ratio
    // 3.199999917824492e-10 / sqrt((q0 + q3) / 4), in exact rationals.
    half_and_half("sr_excess_just_above_margin", 0.07049999968000001, 1.2045716077688942e-09),
    // Found beside them: a floor 1e20 away, one row, two free assets. The
    // solver's first answer (objective 5e4) met stationarity only with a
    // multiplier off its row or of the wrong sign; the optimum is the free
    // minimiser Q^-1 s, objective -s'Q^-1 s / 2 formed in exact arithmetic.
    {"it_far_floor_and_a_row",
     Export::kIndexTracking,
     3,
     0,
     1,
     {0.19180010902887037, -0.09304302931250467, 0.12442504848588007, -0.09304302931250467,
      0.08591980096018578, -0.06347776863558302, 0.12442504848588007, -0.06347776863558302,
      0.13818140416928226},
     {0.09333794305033072, 0.07402213119391177, 0.14503772330780984},
     {0.07665659053982526, 0.007453460106234561, 0.05699310663153299},
     0.0,
     {-1.3237211824933242, 1.0867055164389896, 1.2784245092212614},
     {0.6456915052189002},
     {-kInf, -0.6318446182103002, -kInf},
     {kInf, kInf, kInf},
     -1e20,
     -0.04074484180476427},
    // Excess returns of 1e-4: the row x2 = 0 and the budget leave x = (1, 0),
    // at the upper bound of x1; the Sharpe ratio is (mu1 - rf) / sqrt(Q11),
    // formed in 40-digit decimals.
    {"sr_small_excess_single_portfolio",
     Export::kSharpe,
     2,
     1,
     0,
     {0.8306716843767235, -0.09329245226979871, -0.09329245226979871, 0.02406680203025793},
     {0.0015670075610943156, 0.002477052736884289},
     {},
     0.0,
     {0.0, 1.0},
     {0.0},
     {0.5765520121625956, 0.0},
     {1.0, 0.971079522087888},
     0.0014740775309531435,
     0.00010196271115179638},
    // Q = diag(1, 1e-9), the budget, bounds 1e15 away: the vertex start came
    // back from a bound with x = (-0.0625, 1.0625), the light start to the
    // optimum within 3e-8 (short of the solver's own 1e-9 test), and the
    // first answer was reported (-120). Optimum x = (e, 1) / (1 + e),
    // objective e / (2 (1 + e)) with e = 1e-9 (to 1e-18).
    {"mv_far_bounds_near_singular",
     Export::kMeanVariance,
     2,
     1,
     0,
     {1.0, 0.0, 0.0, 1e-9},
     {0.05, 0.1},
     {},
     0.0,
     {1.0, 1.0},
     {1.0},
     {-1e15, -1e15},
     {1e15, 1e15},
     0.0,
     4.999999995e-10},
    // Free assets, the budget and the budget times 100, a covariance near 1e-6:
    // weights near 4e5 meet the long row to some 1e-15 of its size, which an
    // absolute 1e-8 took for a violation (-100). Optimum from the Kuhn-Tucker
    // system with the budget, solved in exact rational arithmetic.
    {"it_large_weights_scaled_budget",
     Export::kIndexTracking,
     3,
     2,
     0,
     {1.0364053089917599e-06, 2.7132774470203563e-07, 0.0, 2.7132774470203563e-07,
      1.5417003481648006e-06, 0.0, 0.0, 0.0, 1.2300052653742302e-06},
     {0.05, 0.07, 0.1},
     {0.41201199517999021, -0.25153683848571307, -0.056446484758536031},
     0.0,
     {1.0, 100.0, 1.0, 100.0, 1.0, 100.0},
     {1.0, 100.0},
     {-kInf, -kInf, -kInf},
     {kInf, kInf, kInf},
     -kInf,
     -120280.84658235603},
    // Covariances near 1e-4 and 1e-9 (smallest eigenvalue 1e-9), bounds only,
    // one asset with lb = ub: the solver's absolute tests of multipliers and
    // steps, at this scale of the objective, ended on weights short of the
    // optimum (stationarity 1e-6 and 5e-5 of the gradient's scale; -120).
    // Optima from an interior-point solver, polished by solving the
    // Kuhn-Tucker system of its active set.
    {"mv_small_covariance_scale",
     Export::kMeanVariance,
     11,
     0,
     0,
     {4.4398478612523234e-05,  -1.3936352213526123e-05, -2.9444267444029618e-05,
      2.2562182300584368e-06,  -2.5249571247159155e-06, 9.160593667486433e-05,
      -4.780858719536795e-07,  3.2682571912527546e-05,  -1.1053742826120719e-05,
      6.532840761525308e-06,   2.0623896646376524e-05,  -1.3936352213526123e-05,
      4.375615836059441e-06,   9.242544725355435e-06,   -7.08226072905942e-07,
      7.925831131357874e-07,   -2.8755069842880067e-05, 1.500709794357073e-07,
      -1.025904730743884e-05,  3.469765809157985e-06,   -2.0506563132127073e-06,
      -6.473833574823552e-06,  -2.9444267444029618e-05, 9.242544725355435e-06,
      1.952834507474929e-05,   -1.496316796674959e-06,  1.6745435819382942e-06,
      -6.0752767571686526e-05, 3.170650387124813e-07,   -2.1674978359688897e-05,
      7.33080729359295e-06,    -4.332559338118622e-06,  -1.367770304916926e-05,
      2.2562182300584368e-06,  -7.08226072905942e-07,   -1.496316796674959e-06,
      1.1565787834654505e-07,  -1.2831481590697957e-07, 4.655286533526442e-06,
      -2.4295660329030827e-08, 1.6608829343169243e-06,  -5.617358655055804e-07,
      3.3198989854492896e-07,  1.0480777972664073e-06,  -2.5249571247159155e-06,
      7.925831131357874e-07,   1.6745435819382942e-06,  -1.2831481590697957e-07,
      1.4459843578719234e-07,  -5.209779242018272e-06,  2.7189524413104018e-08,
      -1.8587112463026136e-06, 6.286444090029538e-07,   -3.7153332443511953e-07,
      -1.172914688042316e-06,  9.160593667486433e-05,   -2.8755069842880067e-05,
      -6.0752767571686526e-05, 4.655286533526442e-06,   -5.209779242018272e-06,
      0.00018901280644326537,  -9.864412457644078e-07,  6.743440633464715e-05,
      -2.2807341700351178e-05, 1.3479301433538065e-05,  4.255357351856478e-05,
      -4.780858719536795e-07,  1.500709794357073e-07,   3.170650387124813e-07,
      -2.4295660329030827e-08, 2.7189524413104018e-08,  -9.864412457644078e-07,
      6.148177511531888e-09,   -3.519361094096499e-07,  1.1903014411018855e-07,
      -7.034766318750784e-08,  -2.2208453991989249e-07, 3.2682571912527546e-05,
      -1.025904730743884e-05,  -2.1674978359688897e-05, 1.6608829343169243e-06,
      -1.8587112463026136e-06, 6.743440633464715e-05,   -3.519361094096499e-07,
      2.4059810099099643e-05,  -8.137055438895435e-06,  4.809057736026865e-06,
      1.518198794900954e-05,   -1.1053742826120719e-05, 3.469765809157985e-06,
      7.33080729359295e-06,    -5.617358655055804e-07,  6.286444090029538e-07,
      -2.2807341700351178e-05, 1.1903014411018855e-07,  -8.137055438895435e-06,
      2.753075889993231e-06,   -1.6264964578761103e-06, -5.134779197511358e-06,
      6.532840761525308e-06,   -2.0506563132127073e-06, -4.332559338118622e-06,
      3.3198989854492896e-07,  -3.7153332443511953e-07, 1.3479301433538065e-05,
      -7.034766318750784e-08,  4.809057736026865e-06,   -1.6264964578761103e-06,
      9.622709944165243e-07,   3.0346910879513225e-06,  2.0623896646376524e-05,
      -6.473833574823552e-06,  -1.367770304916926e-05,  1.0480777972664073e-06,
      -1.172914688042316e-06,  4.255357351856478e-05,   -2.2208453991989249e-07,
      1.518198794900954e-05,   -5.134779197511358e-06,  3.0346910879513225e-06,
      9.581388935880776e-06},
     {0.00010325086994888074, 0.007050892858586272, 0.009221215977848864, 0.012650988154637352,
      0.007503785853654984, 0.01829608831740243, 0.003735578638072999, 0.01904725446615111,
      0.019540214503954323, 0.020046746522386003, 0.021882584622659764},
     {},
     0.0,
     {},
     {},
     {0.0, 0.0, 0.0, 0.0, 0.05078798049641977, 0.0, 0.17433687012677332, 0.0, 0.0, 0.0, 0.0},
     {kInf, kInf, kInf, kInf, 0.1511829983792802, kInf, 0.17433687012677332, 0.9547998338788382,
      kInf, 0.15956056146446615, kInf},
     -10000000000.0,
     1.6488262003247228e-11},
    {"sr_small_covariance_scale",
     Export::kSharpe,
     9,
     0,
     0,
     {2.0854087642847794e-09,  2.316303534074297e-10,   2.425086748063433e-10,
      1.2593509313693681e-10,  -6.955029999137124e-10,  -5.241678521022522e-10,
      -2.7893598888168536e-10, 1.5124711305631213e-09,  -1.0913767756640863e-09,
      2.316303534074297e-10,   1.1409188630114285e-09,  -3.372321559958033e-10,
      -2.375237427939653e-10,  -1.2306417354554057e-10, -2.708257279954447e-10,
      -8.203589204955401e-11,  1.5944201759460326e-10,  -4.773475954306214e-10,
      2.425086748063433e-10,   -3.372321559958033e-10,  2.7080475086037e-09,
      1.1522947906712777e-09,  -2.632128675988852e-10,  5.587723251680477e-10,
      3.3384858985789824e-11,  1.0323429988727804e-09,  7.954713065817454e-10,
      1.2593509313693681e-10,  -2.375237427939653e-10,  1.1522947906712777e-09,
      1.7787190993405803e-09,  -1.5398255705785848e-10, 3.985927972488507e-10,
      3.268947386168727e-11,   6.474915549381406e-10,   5.798099528987022e-10,
      -6.955029999137124e-10,  -1.2306417354554057e-10, -2.632128675988852e-10,
      -1.5398255705785848e-10, 1.4526900574707614e-09,  2.9181121304272517e-10,
      1.724959313629638e-10,   -1.0144246696956435e-09, 6.315718721642799e-10,
      -5.241678521022522e-10,  -2.708257279954447e-10,  5.587723251680477e-10,
      3.985927972488507e-10,   2.9181121304272517e-10,  1.5293462858420775e-09,
      1.7381671229838885e-10,  -4.4661803232282084e-10, 9.517862759437233e-10,
      -2.7893598888168536e-10, -8.203589204955401e-11,  3.3384858985789824e-11,
      3.268947386168727e-11,   1.724959313629638e-10,   1.7381671229838885e-10,
      1.0772213104498251e-09,  -3.4850068285879903e-10, 3.406130559502569e-10,
      1.5124711305631213e-09,  1.5944201759460326e-10,  1.0323429988727804e-09,
      6.474915549381406e-10,   -1.0144246696956435e-09, -4.4661803232282084e-10,
      -3.4850068285879903e-10, 3.3991333769051147e-09,  -1.0844049765496985e-09,
      -1.0913767756640863e-09, -4.773475954306214e-10,  7.954713065817454e-10,
      5.798099528987022e-10,   6.315718721642799e-10,   9.517862759437233e-10,
      3.406130559502569e-10,   -1.0844049765496985e-09, 2.7504977158919797e-09},
     {0.006563492806382391, 0.0038588891654915474, -0.0032871634248622687, 0.0021211177002994114,
      0.009381667883550288, 0.006363998408565915, 0.0003689278240725738, -0.004279821892573414,
      0.013734022658245816},
     {},
     0.0,
     {},
     {},
     {0.0, 0.10626689422665048, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
     {kInf, kInf, kInf, 0.12181473619118557, kInf, 0.0, kInf, 0.5640710103062403,
      1.0981085616994448},
     -0.0006474443138443364,
     553.3447958003106},
    // Three assets tied at the best return: the two equalities of the
    // homogenised problem, less the bounds of the other assets, span the
    // bound of its scale, which the start must not take as independent.
    tied_returns("sr_tied_returns", {0.22, 0.29, 0.21, 0.17, 0.13}, {0.11, 0.11, 0.11, 0.04, 0.07},
                 {0.5, 0.5, 0.5, 0.5, 0.5}, 0.10, 0.059425923334680726,
                 {0.39602930254550056, 0.14738739251374075, 0.4565833049407587, 0.0, 0.0}),
    tied_returns("sr_tied_returns_rf_near_best", {0.22, 0.29, 0.21, 0.17, 0.13},
                 {0.11, 0.11, 0.11, 0.04, 0.07}, {0.5, 0.5, 0.5, 0.5, 0.5}, 0.109,
                 0.0059425923334680726,
                 {0.39602930254550056, 0.14738739251374075, 0.4565833049407587, 0.0, 0.0}),
    tied_returns("sr_tied_returns_other_data", {0.26, 0.2, 0.18, 0.21, 0.28},
                 {0.09, 0.09, 0.09, 0.04, 0.07}, {0.5, 0.5, 0.5, 0.5, 0.5}, 0.087,
                 0.020209997193690713,
                 {0.13872670372273344, 0.36195058153113174, 0.4993227147461348, 0.0, 0.0}),
    tied_returns("sr_tied_returns_single_point", {0.17, 0.26, 0.22}, {0.05, 0.11, 0.11},
                 {0.0, 0.5, 0.5}, 0.109, 0.0051584783495120193, {0.0, 0.5, 0.5}),
};

using Real = long double;

Real dot(const std::vector<double>& u, const std::vector<double>& v) {
  Real sum = 0;
  for (std::size_t i = 0; i < u.size(); ++i) sum += Real(u[i]) * v[i];
  return sum;
}

Real quadratic(const Case& c, const std::vector<double>& x) {
  Real sum = 0;
  for (int i = 0; i < c.n; ++i) {
    for (int j = 0; j < c.n; ++j) sum += Real(x[i]) * c.Q[i * c.n + j] * x[j];
  }
  return sum;
}

// Largest violation of the caller's rows, the bounds and the model's own rows
// (return floor; budget and no short sale for the Sharpe ratio), each
// relative to the size of its terms.
double worst_violation(const Case& c, const std::vector<double>& x) {
  const int m = c.meq + c.mineq;
  Real worst = 0;
  auto row = [&](const std::vector<double>& a, int stride, int offset, Real rhs, bool equality) {
    Real value = 0, size = std::fabs(rhs);
    for (int i = 0; i < c.n; ++i) {
      const Real t = Real(a[i * stride + offset]) * x[i];
      value += t;
      size += std::fabs(t);
    }
    const Real r = value - rhs;
    worst = std::max(worst, (equality ? std::fabs(r) : r) / (1 + size));
  };
  for (int k = 0; k < m; ++k) row(c.A, m, k, c.b[k], k < c.meq);
  for (int i = 0; i < c.n; ++i) {
    worst = std::max(worst, (Real(c.lb[i]) - x[i]) / (1 + std::fabs(x[i])));
    worst = std::max(worst, (Real(x[i]) - c.ub[i]) / (1 + std::fabs(x[i])));
  }
  std::vector<double> minus(c.returns.size());
  for (std::size_t i = 0; i < minus.size(); ++i) minus[i] = -c.returns[i];
  const std::vector<double> ones(c.n, 1.0);
  switch (c.which) {
    case Export::kIndexTracking:
      row(minus, 1, 0, -(Real(c.rb) + c.level), false);
      break;
    case Export::kMeanVariance:
      row(minus, 1, 0, -Real(c.level), false);
      break;
    case Export::kSharpe:
      row(ones, 1, 0, 1, true);
      for (double v : x) worst = std::max(worst, Real(-v));
      break;
  }
  return static_cast<double>(worst);
}

class AllocationCases : public ::testing::TestWithParam<Case> {};

// The export's weights for c: status 0, every row and bound held, the
// optimum reached; with may_refuse a failure code (status 5, finite weights)
// stands instead, never a success short of the optimum.
void expect_optimum(const Case& c, bool may_refuse) {
  std::vector<double> x(c.n, 7.0);
  std::int32_t info = 12345, status = -1;
  const double* s = c.s.empty() ? nullptr : c.s.data();
  // Without rows the exports still want A and b to point somewhere.
  const double none = 0.0;
  const double* A = c.A.empty() ? &none : c.A.data();
  const double* b = c.b.empty() ? &none : c.b.data();
  switch (c.which) {
    case Export::kIndexTracking:
      status = ZVAallocIT(&c.n, c.Q.data(), c.returns.data(), s, &c.rb, &c.meq, &c.mineq,
                          A, b, c.lb.data(), c.ub.data(), &c.level, x.data(),
                          &info);
      break;
    case Export::kMeanVariance:
      status = ZVAallocMV(&c.n, c.Q.data(), c.returns.data(), &c.meq, &c.mineq, A,
                          b, c.lb.data(), c.ub.data(), &c.level, x.data(), &info);
      break;
    case Export::kSharpe:
      status = ZVAallocSharpeRatio(&c.n, c.Q.data(), c.returns.data(), &c.meq, &c.mineq,
                                   A, b, c.lb.data(), c.ub.data(), &c.level,
                                   x.data(), &info);
      break;
  }
  for (double v : x) ASSERT_TRUE(std::isfinite(v));
  if (may_refuse && status == 5) {
    EXPECT_LT(info, 0);
    return;
  }
  ASSERT_EQ(status, 0);
  ASSERT_EQ(info, 0);
  EXPECT_LE(worst_violation(c, x), kFeasibility);
  Real objective = 0;
  switch (c.which) {
    case Export::kIndexTracking:
      objective = quadratic(c, x) / 2 - dot(c.s, x);
      break;
    case Export::kMeanVariance:
      objective = quadratic(c, x) / 2;
      break;
    case Export::kSharpe:
      objective = (dot(c.returns, x) - c.level) / std::sqrt(quadratic(c, x));
      break;
  }
  EXPECT_NEAR(static_cast<double>(objective), c.optimum, kObjective * std::fabs(c.optimum));
  for (std::size_t i = 0; i < c.optimum_x.size(); ++i) {
    EXPECT_NEAR(x[i], c.optimum_x[i], kFeasibility) << "weight " << i;
  }
}

TEST_P(AllocationCases, ReachTheOptimum) { expect_optimum(GetParam(), false); }

INSTANTIATE_TEST_SUITE_P(Reduced, AllocationCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// Calls that the snap of the weights to their bounds, or the verdict beside
// it, got wrong: the weights returned must be the weights judged, and weights
// scale with the problem.
struct SnapCall {
  Case c;
  bool may_refuse;
};

void PrintTo(const SnapCall& s, std::ostream* os) { *os << s.c.name; }

const SnapCall kSnapCalls[] = {
    // A row with a coefficient of 4.06e11 beside the budget: the optimum holds
    // the third asset at 1.4e-12, where the row binds. The solver stopped with
    // that weight on 0, where the row has a slack of two thirds of its right
    // side (1.6e-12 at unit length), and the verdict let the row count as
    // active: status 0 at an objective 1.55% above the optimum. Its answer
    // holds the pair by a row multiplier of 2.5e9 against the bound's: the
    // light start, whose answer is the optimum, must get its turn. Optimum
    // from the Kuhn-Tucker system of the budget and the row, in 60-digit
    // arithmetic.
    {{"mv_row_4e11", Export::kMeanVariance, 4, 1, 1,
      {0.10678529791913026, -0.021725106195940716, -0.006113443671740707, -0.012261921399269064, -0.021725106195940716, 0.1855362721918096, 0.004758939110669812, 0.038778687436673606, -0.006113443671740707, 0.004758939110669812, 0.028742559229553502, 0.011784435658394887, -0.012261921399269064, 0.038778687436673606, 0.011784435658394887, 0.05146390390428815},
      {0.10704836533405519, 0.2762143291229162, 0.06754108474738563, 0.0885232767897072}, {}, 0.0, {1.0, 1.0, 1.0, 1.0, 1.0, 406418060603.25916, 1.0, 0.0}, {1.0, 1.0}, {0.0, 0.0, 0.0, 0.0}, {1.0, 1.0, 1.0, 1.0}, -kInf,
      0.014203252493130154},
     false},
    // A budget of 1e-8: the optimum (5e-9, 5e-9) is the optimum of the budget
    // 1 scaled by 1e-8; the snap put the first weight on 0 and lost half the
    // budget. Objective 0.04 (5e-9)^2 = 1e-18.
    {{"mv_budget_1e_8", Export::kMeanVariance, 2, 1, 0, {0.04, 0.0, 0.0, 0.04}, {0.05, 0.1}, {},
      0.0, {1.0, 1.0}, {1e-8}, {0.0, 0.0}, {kInf, kInf}, -kInf, 1e-18, {5e-9, 5e-9}},
     false},
    // A floor of 1.38e-12 on an asset of negative return, a cap and a second
    // floor: the solver took the bound it stood beside for the floor and
    // stopped on its limit (1007 at a ratio 7% short). Optimum from the
    // Kuhn-Tucker system of its active set (the first weight on its floor,
    // the second on its cap), in 50-digit arithmetic.
    {{"sr_floor_1e_12", Export::kSharpe, 6, 0, 0,
      {0.14402448286032715, 0.030769458618010816, 0.08015960533624908, 0.08654134808145211, 0.09430310859365472, 0.09568110759744552, 0.030769458618010816, 0.02230283706641341, 0.021156257163364098, 0.022840569231788087, 0.024889104784673915, 0.02525279546369819, 0.08015960533624908, 0.021156257163364098, 0.16672407794428412, 0.059503517367825914, 0.0648402963952113, 0.06578777167116541, 0.08654134808145211, 0.022840569231788087, 0.059503517367825914, 0.16649563421873825, 0.07000242374577886, 0.07102533032460948, 0.09430310859365472, 0.024889104784673915, 0.0648402963952113, 0.07000242374577886, 0.18932530582785626, 0.07739548304930284, 0.09568110759744552, 0.02525279546369819, 0.06578777167116541, 0.07102533032460948, 0.07739548304930284, 0.08769866561097979},
      {-0.1580941404367359, 0.11812881292041894, 0.1750354725939681, 0.22299308958152322, 0.21111141610625556, 0.14353798440569052}, {}, 0.0, {}, {}, {1.3796374997833337e-12, 0.0, 2.2610366620307716e-05, 0.0, 0.0, 0.0}, {1.0, 0.006433559461335626, 1.0, 1.0, 1.0, 1.0}, -0.10349790060234051, 0.98476913915074147,
      {1.3796374997833337e-12, 0.0064335594613356261, 0.21152134132015916, 0.32536525220805776,
       0.21024081658619975, 0.24643903042286807}},
     false},
};

class SnapCalls : public ::testing::TestWithParam<SnapCall> {};

TEST_P(SnapCalls, ReachTheOptimumOrRefuse) {
  expect_optimum(GetParam().c, GetParam().may_refuse);
}

INSTANTIATE_TEST_SUITE_P(Reduced, SnapCalls, ::testing::ValuesIn(kSnapCalls),
                         [](const ::testing::TestParamInfo<SnapCall>& info) {
                           return std::string(info.param.c.name);
                         });

// Calls that must be refused with a code: no long-only portfolio within the
// constraints earns more than rf by the margin 1e-10, at any n.
struct Refusal {
  Case c;
  std::int32_t info;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.c.name; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Refusal kRefusals[] = {
// n = 24, diagonal Q, no rows or bounds, rf the largest expected return.
#include "tests/analytics/allocation/data/sharpe_refusals.inc"
    // The best portfolio earns 5e-11 above rf, below the margin.
    {half_and_half("sr_excess_below_margin", 0.0705 - 5e-11, kNaN), -100},
    // rf equal to the best return of the same problem.
    {half_and_half("sr_excess_zero", 0.0705, kNaN), -100},
};

class AllocationRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(AllocationRefusals, GiveTheCode) {
  const Case& c = GetParam().c;
  ASSERT_EQ(c.which, Export::kSharpe);
  std::vector<double> x(c.n, 7.0);
  std::int32_t info = 12345;
  const double none = 0.0;
  const double* A = c.A.empty() ? &none : c.A.data();
  const double* b = c.b.empty() ? &none : c.b.data();
  const std::int32_t status =
      ZVAallocSharpeRatio(&c.n, c.Q.data(), c.returns.data(), &c.meq, &c.mineq, A, b,
                          c.lb.data(), c.ub.data(), &c.level, x.data(), &info);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(info, GetParam().info);
  for (double v : x) EXPECT_TRUE(std::isfinite(v));
}

INSTANTIATE_TEST_SUITE_P(Reduced, AllocationRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.c.name);
                         });

}  // namespace
