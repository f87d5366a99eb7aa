/*
 * Computes the standard normal distribution function and its quantile. normal_cdf splits |x| into
 * three intervals, each with its own rational approximation, and builds exp(-x^2/2) from two
 * factors. normal_quantile takes the Odeh-Evans value from normal_quantile_start and refines it by
 * Newton steps, each of which calls normal_cdf. The coefficient tables are file-local constants
 * read by index, and nothing here keeps state between calls.
 */
#include "toolkit/normal.h"

#include <cmath>

#include "toolkit/machine.h"

namespace zva::toolkit {

namespace {

// Cody's coefficients, index 1 at [0].
constexpr double kA[5] = {2.2352520354606839287e+00, 1.6102823106855587881e+02,
                          1.0676894854603709582e+03, 1.8154981253343561249e+04,
                          6.5682337918207449113e-02};
constexpr double kB[4] = {4.7202581904688241870e+01, 9.7609855173777669322e+02,
                          1.0260932208618978205e+04, 4.5507789335026729956e+04};
constexpr double kC[9] = {
    3.9894151208813466764e-01, 8.8831497943883759412e+00, 9.3506656132177855979e+01,
    5.9727027639480026226e+02, 2.4945375852903726711e+03, 6.8481904505362823326e+03,
    1.1602651437647350124e+04, 9.8427148383839780218e+03, 1.0765576773720192317e-08};
constexpr double kD[8] = {2.2266688044328115691e+01, 2.3538790178262499861e+02,
                          1.5193775994075548050e+03, 6.4855582982667607550e+03,
                          1.8615571640885098091e+04, 3.4900952721145977266e+04,
                          3.8912003286093271411e+04, 1.9685429676859990727e+04};
constexpr double kP[6] = {2.1589853405795699e-01, 1.274011611602473639e-01,
                          2.2235277870649807e-02, 1.421619193227893466e-03,
                          2.9112874951168792e-05, 2.307344176494017303e-02};
constexpr double kQ[5] = {1.28426009614491121e+00, 4.68238212480865118e-01, 6.59881378689285515e-02,
                          3.78239633202758244e-03, 7.29751555083966205e-05};

// Bounds of the three intervals of the approximation.
constexpr double kFirstIntervalEnd = 0.66291;
constexpr double kSecondIntervalEnd = 5.656854248;
// The exponential is split at trunc(1.6 y) / 1.6 to limit its rounding.
constexpr double kSplitScale = 1.6;
// 1/sqrt(2 pi) in the far tail of the distribution function.
constexpr double kInvSqrtTwoPiTail = 0.3989422804014327;
// 1/sqrt(2 pi) in the Newton step of the quantile (one unit lower).
constexpr double kInvSqrtTwoPiNewton = 0.3989422804014326;

// Odeh-Evans start-value tables, index 1 at [0].
constexpr double kStartNumerator[5] = {-0.322232431088, -1.0, -0.342242088547, -0.0204231210245,
                                       -4.53642210148e-05};
constexpr double kStartDenominator[5] = {0.099348462606, 0.588581570495, 0.531103462366,
                                         0.10353775285, 0.0038560700634};

constexpr int kMaxNewtonSteps = 100;
// Newton stops once a step is below this fraction of the current x.
constexpr double kNewtonTolerance = 1e-13;

}  // namespace

double polynomial_eval(const double* a, int n, double x) {
  // Coefficients lie lowest power first, so evaluation starts at the highest, a[n-1], and folds in
  // one lower coefficient per step.
  double t = a[n - 1];
  for (int i = n - 2; i >= 0; --i) t = t * x + a[i];
  return t;
}

void normal_cdf(double x, double& cum, double& ccum) {
  // Half of the 2^-52 table value, so 2^-53; for |x| at or below it, x*x is dropped in the first
  // interval.
  const double eps = real_machine_constant(1) * 0.5;
  // The smallest normal double; either result below it is flushed to zero at the end.
  const double tiny = real_machine_constant(2);
  const double y = std::fabs(x);
  if (y <= kFirstIntervalEnd) {
    // With s = 0, r reduces to x kA[3] / kB[3]; x = 0 gives cum = ccum = 0.5.
    const double s = y > eps ? x * x : 0.0;
    double num = kA[4] * s;
    double den = s;
    for (int i = 0; i < 3; ++i) {
      num = (num + kA[i]) * s;
      den = (den + kB[i]) * s;
    }
    // Here r is Phi(x) - 0.5, so both results come from 0.5 without subtracting from 1.
    const double r = x * (num + kA[3]) / (den + kB[3]);
    cum = 0.5 + r;
    ccum = 0.5 - r;
  } else {
    double r;
    double t;
    double d;
    if (y <= kSecondIntervalEnd) {
      double num = kC[8] * y;
      double den = y;
      for (int i = 0; i < 7; ++i) {
        num = (num + kC[i]) * y;
        den = (den + kD[i]) * y;
      }
      r = (num + kC[7]) / (den + kD[7]);
      // exp(-y^2/2) is formed as exp(-t^2/2) exp(-d/2) with d = y^2 - t^2; for y = 1, t =
      // trunc(1.6)/1.6 = 0.625, d = 0.375 * 1.625 = 0.609375, and t^2 + d = 1.
      t = std::trunc(kSplitScale * y) / kSplitScale;
      d = (y - t) * (y + t);
    } else {
      const double s = 1.0 / (x * x);
      double num = kP[5] * s;
      double den = s;
      for (int i = 0; i < 4; ++i) {
        num = (num + kP[i]) * s;
        den = (den + kQ[i]) * s;
      }
      r = s * (num + kP[4]) / (den + kQ[4]);
      // Tail form: r becomes (1/sqrt(2 pi) - s R(s)) / y before the exponential factor is applied.
      r = (kInvSqrtTwoPiTail - r) / y;
      // Using x instead of y only flips the sign of t; t^2 and d are unchanged.
      t = std::trunc(kSplitScale * x) / kSplitScale;
      d = (x - t) * (x + t);
    }
    // r is now the smaller tail, Phi(-y).
    r = std::exp(-(t * t * 0.5)) * std::exp(-(d * 0.5)) * r;
    cum = r;
    ccum = 1.0 - r;
    // For positive x the lower tail is the large one, so the two results are swapped.
    if (x > 0.0) {
      ccum = r;
      cum = 1.0 - r;
    }
  }
  if (cum < tiny) cum = 0.0;
  if (ccum < tiny) ccum = 0.0;
}

double normal_quantile_start(double p) {
  double sign = 1.0;
  // The start works on the smaller tail z: p above one half uses 1 - p and a positive sign, p at
  // or below one half uses p and a negative sign.
  double z = 1.0 - p;
  if (p <= 0.5) {
    sign = -1.0;
    z = p;
  }
  // z = 0 makes y infinite; p = 0.5 gives y = sqrt(2 ln 2).
  const double y = std::sqrt(-(std::log(z) * 2.0));
  return sign *
         (polynomial_eval(kStartNumerator, 5, y) / polynomial_eval(kStartDenominator, 5, y) + y);
}

double normal_quantile(double p, double q) {
  // Iterating on the smaller of p and q keeps the target away from 1, where Phi loses digits; by
  // symmetry the quantile of p is minus that of q.
  const bool lower = p <= q;
  const double pp = lower ? p : q;
  const double x0 = normal_quantile_start(pp);
  double x = x0;
  for (int step = 0; step < kMaxNewtonSteps; ++step) {
    double cum;
    double ccum;
    normal_cdf(x, cum, ccum);
    // Newton step dx = (Phi(x) - pp) / phi(x), with phi the normal density at x.
    const double dx = (cum - pp) / (kInvSqrtTwoPiNewton * std::exp(-0.5 * x * x));
    x = x - dx;
    // The test is relative to the new x; the sign is restored for the upper side.
    if (std::fabs(dx / x) < kNewtonTolerance) return lower ? x : -x;
  }
  // No convergence: fall back on the start value.
  return lower ? x0 : -x0;
}

}  // namespace zva::toolkit
