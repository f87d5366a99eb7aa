/* A host program that calls the library on a small bundled price history. */
#include <math.h>
#include <stdio.h>

#include "prices.h"
#include "zva_mirabo.h"

/* Turns a bundled price history into simple and log returns, their covariance and correlation,
   per-asset ex-post return and volatility, ex-ante figures and value-at-risk of an equally
   weighted portfolio, four long-only allocations, a kernel density, a simulated price path and
   finally a correlation repair. Every library call passes its status through report, which decides
   whether its results print; only a failure to compute returns ends the program. The per-asset
   means filled by the ex-post loop feed every later ex-ante, allocation and simulation call, so
   that loop must run first. */
#define T_RET (DEMO_DAYS - 1)
#define N DEMO_ASSETS
#define PATH_POINTS 6
#define GRID_POINTS 7

/* Prints the status line of a call; returns 1 when its results can be shown. */
static int report(const char* what, int32_t status, int32_t info) {
  /* Success and a model warning both let the caller print results; a warning also shows info, and
     any other status prints it and returns 0. */
  if (status == ZVA_STATUS_OK) return 1;
  if (status == ZVA_STATUS_MODEL_WARNING) {
    printf("%s: warning, info %d\n", what, (int)info);
    return 1;
  }
  printf("%s: status %d, info %d\n", what, (int)status, (int)info);
  return 0;
}

static void print_matrix(const char* title, const double* m, int rows, int cols, const char* fmt) {
  int i, j;
  /* Column headings always come from kDemoAssets, so cols must not exceed N; row labels appear
     only when rows equals N, leaving the 3-day and path tables unlabelled. */
  printf("%s\n%10s", title, "");
  for (j = 0; j < cols; ++j) printf(" %12s", kDemoAssets[j]);
  printf("\n");
  for (i = 0; i < rows; ++i) {
    printf("%-10s", rows == N ? kDemoAssets[i] : "");
    for (j = 0; j < cols; ++j) printf(fmt, m[i * cols + j]);
    printf("\n");
  }
}

/* Smallest eigenvalue of the symmetric n x n matrix a (row-major, n <= N), by
 * cyclic Jacobi rotations on a copy. */
static double smallest_eigenvalue(const double* a, int n) {
  /* The copy lives in a fixed N x N buffer, so n must not exceed N. */
  double m[N * N];
  int i, j, k, p, q, sweep;
  double smallest;
  for (k = 0; k < n * n; ++k) m[k] = a[k];
  for (sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (i = 0; i < n; ++i)
      for (j = i + 1; j < n; ++j) off += m[i * n + j] * m[i * n + j];
    /* Stops once the off-diagonal sum of squares falls below 1e-30 or after 50 sweeps; the
       diagonal then holds the eigenvalue estimates. */
    if (off < 1e-30) break;
    for (p = 0; p < n; ++p) {
      for (q = p + 1; q < n; ++q) {
        double theta, t, c, s;
        /* A zero (p, q) entry needs no rotation, and skipping it also avoids dividing by zero in
           theta. */
        if (m[p * n + q] == 0.0) continue;
        theta = (m[q * n + q] - m[p * n + p]) / (2.0 * m[p * n + q]);
        /* t is the smaller-magnitude root of t^2 + 2 theta t - 1 = 0, so the rotation angle stays
           within pi/4. */
        t = (theta >= 0.0 ? 1.0 : -1.0) / (fabs(theta) + sqrt(theta * theta + 1.0));
        c = 1.0 / sqrt(t * t + 1.0);
        s = t * c;
        /* Rotating columns then rows is a similarity transform: eigenvalues are kept and the (p,
           q) entry is driven to zero. */
        for (k = 0; k < n; ++k) {
          const double kp = m[k * n + p], kq = m[k * n + q];
          m[k * n + p] = c * kp - s * kq;
          m[k * n + q] = s * kp + c * kq;
        }
        for (k = 0; k < n; ++k) {
          const double pk = m[p * n + k], qk = m[q * n + k];
          m[p * n + k] = c * pk - s * qk;
          m[q * n + k] = s * pk + c * qk;
        }
      }
    }
  }
  smallest = m[0];
  for (i = 1; i < n; ++i)
    if (m[i * n + i] < smallest) smallest = m[i * n + i];
  return smallest;
}

/* Repairs a correlation matrix broken by a stress edit: the nearest correlation
 * matrix without and with an eigenvalue floor, then the nearest matrix with unit
 * diagonal that also keeps one entry at a chosen value. */
