// Argument tests of the 17 computing exports: priority order, codes, and the
// zeroing that happens before the verdict is returned.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "zva_mirabo.h"

namespace {

// Nonzero value every output double starts with, so a 0.0 left by a call can be told apart from an
// element the call never wrote; the test expects exactly this value just past the zeroed extent.
constexpr double kSentinel = 12345.0;

// Valid arguments for every export; a case changes some and calls one export.
struct Args {
  // Dimensions that pass every check: T x N = 5 x 3 matches the 15 entries of R, and with n = 3
  // and meq + mineq = 2 the constraint matrix A holds n * 2 = 6 entries and b one right-hand side
  // per constraint.
  int32_t n = 3, T = 5, N = 3, m = 2, L = 1, H = 1, M = 4;
  int32_t meq = 1, mineq = 1, p = 1;
  // Scalars inside the ranges the cases probe: c = 0.95 lies between the rejected 0.0 and 1.0, tol
  // is positive where 0 and -1 are rejected, and sigma = 0 passes where -1, -0.1 and 1 are
  // rejected.
  double rb = 0.0, d = 0.01, target = 0.05, rf = 0.01, c = 0.95, tol = 1e-6, sigma = 0.0;
  // 3 x 3 identity, used as Q, as the covariance Sigma and, through pC, as the SDLS input matrix.
  std::vector<double> Q = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<double> r = {0.1, 0.2, 0.3}, s = {0, 0, 0};
  std::vector<double> A = {1, 1, 1, 1, 1, 1}, b = {1, 2};
  std::vector<double> lb = {0, 0, 0}, ub = {1, 1, 1};
  // All prices are 1.0, so the positive-price test of the returns exports passes until a case
  // writes a zero or negative entry.
  std::vector<double> R = std::vector<double>(15, 1.0);
  // grid has m = 2 increasing points, because the kernel rejects a decreasing grid with 304; X has
  // n = 3 observations.
  std::vector<double> grid = {0.0, 1.0}, X = {0.5, 1.5, 2.5};
  // The SDLS constraint matrices: n x m*n and n x p*n.
  std::vector<double> sdA = std::vector<double>(18, 0.0), sdB = std::vector<double>(9, 0.0);
  // One lower and one upper bound for the p = 1 constraint, with l <= u; raising l[0] to 2.0 makes
  // the SDLS bounds test fail with 308.
  std::vector<double> l = {0.0}, u = {1.0};
  // Pointers the cases may null.
  const double *pQ = Q.data(), *pr = r.data(), *ps = s.data(), *pA = A.data(), *pb = b.data();
  // The pointers are initialised after the vectors because members are built in declaration order.
  // They point into this object's vectors, so a copied Args would keep pointing into the source. A
  // case that reassigns a vector re-takes its data() pointer, as Kernel_grid_decreases does.
  const double *plb = lb.data(), *pub = ub.data(), *pR = R.data(), *pgrid = grid.data();
  // w, mu and S0 all alias r's three values, which match N = 3.
  const double *pX = X.data(), *pw = r.data(), *pmu = r.data(), *pS0 = r.data();
  const double *pC = Q.data(), *psdA = sdA.data(), *psdB = sdB.data(), *pl = l.data(),
               *pu = u.data();
  // Outputs, pre-filled with a sentinel so that zeroing shows.
  std::vector<double> out = std::vector<double>(64, kSentinel);
  // Nonzero start value: every case expects info to be 0 after the call, so a rejected call must
  // write it.
  int32_t info = 99;
};

// One enumerator per computing export, 17 in all, so a case can name the export it calls.
enum class Export {
  kAllocIT, kAllocMV, kSharpe, kModVaR, kNormVaR, kExanteRet, kExanteVol, kExpostRet,
  kExpostVol, kKernel, kCorr, kCov, kLogRet, kRet, kSDLS, kSDLScorr, kGBM
};

// Passes every scalar by address and every array through its possibly nulled pointer. All exports
// write into the same out buffer, so the zeroing check reads from out[0] onward whichever export
// ran.
int32_t call(Export e, Args& a) {
  double* o = a.out.data();
  switch (e) {
    case Export::kAllocIT:
      return ZVAallocIT(&a.n, a.pQ, a.pr, a.ps, &a.rb, &a.meq, &a.mineq, a.pA, a.pb, a.plb, a.pub,
                        &a.d, o, &a.info);
    case Export::kAllocMV:
      return ZVAallocMV(&a.n, a.pQ, a.pmu, &a.meq, &a.mineq, a.pA, a.pb, a.plb, a.pub, &a.target,
                        o, &a.info);
    case Export::kSharpe:
      return ZVAallocSharpeRatio(&a.n, a.pQ, a.pmu, &a.meq, &a.mineq, a.pA, a.pb, a.plb, a.pub,
                                 &a.rf, o, &a.info);
    case Export::kModVaR:
      return ZVAanalysisExanteModifiedVaR(&a.T, &a.N, a.pw, a.pR, a.pQ, &a.c, o, &a.info);
    case Export::kNormVaR:
      return ZVAanalysisExanteNormalVaR(&a.N, a.pQ, a.pmu, a.pw, &a.c, o, &a.info);
    case Export::kExanteRet:
      return ZVAanalysisExanteReturn(&a.N, a.pmu, a.pw, o, &a.info);
    case Export::kExanteVol:
      return ZVAanalysisExanteVolatility(&a.N, a.pQ, a.pw, o, &a.info);
    case Export::kExpostRet:
      return ZVAanalysisExpostReturn(&a.n, a.pX, o, &a.info);
    case Export::kExpostVol:
      return ZVAanalysisExpostVolatility(&a.n, a.pX, o, &a.info);
    case Export::kKernel:
      return ZVAanalysisGaussianKernel(&a.n, &a.m, a.pX, a.pgrid, o, &a.info);
    case Export::kCorr:
      return ZVAmodelingCorr(&a.T, &a.N, a.pR, o, &a.info);
    case Export::kCov:
      return ZVAmodelingCov(&a.T, &a.N, a.pR, o, &a.info);
    case Export::kLogRet:
      return ZVAmodelingLogReturns(&a.T, &a.N, a.pR, &a.L, o, &a.info);
    case Export::kRet:
      return ZVAmodelingReturns(&a.T, &a.N, a.pR, &a.L, o, &a.info);
    case Export::kSDLS:
      return ZVAmodelingSDLS(&a.n, a.pC, &a.m, a.psdA, a.pb, &a.p, a.psdB, a.pl, a.pu, &a.tol,
                             &a.sigma, o, &a.info);
    case Export::kSDLScorr:
      return ZVAmodelingSDLScorr(&a.n, a.pC, &a.tol, &a.sigma, o, &a.info);
    case Export::kGBM:
      return ZVAsimulGeometricBrownianX(&a.N, &a.H, &a.M, a.pS0, a.pmu, a.pQ, o, &a.info);
  }
  // Reached only for a value outside the enumerators, since every listed value returns inside the
  // switch; it keeps a return on every path.
  return -1;
}

struct Case {
  const char* name;
  Export fn;
  // Applied to a fresh Args. It breaks one or two checks at once, so the expected status shows
  // which check is tested first.
  std::function<void(Args&)> change;
  // The status the call must return: the code of the earliest failing check in the export's
  // priority order.
  int32_t expected;
  int zeroed;  // leading output doubles that must be 0 afterwards; the next one keeps the sentinel
};

// Each pair of changes breaks two checks and expects the code ranked first in the group comment.
// The zeroed counts follow the output dimensions as changed. Cov_T has T = 1 and N = 3, so 3 x 3 =
// 9 doubles are zeroed, while Cov_N has N = 0, so none are. LogRet_P gives (T - L) x N = (5 - 1) x
// 3 = 12, Ret_T gives (1 - 0) x 3 = 3, and L = T gives 0. SDLS and SDLScorr zero n x n = 9, the
// kernel m = 2, and allocation n = 3.
const Case kCases[] = {
    // Index tracking: mineq 307 > meq 306 > n 301 > ub 311 > lb 310 > b 309 > A 308 > s 304 > r 303 > Q 302 > bounds 310.
    {"IT_mineq_over_Q", Export::kAllocIT, [](Args& a) { a.mineq = -1; a.pQ = nullptr; }, 307, 3},
    {"IT_meq_over_n", Export::kAllocIT, [](Args& a) { a.meq = -1; a.n = 1; }, 306, 1},
    {"IT_n1_Q_null", Export::kAllocIT, [](Args& a) { a.n = 1; a.pQ = nullptr; }, 301, 1},
    {"IT_ub_over_lb", Export::kAllocIT, [](Args& a) { a.pub = nullptr; a.plb = nullptr; }, 311, 3},
    {"IT_lb_over_b", Export::kAllocIT, [](Args& a) { a.plb = nullptr; a.pb = nullptr; }, 310, 3},
    {"IT_b_over_A", Export::kAllocIT, [](Args& a) { a.pb = nullptr; a.pA = nullptr; }, 309, 3},
    {"IT_A_over_s", Export::kAllocIT, [](Args& a) { a.pA = nullptr; a.ps = nullptr; }, 308, 3},
    {"IT_s_over_r", Export::kAllocIT, [](Args& a) { a.ps = nullptr; a.pr = nullptr; }, 304, 3},
    {"IT_r_over_Q", Export::kAllocIT, [](Args& a) { a.pr = nullptr; a.pQ = nullptr; }, 303, 3},
    {"IT_Q", Export::kAllocIT, [](Args& a) { a.pQ = nullptr; }, 302, 3},
    {"IT_bounds_inverted", Export::kAllocIT, [](Args& a) { a.lb[2] = 2.0; }, 310, 3},
    {"IT_negative_n_not_zeroed", Export::kAllocIT, [](Args& a) { a.n = -2; }, 301, 0},
    // Mean-variance and Sharpe ratio share their tests.
    {"MV_mineq", Export::kAllocMV, [](Args& a) { a.mineq = -1; a.meq = -1; }, 305, 3},
    {"MV_meq", Export::kAllocMV, [](Args& a) { a.meq = -1; a.n = 0; }, 304, 0},
    {"MV_n", Export::kAllocMV, [](Args& a) { a.n = 1; a.pub = nullptr; }, 301, 1},
    {"MV_ub", Export::kAllocMV, [](Args& a) { a.pub = nullptr; a.plb = nullptr; }, 309, 3},
    {"MV_lb", Export::kAllocMV, [](Args& a) { a.plb = nullptr; a.pb = nullptr; }, 308, 3},
    {"MV_b", Export::kAllocMV, [](Args& a) { a.pb = nullptr; a.pA = nullptr; }, 307, 3},
    {"MV_A", Export::kAllocMV, [](Args& a) { a.pA = nullptr; a.pmu = nullptr; }, 306, 3},
    {"MV_mu", Export::kAllocMV, [](Args& a) { a.pmu = nullptr; a.pQ = nullptr; }, 303, 3},
    {"MV_Q", Export::kAllocMV, [](Args& a) { a.pQ = nullptr; }, 302, 3},
    {"MV_bounds", Export::kAllocMV, [](Args& a) { a.ub[0] = -1.0; }, 308, 3},
    {"SR_mineq", Export::kSharpe, [](Args& a) { a.mineq = -3; }, 305, 3},
    {"SR_mu", Export::kSharpe, [](Args& a) { a.pmu = nullptr; }, 303, 3},
    {"SR_bounds", Export::kSharpe, [](Args& a) { a.lb[1] = 5.0; }, 308, 3},
    // Modified value-at-risk: c 306 > N 302 > T 301 > Sigma 305 > R 304 > w 303.
    {"MVaR_c1_w_null", Export::kModVaR, [](Args& a) { a.c = 1.0; a.pw = nullptr; }, 306, 1},
    {"MVaR_c0", Export::kModVaR, [](Args& a) { a.c = 0.0; a.N = 0; }, 306, 1},
    {"MVaR_N", Export::kModVaR, [](Args& a) { a.N = 0; a.T = 3; }, 302, 1},
    {"MVaR_T3", Export::kModVaR, [](Args& a) { a.T = 3; a.pQ = nullptr; }, 301, 1},
    {"MVaR_Sigma", Export::kModVaR, [](Args& a) { a.pQ = nullptr; a.pR = nullptr; }, 305, 1},
    {"MVaR_R", Export::kModVaR, [](Args& a) { a.pR = nullptr; a.pw = nullptr; }, 304, 1},
    {"MVaR_w", Export::kModVaR, [](Args& a) { a.pw = nullptr; }, 303, 1},
    // Normal value-at-risk: c 305 > N 301 > w 304 > mu 303 > Sigma 302.
    {"NVaR_c", Export::kNormVaR, [](Args& a) { a.c = 1.5; a.N = 0; }, 305, 1},
    {"NVaR_N", Export::kNormVaR, [](Args& a) { a.N = -1; a.pw = nullptr; }, 301, 1},
    {"NVaR_w", Export::kNormVaR, [](Args& a) { a.pw = nullptr; a.pmu = nullptr; }, 304, 1},
    {"NVaR_mu", Export::kNormVaR, [](Args& a) { a.pmu = nullptr; a.pQ = nullptr; }, 303, 1},
    {"NVaR_Sigma", Export::kNormVaR, [](Args& a) { a.pQ = nullptr; }, 302, 1},
    {"ERet_N", Export::kExanteRet, [](Args& a) { a.N = 0; a.pw = nullptr; }, 301, 1},
    {"ERet_w", Export::kExanteRet, [](Args& a) { a.pw = nullptr; a.pmu = nullptr; }, 303, 1},
    {"ERet_mu", Export::kExanteRet, [](Args& a) { a.pmu = nullptr; }, 302, 1},
    {"EVol_N", Export::kExanteVol, [](Args& a) { a.N = 0; a.pw = nullptr; }, 301, 1},
    {"EVol_w", Export::kExanteVol, [](Args& a) { a.pw = nullptr; a.pQ = nullptr; }, 303, 1},
    {"EVol_Sigma", Export::kExanteVol, [](Args& a) { a.pQ = nullptr; }, 302, 1},
    {"PRet_n0", Export::kExpostRet, [](Args& a) { a.n = 0; a.pX = nullptr; }, 301, 1},
    {"PRet_x", Export::kExpostRet, [](Args& a) { a.n = 1; a.pX = nullptr; }, 302, 1},
    {"PVol_n1", Export::kExpostVol, [](Args& a) { a.n = 1; a.pX = nullptr; }, 301, 1},
    {"PVol_x", Export::kExpostVol, [](Args& a) { a.pX = nullptr; }, 302, 1},
    // Kernel density: m 302 > n 301 > grid 304 > X 303 > decreasing grid 304.
    {"Kernel_m", Export::kKernel, [](Args& a) { a.m = 0; a.n = 1; }, 302, 0},
    {"Kernel_n", Export::kKernel, [](Args& a) { a.n = 1; a.pgrid = nullptr; }, 301, 2},
    {"Kernel_grid", Export::kKernel, [](Args& a) { a.pgrid = nullptr; a.pX = nullptr; }, 304, 2},
    {"Kernel_X", Export::kKernel, [](Args& a) { a.pX = nullptr; }, 303, 2},
    {"Kernel_grid_decreases", Export::kKernel, [](Args& a) { a.grid = {1.0, 0.5}; a.pgrid = a.grid.data(); }, 304, 2},
    // Covariance and correlation: N 302 > T 301 > R 303.
    {"Cov_N", Export::kCov, [](Args& a) { a.N = 0; a.T = 1; }, 302, 0},
    {"Cov_T", Export::kCov, [](Args& a) { a.T = 1; a.pR = nullptr; }, 301, 9},
    {"Cov_R", Export::kCov, [](Args& a) { a.pR = nullptr; }, 303, 9},
    {"Corr_N_negative", Export::kCorr, [](Args& a) { a.N = -2; }, 302, 0},
    {"Corr_R", Export::kCorr, [](Args& a) { a.pR = nullptr; }, 303, 9},
    // Returns: L 304 > N 302 > T 301 > P 303 > a price <= 0 303.
    {"LogRet_L_eq_T_zero_price", Export::kLogRet, [](Args& a) { a.L = a.T; a.R[0] = 0.0; }, 304, 0},
    {"LogRet_L0", Export::kLogRet, [](Args& a) { a.L = 0; a.N = 0; }, 304, 0},
    {"LogRet_L_over_T_untouched", Export::kLogRet, [](Args& a) { a.L = 7; }, 304, 0},
    {"LogRet_N", Export::kLogRet, [](Args& a) { a.N = 0; a.T = 1; a.L = 0; }, 304, 0},
    {"LogRet_N_only", Export::kLogRet, [](Args& a) { a.N = 0; a.pR = nullptr; }, 302, 0},
    {"LogRet_P", Export::kLogRet, [](Args& a) { a.pR = nullptr; }, 303, 12},
    {"LogRet_zero_price", Export::kLogRet, [](Args& a) { a.R[14] = 0.0; }, 303, 12},
    {"Ret_negative_price", Export::kRet, [](Args& a) { a.R[3] = -1.0; }, 303, 12},
    {"Ret_T", Export::kRet, [](Args& a) { a.T = 1; a.L = 0; }, 304, 3},
    // A negative lag is a negative dimension of the (T - L) x N output: nothing
    // is zeroed, however large T - L would be.
    {"Ret_L_negative_untouched", Export::kRet, [](Args& a) { a.L = -1; }, 304, 0},
    {"LogRet_L_far_negative_untouched", Export::kLogRet, [](Args& a) { a.L = -100000000; }, 304, 0},
    {"Ret_T_and_L_negative_untouched", Export::kRet, [](Args& a) { a.T = -2; a.L = -9; }, 304, 0},
    // Semidefinite least squares: sigma 311 > tol 310 > p 306 > m 303 > n 301 > u 309 > l 308 > B 307 > b 305 > A 304 > C 302 > bounds 308.
    {"SDLS_sigma", Export::kSDLS, [](Args& a) { a.sigma = -1.0; a.tol = 0.0; }, 311, 9},
    {"SDLS_tol", Export::kSDLS, [](Args& a) { a.tol = 0.0; a.p = -1; }, 310, 9},
    {"SDLS_p", Export::kSDLS, [](Args& a) { a.p = -1; a.m = -1; }, 306, 9},
    {"SDLS_m", Export::kSDLS, [](Args& a) { a.m = -1; a.n = 0; }, 303, 0},
    {"SDLS_n", Export::kSDLS, [](Args& a) { a.n = 0; a.pu = nullptr; }, 301, 0},
    {"SDLS_u", Export::kSDLS, [](Args& a) { a.pu = nullptr; a.pl = nullptr; }, 309, 9},
    {"SDLS_l", Export::kSDLS, [](Args& a) { a.pl = nullptr; a.psdB = nullptr; }, 308, 9},
    {"SDLS_B", Export::kSDLS, [](Args& a) { a.psdB = nullptr; a.pb = nullptr; }, 307, 9},
    {"SDLS_b", Export::kSDLS, [](Args& a) { a.pb = nullptr; a.psdA = nullptr; }, 305, 9},
    {"SDLS_A_tested_when_m0", Export::kSDLS, [](Args& a) { a.m = 0; a.psdA = nullptr; }, 304, 9},
    {"SDLS_C", Export::kSDLS, [](Args& a) { a.pC = nullptr; }, 302, 9},
    {"SDLS_bounds", Export::kSDLS, [](Args& a) { a.l[0] = 2.0; }, 308, 9},
    // Nearest correlation: s 304 > tol 303 > n 301 > C 302.
    {"SDLScorr_s1", Export::kSDLScorr, [](Args& a) { a.sigma = 1.0; a.tol = 0.0; }, 304, 9},
    {"SDLScorr_s_negative", Export::kSDLScorr, [](Args& a) { a.sigma = -0.1; }, 304, 9},
    {"SDLScorr_tol", Export::kSDLScorr, [](Args& a) { a.tol = -1.0; a.n = 0; }, 303, 0},
    {"SDLScorr_n", Export::kSDLScorr, [](Args& a) { a.n = 0; a.pC = nullptr; }, 301, 0},
    {"SDLScorr_C", Export::kSDLScorr, [](Args& a) { a.pC = nullptr; }, 302, 9},
    // Simulation: Sigma 306 > mu 305 > S0 304, then N < 1 301 and M < 0 303.
    {"GBM_all_null", Export::kGBM, [](Args& a) { a.pQ = a.pmu = a.pS0 = nullptr; }, 306, 12},
    {"GBM_mu", Export::kGBM, [](Args& a) { a.pmu = a.pS0 = nullptr; }, 305, 12},
    {"GBM_S0", Export::kGBM, [](Args& a) { a.pS0 = nullptr; a.N = 0; }, 304, 0},
    {"GBM_N0", Export::kGBM, [](Args& a) { a.N = 0; }, 301, 0},
    {"GBM_M_negative", Export::kGBM, [](Args& a) { a.M = -1; }, 303, 0},
};

// Value-parameterised fixture: each kCases entry becomes one test instance.
class ArgumentChecks : public testing::TestWithParam<Case> {};

// Each instance checks four things: the status, that info was reset from 99 to 0, that the first
// zeroed outputs are 0.0, and that the element right after them still holds kSentinel, which shows
// the export wrote no further.
TEST_P(ArgumentChecks, ReturnsFirstFailedTestAndZeroesOutputs) {
  const Case& c = GetParam();
  // A fresh Args per instance, so no change from an earlier case carries over.
  Args a;
  c.change(a);
  const int32_t status = call(c.fn, a);
  EXPECT_EQ(status, c.expected);
  EXPECT_EQ(a.info, 0);
  for (int k = 0; k < c.zeroed; ++k) EXPECT_EQ(a.out[k], 0.0) << "output " << k;
  // out has 64 doubles and the largest extent in kCases is 12, so out[c.zeroed] stays in bounds.
  EXPECT_EQ(a.out[c.zeroed], kSentinel) << "first output past the extent";
}

// Lets googletest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
// The name generator makes each case name the test name, so names must be unique and made of
// letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(AllExports, ArgumentChecks, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// Every cell starts at 7 so a written value shows. The query must return 0 and write the four
// expected values into the first four cells; the last two cells are not checked.
TEST(VersionQuery, WritesProductAndVersion) {
  int32_t cells[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(ZVAmiraboTest(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]), 0);
  EXPECT_EQ(cells[0], 10);
  EXPECT_EQ(cells[1], 4);
  EXPECT_EQ(cells[2], 1);
  EXPECT_EQ(cells[3], -1);
}

// Range tests are plain comparisons: a NaN passes them and reaches the model,
// which answers with one of its own statuses (not a rejection, not status 2).
TEST(ArgumentChecksNaN, NaNPassesRangeTests) {
  // True only for the three statuses a model run gives; a rejection code (3xx) or status 2 makes
  // the expectation fail.
  const auto model_ran = [](int32_t status) {
    return status == ZVA_STATUS_OK || status == ZVA_STATUS_MODEL_FAILURE ||
           status == ZVA_STATUS_MODEL_WARNING;
  };
  struct NaNCase {
    const char* name;
    Export fn;
    std::function<void(Args&)> change;
  };
  // Each entry puts NaN where a range or ordering test would reject an out-of-range number; the
  // kernel case re-takes pgrid after assigning grid.
  const NaNCase kNaNCases[] = {
      {"SDLScorr floor and tolerance", Export::kSDLScorr, [](Args& a) { a.sigma = a.tol = NAN; }},
      {"SDLS floor, tolerance and bounds", Export::kSDLS,
       [](Args& a) { a.sigma = a.tol = a.l[0] = NAN; }},
      {"modified VaR level", Export::kModVaR, [](Args& a) { a.c = NAN; }},
      {"normal VaR level", Export::kNormVaR, [](Args& a) { a.c = NAN; }},
      {"allocation bound", Export::kAllocMV, [](Args& a) { a.lb[1] = NAN; }},
      {"kernel grid", Export::kKernel, [](Args& a) { a.grid = {NAN, 0.0}; a.pgrid = a.grid.data(); }},
  };
  // SCOPED_TRACE tags any failure with the case name, and the streamed info shows what the model
  // returned.
  for (const NaNCase& c : kNaNCases) {
    SCOPED_TRACE(c.name);
    Args a;
    c.change(a);
    EXPECT_TRUE(model_ran(call(c.fn, a))) << a.info;
  }
  // A NaN price passes the price <= 0 test because a comparison with NaN is false, so the returns
  // export succeeds and the NaN carries into out[0].
  Args r;
  r.R[0] = NAN;
  EXPECT_EQ(call(Export::kRet, r), ZVA_STATUS_OK);
  EXPECT_TRUE(std::isnan(r.out[0]));
}

// Inputs whose element counts reach 2^31 are refused with status 2 before any
// allocation or read: the matrices below are never dereferenced.
TEST(SizeLimits, CountsBeyondThe32BitCoreGiveStatus2) {
  // One double is passed for every matrix; the refusal must come before any read, so its size
  // never matters.
  const double dummy = 1.0;
  double out = kSentinel;
  int32_t info = 5;
  // 50000^2 = 2.5e9 exceeds 2^31 = 2147483648, and 2^30 observations x 4 assets = 2^32. Zero time
  // points leave the 50000^2 Sigma as the only large count.
  const int32_t big = 50000, zero = 0, one = 1, t_big = 1 << 30, four = 4;
  const double c = 0.95;
  struct Row {
    const char* name;
    std::function<int32_t()> call;
  };
  const Row rows[] = {
      {"volatility Sigma 50000^2",
       [&] { return ZVAanalysisExanteVolatility(&big, &dummy, &dummy, &out, &info); }},
      {"normal VaR Sigma 50000^2",
       [&] { return ZVAanalysisExanteNormalVaR(&big, &dummy, &dummy, &dummy, &c, &out, &info); }},
      {"modified VaR R 2^30 x 4",
       [&] {
         return ZVAanalysisExanteModifiedVaR(&t_big, &four, &dummy, &dummy, &dummy, &c, &out,
                                             &info);
       }},
      {"simulation Sigma 50000^2 with no time points",
       [&] {
         return ZVAsimulGeometricBrownianX(&big, &one, &zero, &dummy, &dummy, &dummy, &out, &info);
       }},
  };
  // Resetting out and info for each row keeps one row's writes from hiding another's; info must
  // come back 0.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    out = kSentinel;
    info = 5;
    // ZVA_STATUS_OUT_OF_MEMORY is the refusal status the test name calls status 2.
    EXPECT_EQ(row.call(), ZVA_STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(info, 0);
  }
}

}  // namespace
