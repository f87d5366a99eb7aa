// The line search of the quasi-Newton solver on one-variable functions, with
// a log of the trial points the simulator saw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "solvers/quasi_newton/n2qn1_internal.h"

namespace zva::qn::detail {
namespace {

enum Shape : int {
  kParabola = 1,  // f = (x - 1)^2
  kNotANumber,    // f = NaN, slope -1
  kRefuse,        // indic = -3 everywhere
  kStop,          // indic = 0
  kLinear,        // f = -x (slope -1 everywhere)
  kFlat,          // f = 0, slope 0
};

// sim_ints: [0] the shape, [1] the number of calls; sim_reals: the trial points.
void logging_simulator(int& indic, label_routine, int, const double* x, double& f, double* g,
                       int* sim_ints, double* sim_reals) {
  sim_reals[sim_ints[1]++] = x[0];
  switch (sim_ints[0]) {
    case kParabola:
      f = (x[0] - 1) * (x[0] - 1), g[0] = 2 * (x[0] - 1);
      break;
    case kNotANumber:
      f = std::numeric_limits<double>::quiet_NaN(), g[0] = -1;
      break;
    case kRefuse:
      f = 0, g[0] = 0, indic = -3;
      break;
    case kStop:
      f = -5, g[0] = 0, indic = 0;
      break;
    case kLinear:
      f = -x[0], g[0] = -1;
      break;
    case kFlat:
      f = 0, g[0] = 0;
      break;
  }
}

struct Search {
  int ints[2] = {0, 0};
  double log[1000] = {};
  double x = 0, f = 0, tp = 0, tg = 0, t = 0;
  int counter = 0, state = -99;