static void demo_repair(const double* corr) {
  /* N + 1 equality constraints (N diagonal entries plus one kept entry) and no inequalities, so B,
     l and u all point at the single unused double. */
  const int32_t n = N, m = N + 1, p = 0;
  const double tol = 1e-8, floor = 0.05, no_floor = 0.0, keep = 0.5;
  double stressed[N * N], repaired[N * N], A[N * (N + 1) * N], b[N + 1];
  double unused = 0.0;
  int32_t info = 0, status;
  int i, k;

  for (k = 0; k < N * N; ++k) stressed[k] = corr[k];
  /* Both mirror entries are set so the matrix stays symmetric; the 2 x 2 block of assets 0 and 1
     then has determinant 1 - 1.44 < 0, so the smallest eigenvalue printed next is negative. */
  stressed[0 * N + 1] = stressed[1 * N + 0] = 1.2; /* a correlation above 1 */
  printf("\nStress test: correlation of %s and %s set to 1.2.\n", kDemoAssets[0], kDemoAssets[1]);
  printf("  smallest eigenvalue of the stressed matrix: %12.3e\n",
         smallest_eigenvalue(stressed, N));

  status = ZVAmodelingSDLScorr(&n, stressed, &tol, &no_floor, repaired, &info);
  if (report("  nearest correlation matrix", status, info)) {
    print_matrix("  Nearest correlation matrix:", repaired, N, N, " %12.6f");
    printf("  smallest eigenvalue after repair:          %12.3e\n",
           smallest_eigenvalue(repaired, N));
  }
  /* Same stressed input, now with 0.05 as the fourth argument; repaired is overwritten. */
  status = ZVAmodelingSDLScorr(&n, stressed, &tol, &floor, repaired, &info);
  if (report("  nearest correlation matrix, floor 0.05", status, info)) {
    print_matrix("  Nearest correlation matrix with eigenvalues at least 0.05:", repaired, N, N,
                 " %12.6f");
    printf("  smallest eigenvalue after repair:          %12.3e\n",
           smallest_eigenvalue(repaired, N));
  }

  /* Unit diagonal (constraints 1..N), and the entry (3, 4) kept at 0.5: the
   * constraint matrices lie side by side, matrix k in columns k*N..k*N+N-1. */
  for (k = 0; k < N * (N + 1) * N; ++k) A[k] = 0.0;
  /* A is N rows by (N + 1) * N columns, row-major; entry (i, j) of constraint k sits at i * (N +
     1) * N + k * N + j. With N = 4, the (1, 1) entry of constraint 1 is at 20 + 4 + 1 = 25. */
  for (k = 0; k < N; ++k) {
    A[k * (N + 1) * N + k * N + k] = 1.0;
    b[k] = 1.0;
  }
  /* Constraint N is the matrix in the last N columns; only its entry at row 2, column 3 is set,
     and b[N] holds the value that entry is to keep. */
  A[2 * (N + 1) * N + N * N + 3] = 1.0;
  b[N] = keep;
  status = ZVAmodelingSDLS(&n, stressed, &m, A, b, &p, &unused, &unused, &unused, &tol, &no_floor,
                           repaired, &info);
  if (report("  nearest matrix with the entry kept", status, info)) {
    printf("\nSemidefinite least squares: unit diagonal and %s-%s kept at %.2f.\n", kDemoAssets[2],
           kDemoAssets[3], keep);
    print_matrix("  Nearest matrix:", repaired, N, N, " %12.6f");
    printf("  entry (%s, %s): %.6f; smallest eigenvalue: %12.3e\n", kDemoAssets[2], kDemoAssets[3],
           repaired[2 * N + 3], smallest_eigenvalue(repaired, N));
    /* Only diagonal entries more than 1e-6 from 1 are printed, so silence means the unit-diagonal
       constraints held. */
    for (i = 0; i < N; ++i)
      if (fabs(repaired[i * N + i] - 1.0) > 1e-6)
        printf("  diagonal %d off: %g\n", i, repaired[i * N + i]);
  }
}

/* Prints a portfolio's weights, ex-ante return, volatility and Sharpe ratio. */
static void print_portfolio(const char* what, int32_t status, int32_t info, const double* x,
                            const double* mean, const double* cov, double rf) {
  /* The library takes the order by pointer, hence this local int32 copy. */
  const int32_t assets = N;
  double r = 0.0, v = 0.0;
  int32_t inf = 0;
  int j;
  if (!report(what, status, info)) return;
  printf("  %-26s", what);
  for (j = 0; j < N; ++j) {
    /* A weight that rounds to 0.0% prints unsigned, not as -0.0%. */
    double percent = 100.0 * x[j];
    /* Values whose magnitude is under 0.05 percent would print as 0.0 with a sign; zeroing them
       first keeps the sign off. */
    if (fabs(percent) < 0.05) percent = 0.0;
    printf(" %s %5.1f%%", kDemoAssets[j], percent);
  }
  ZVAanalysisExanteReturn(&assets, mean, x, &r, &inf);
  ZVAanalysisExanteVolatility(&assets, cov, x, &v, &inf);
  /* A zero or negative volatility prints a Sharpe ratio of 0 rather than dividing by it. */
  printf("\n  %-26s return %9.6f  volatility %9.6f  Sharpe ratio %7.4f\n", "", r, v,
         v > 0.0 ? (r - rf) / v : 0.0);
}