  void run(int shape, double x0, double f0, double d, double gd, double t0, double tmin,
           double tmax, int nsim = 1000, int imp = 0) {
    ints[0] = shape;
    x = x0;
    f = f0;
    n2qn1_line_search(logging_simulator, nullptr, 1, &x, f, &d, gd, t0, tmin, tmax, 0.99, 1e-4,
                      nullptr, counter, nsim, imp, 6, ints, nullptr, log, &tp, &tg, t, state);
  }
  // The lines printed by a run at print level `imp`.
  std::vector<std::string> printed(int shape, double x0, double f0, double d, double gd, double t0,
                                   double tmin, double tmax, int imp) {
    testing::internal::CaptureStdout();
    run(shape, x0, f0, d, gd, t0, tmin, tmax, 1000, imp);
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  int calls() const { return ints[1]; }
};

TEST(LineSearch, FirstTrialMeetingBothTestsIsAcceptedAfterOneCall) {
  Search s;
  s.run(kParabola, 0, 1, 1, -2, 1, 1e-10, 1e20);  // the exact minimiser at t = 1
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.calls(), 1);
  EXPECT_EQ(s.x, 1);
  EXPECT_EQ(s.f, 0);
  EXPECT_EQ(s.t, 1);
}

// A first step equal to tmax with sufficient decrease but a slope below 0.99 gd:
// the extrapolation is cut back to tmax, which is evaluated again and accepted.
TEST(LineSearch, StepAtTmaxWithoutTheCurvatureIsEvaluatedTwiceAndAccepted) {
  Search s;
  s.run(kLinear, 0, 0, 1, -1, 0.5, 1e-10, 0.5);
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.calls(), 2);
  EXPECT_EQ(s.log[0], 0.5);
  EXPECT_EQ(s.log[1], 0.5);
  EXPECT_EQ(s.x, 0.5);
}

// The doubling of the first step stops once it passes tmax, also when the
// linear model can never tell f apart (f = 1e300 with a slope of -1e-300,
// or f = -inf); the first trial is then at tmax.
TEST(LineSearch, StepDoublingEndsAtTmaxWhenTheModelNeverSeparates) {
  struct Case {
    const char* name;
    double f0, gd;
  };
  const Case cases[] = {{"huge_f_tiny_slope", 1e300, -1e-300},
                        {"minus_infinity", -std::numeric_limits<double>::infinity(), -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Search s;
    s.run(kLinear, 0, c.f0, 1, c.gd, 1, 1e-10, 1e20, 200);
    ASSERT_GE(s.calls(), 1);
    EXPECT_EQ(s.log[0], 1e20);
    EXPECT_LE(s.calls(), 200);
  }
}

// A NaN value at the trial point counts as too long: the search shortens the
// step instead of extrapolating, and ends on tmin with x unchanged.
TEST(LineSearch, NanDecreaseIsNotADecrease) {
  Search s;
  s.run(kNotANumber, 0, 1, 1, -1, 1, 1e-3, 1e20);
  EXPECT_EQ(s.state, 6);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.f, 1);
  for (int k = 0; k < s.calls(); ++k) EXPECT_LE(s.log[k], 1.0) << k;
}

// Refused points shorten the step towards tl = 0 by factors of 0.1 until the
// gap is below tmin; the state is the refusing indic and x is unchanged.
TEST(LineSearch, RefusedPointsShrinkTheStepAndEndWithTheirIndic) {
  Search s;
  s.run(kRefuse, 2, 1, 1, -1, 1, 2e-4, 1e20);
  EXPECT_EQ(s.state, -3);
  EXPECT_EQ(s.x, 2);
  EXPECT_EQ(s.f, 1);
  ASSERT_EQ(s.calls(), 5);  // steps 1, 0.1, 0.01, 0.001, 0.0001; then the gap 1e-4 < 2e-4
  for (int k = 1; k < s.calls(); ++k) EXPECT_NEAR(s.log[k] - 2, 0.1 * (s.log[k - 1] - 2), 1e-15);
}

TEST(LineSearch, SimulatorStopAndSimulationLimit) {
  Search stop;
  stop.run(kStop, 0, 1, 1, -1, 1, 1e-10, 1e20);
  EXPECT_EQ(stop.state, 5);
  EXPECT_EQ(stop.x, 1);  // the trial point at which the simulator stopped
  EXPECT_EQ(stop.f, -5);

  // Two calls allowed: the extrapolation asks for a third.
  Search limit;
  limit.run(kLinear, 0, 0, 1, -1, 1, 1e-10, 1e20, 2);
  EXPECT_EQ(limit.state, 4);
  EXPECT_EQ(limit.calls(), 2);
  EXPECT_EQ(limit.counter, 3);
  EXPECT_EQ(limit.x, limit.log[1]);  // x + tl d with tl the last step of sufficient decrease
  EXPECT_EQ(limit.f, -limit.log[1]);
}

const std::string kBlanks37(37, ' ');
const std::string kEndHeader =
    "     nlis0   fin sur tmin        pas            fonctions     derivees";

// Print level 4: the header, one line per refused trial, the end on tmin
// (without the too-long line, as the last failure was a refusal).
TEST(LineSearch, MessagesOfARefusedSearch) {
  Search s;
  const std::vector<std::string> expected = {
      "",
      "     nlis0       fpn=-0.100D+01 d2= 0.10D+01  tmin= 0.20D-03 tmax= 0.10D+21",
      "     nlis0" + kBlanks37 + " 0.100D+01 indic= -3",
      "     nlis0" + kBlanks37 + " 0.100D+00 indic= -3",
      "     nlis0" + kBlanks37 + " 0.100D-01 indic= -3",
      "     nlis0" + kBlanks37 + " 0.100D-02 indic= -3",
      "     nlis0" + kBlanks37 + " 0.100D-03 indic= -3",
      "",
      kEndHeader,
      "     nlis0                  0.00000000D+00    0.10000000D+01 -0.100D+01",
      " ",
  };
  EXPECT_EQ(s.printed(kRefuse, 2, 1, 1, -1, 1, 2e-4, 1e20, 4), expected);
}

// Print level 1: NaN values bisect the bracket down to 2^-10 < tmin; the end
// lines carry the lower step and the too-long one with its NaN value.
TEST(LineSearch, MessagesOfASearchEndingOnTmin) {
  Search s;
  const std::vector<std::string> expected = {
      "",
      kEndHeader,
      "     nlis0                  0.00000000D+00    0.10000000D+01 -0.100D+01",
      "     nlis0                  0.97656250D-03               NaN -0.100D+01",
  };
  EXPECT_EQ(s.printed(kNotANumber, 0, 1, 1, -1, 1, 1e-3, 1e20, 1), expected);
  EXPECT_EQ(s.calls(), 11);
}

// A first step below tmin with tmax below tmin as well: tmin is lowered to tmax.
TEST(LineSearch, TminForcedToTmax) {
  Search s;
  const std::vector<std::string> expected = {"", "     nlis0          tmin force a tmax"};
  EXPECT_EQ(s.printed(kParabola, 0, 1, 1, -2, 0.5, 0.75, 0.6, 1), expected);
  EXPECT_EQ(s.log[0], 0.6);
}

}  // namespace
}  // namespace zva::qn::detail