int main(void) {
  int32_t cells[6];
  int32_t info = 0, status;
  const int32_t days = DEMO_DAYS, assets = N, returns_rows = T_RET, lag = 1;
  double returns[T_RET * N], log_returns[T_RET * N], cov[N * N], corr[N * N];
  double mean[N] = {0}, weights[N], one_asset[T_RET];
  int i, j;

  ZVAmiraboTest(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]);
  printf("zva-mirabo-c-%d.%d (product %d)\n", (int)cells[1], (int)cells[2], (int)cells[0]);
  printf("Bundled data: %d days of synthetic prices for %d fictitious assets.\n\n", DEMO_DAYS, N);

  /* Lag 1 pairs consecutive days, giving T_RET rows of N returns. */
  status = ZVAmodelingReturns(&days, &assets, kDemoPrices, &lag, returns, &info);
  /* Every later step depends on the returns, so failure here ends the program with exit code 1. */
  if (!report("Daily simple returns", status, info)) return 1;
  status = ZVAmodelingLogReturns(&days, &assets, kDemoPrices, &lag, log_returns, &info);
  if (!report("Daily log returns", status, info)) return 1;
  print_matrix("Daily simple returns, first 3 days:", returns, 3, N, " %12.6f");
  print_matrix("Daily log returns, first 3 days:", log_returns, 3, N, " %12.6f");

  /* cov and corr are used later even when their report fails; only the printing depends on the
     status. */
  status = ZVAmodelingCov(&returns_rows, &assets, returns, cov, &info);
  if (report("\nCovariance of daily returns", status, info))
    print_matrix("\nCovariance of daily returns:", cov, N, N, " %12.3e");
  status = ZVAmodelingCorr(&returns_rows, &assets, returns, corr, &info);
  if (report("Correlation of daily returns", status, info))
    print_matrix("\nCorrelation of daily returns:", corr, N, N, " %12.4f");

  /* Mean daily return of each asset, and an equally weighted portfolio. */
  printf("\nEx-post statistics of each asset:\n");
  for (j = 0; j < N; ++j) {
    double r = 0.0, v = 0.0;
    /* Returns are row-major with stride N, so asset j's column is gathered into a contiguous
       series first. */
    for (i = 0; i < T_RET; ++i) one_asset[i] = returns[i * N + j];
    status = ZVAanalysisExpostReturn(&returns_rows, one_asset, &r, &info);
    /* Stopping here leaves the remaining mean entries at their initial 0. */
    if (!report(kDemoAssets[j], status, info)) break;
    mean[j] = r;
    status = ZVAanalysisExpostVolatility(&returns_rows, one_asset, &v, &info);
    if (!report(kDemoAssets[j], status, info)) break;
    printf("  %-8s return %10.6f  volatility %10.6f\n", kDemoAssets[j], r, v);
  }
  for (j = 0; j < N; ++j) weights[j] = 1.0 / N;

  printf("\nEqually weighted portfolio (ex ante, daily):\n");
  {
    double r = 0.0, v = 0.0;
    status = ZVAanalysisExanteReturn(&assets, mean, weights, &r, &info);
    if (report("  return", status, info)) printf("  return      %10.6f\n", r);
    status = ZVAanalysisExanteVolatility(&assets, cov, weights, &v, &info);
    if (report("  volatility", status, info)) printf("  volatility  %10.6f\n", v);
  }
  {
    const double levels[2] = {0.95, 0.99};
    for (i = 0; i < 2; ++i) {
      double nvar = 0.0, mvar = 0.0;
      status = ZVAanalysisExanteNormalVaR(&assets, cov, mean, weights, &levels[i], &nvar, &info);
      if (report("  normal value-at-risk", status, info))
        printf("  normal value-at-risk   at %.0f%%: %10.6f\n", 100 * levels[i], nvar);
      status = ZVAanalysisExanteModifiedVaR(&returns_rows, &assets, weights, returns, cov,
                                            &levels[i], &mvar, &info);
      if (report("  modified value-at-risk", status, info))
        printf("  modified value-at-risk at %.0f%%: %10.6f\n", 100 * levels[i], mvar);
    }
  }

  printf("\nLong-only portfolios (ex ante, daily; risk-free return %.4f):\n", 0.0001);
  {
    /* One equality row, the budget: A[N][1] of ones, b = 1; 0 <= x <= 1. */
    const int32_t meq = 1, mineq = 0;
    const double rf = 0.0001, target = 0.0010, excess = 0.0002;
    /* A target of -1 never binds: simple returns are at least -1, so with nonnegative weights
       summing to 1 the portfolio mean is too, which makes the first call the minimum-variance
       portfolio. */
    double A[N], b[1] = {1.0}, lb[N], ub[N], x[N], s[N], bench_return = 0.0, low = -1.0;
    for (j = 0; j < N; ++j) {
      A[j] = 1.0;
      lb[j] = 0.0;
      ub[j] = 1.0;
    }
    status = ZVAallocMV(&assets, cov, mean, &meq, &mineq, A, b, lb, ub, &low, x, &info);
    print_portfolio("minimum variance", status, info, x, mean, cov, rf);
    status = ZVAallocMV(&assets, cov, mean, &meq, &mineq, A, b, lb, ub, &target, x, &info);
    print_portfolio("return 0.0010", status, info, x, mean, cov, rf);
    status = ZVAallocSharpeRatio(&assets, cov, mean, &meq, &mineq, A, b, lb, ub, &rf, x, &info);
    print_portfolio("maximum Sharpe ratio", status, info, x, mean, cov, rf);
    /* Tracking the equally weighted benchmark w: minimise (x - w)'Q(x - w)/2,
       that is s = Q w, with a return at least 0.0002 above the benchmark's. */
    for (i = 0; i < N; ++i) {
      /* Expanding (x - w)'Q(x - w)/2 gives x'Qx/2 - (Q w)'x plus a constant, so the linear term is
         s = Q w; bench_return accumulates mean'w alongside. */
      s[i] = 0.0;
      for (j = 0; j < N; ++j) s[i] += cov[i * N + j] * weights[j];
      bench_return += mean[i] * weights[i];
    }
    status = ZVAallocIT(&assets, cov, mean, s, &bench_return, &meq, &mineq, A, b, lb, ub, &excess,
                        x, &info);
    print_portfolio("tracking equal weights", status, info, x, mean, cov, rf);
  }

  printf("\nKernel density of %s's daily returns:\n", kDemoAssets[0]);
  {
    const int32_t grid_points = GRID_POINTS;
    double grid[GRID_POINTS], density[GRID_POINTS];
    /* Gathers asset 0's column again, since one_asset still holds the last asset processed by the
       ex-post loop. */
    for (i = 0; i < T_RET; ++i) one_asset[i] = returns[i * N];
    /* Seven points from -0.03 to 0.03 in steps of 0.01. */
    for (i = 0; i < GRID_POINTS; ++i) grid[i] = -0.03 + 0.01 * i;
    status =
        ZVAanalysisGaussianKernel(&returns_rows, &grid_points, one_asset, grid, density, &info);
    if (report("  density", status, info))
      for (i = 0; i < GRID_POINTS; ++i) printf("  at %7.3f: %10.4f\n", grid[i], density[i]);
  }

  printf("\nSimulated path of %d daily steps from the last prices, shown first (drifts and\n"
         "covariance estimated):\n",
         PATH_POINTS - 1);
  {
    const int32_t horizon = PATH_POINTS, points = PATH_POINTS;
    double path[PATH_POINTS * N];
    /* The start is the last day's price row; the heading's PATH_POINTS - 1 steps implies the
       PATH_POINTS output rows include that start. */
    status = ZVAsimulGeometricBrownianX(&assets, &horizon, &points,
                                        &kDemoPrices[(DEMO_DAYS - 1) * N], mean, cov, path, &info);
    if (report("  path", status, info)) print_matrix("", path, PATH_POINTS, N, " %12.4f");
  }

  /* Runs last and reuses the correlation matrix estimated above. */
  demo_repair(corr);
  return 0;
}
