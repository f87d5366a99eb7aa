/*
 * zva-mirabo-c-4.1: numerical analytics for portfolio managers.
 *
 * Every argument is passed by address, scalars included. Dimensions are int32_t;
 * matrices are row-major: an r x c matrix is r*c contiguous doubles, element
 * (i, j) (from 0) at index i*c + j. The caller owns every array for the call.
 *
 * Every function but ZVAmiraboTest returns a status and writes the model's own
 * information code into its last argument `info`:
 *   0        success (info 0)
 *   2        a workspace or a working copy could not be allocated, or the problem
 *            is too large to address (an element count of 2^31 or more); the
 *            model was not run
 *   5        the model failed (info < 0); outputs hold what it wrote before it stopped
 *   6        the model reported a warning or a limit (info > 0); outputs are written
 *   301..311 the argument at position (status - 300) was rejected before any work
 * Before any work, the outputs (as far as non-negative dimensions describe them)
 * and info are set to 0. Scalars, outputs and info are never tested for null.
 * No output may share memory with an input: outputs are zeroed before the
 * inputs are read, so an output laid over an input zeroes what it covers and
 * the result is that of other data. ZVAmodelingCov with out == R, for one,
 * returns zeros when T <= N and, when T > N, figures that are not the
 * covariance of R (its first N rows are zeroed before they are read);
 * ZVAmodelingSDLScorr with X == C returns the identity (to rounding), the
 * nearest correlation matrix of zeros. An array whose length is 0
 * (b and A with meq = mineq = 0; A, b, B, l and u with m = p = 0) must still be
 * a valid, non-null address: null is rejected whatever the length.
 * Every function computes: ZVA_INFO_MODEL_NOT_AVAILABLE (status 5) is no
 * longer returned and stays defined only so that hosts which test for it
 * still compile. An info of ZVA_INFO_NOT_FINITE (status 5) means that data
 * held a NaN or an infinity where the function cannot use one (a matrix on its
 * way to an eigenvalue solver or a factorisation, for one) and was refused at
 * once, or that a result came out non-finite; the functions that can return
 * it say when.
 */
#ifndef ZVA_MIRABO_H
#define ZVA_MIRABO_H

#include <stdint.h>

#if defined(ZVA_BUILDING_LIBRARY)
#define ZVA_API __attribute__((visibility("default")))
#else
#define ZVA_API
#endif

#ifdef __cplusplus
#define ZVA_NOEXCEPT noexcept
extern "C" {
#else
#define ZVA_NOEXCEPT
#endif

#define ZVA_STATUS_OK 0
#define ZVA_STATUS_OUT_OF_MEMORY 2
#define ZVA_STATUS_MODEL_FAILURE 5
#define ZVA_STATUS_MODEL_WARNING 6
/* A rejected argument: ZVA_STATUS_BAD_ARGUMENT + its 1-based position. */
#define ZVA_STATUS_BAD_ARGUMENT 300
#define ZVA_INFO_MODEL_NOT_AVAILABLE (-9999)
#define ZVA_INFO_NOT_FINITE (-9998)
/* LAPACK could not bring an eigen-decomposition to convergence, or give one
 * that passes the check of its orthogonality and residual (status 5). */
#define ZVA_INFO_EIGEN_NOT_CONVERGED (-9997)

/* Allocation. Q[n][n] is a covariance matrix of which only the lower triangle
 * (Q[i][j], i >= j) is read: the models work on its symmetric completion, which
 * must be finite and have its smallest eigenvalue at or above 1e-12 (single
 * precision). A sample covariance of fewer observations than assets is
 * singular: repair it first (ZVAmodelingSDLS). A[n][meq+mineq] holds one
 * constraint per column, equalities first: column k reads a_k'x = b[k] for
 * k < meq and a_k'x <= b[k] after; lb[n] <= x <= ub[n], an infinite bound being
 * no bound. x[n] is written.
 * Information codes shared by the three:
 *   -108   Q is not positive definite (x stays 0)
 *   ZVA_INFO_NOT_FINITE  the lower triangle of Q holds a NaN or an infinity,
 *          or another argument (an entry of r, s, mu, A, b, lb or ub, or rb,
 *          d, target, rf) is a NaN, or an entry of r, s, mu or A is +inf or
 *          -inf (x stays 0); or the weights came back holding a NaN or an
 *          infinity (x holds them). Binding nothing:
 *          lb[i] = -inf, ub[i] = +inf, an inequality's b[k] = +inf and a
 *          required return of -inf (target; rb + d). Met by no point, and
 *          refused with this code before any solve (x stays 0): an
 *          inequality's b[k] = -inf, an equality's b[k] = +inf or -inf.
 *          Leaving no finite problem, refused the same way: rb and d
 *          infinite of opposite signs (index tracking), rf = -inf (maximum
 *          Sharpe ratio). A
 *          required return of +inf (target; rb + d, also where the sum
 *          overflows) is not reached: -100 before any solve (x stays 0).
 *   -100   the weights x violate a constraint or bound by more than 1e-8
 *          (single precision), see each function
 *   -120   the weights x were not shown to solve the problem posed: a
 *          constraint or bound is off by more than 1e-8 of its size, or the
 *          Kuhn-Tucker conditions (stationarity with multipliers fitted on
 *          the active constraints, their signs, complementarity) fail by more
 *          than 1e-7 of the gradient's scale (x holds the weights). No
 *          function returns 0 without that proof; a warning 1007 or 10077
 *          means x is feasible and optimality was not shown.
 *   -1002 unbounded, -1003 cycling, -1004 step too long, -1005 invalid
 *   arguments, -1006 inconsistent equalities, -1008 no constraint to add: the
 *   solver failed (status 5, x holds what it left); weights it left that the
 *   check above shows optimal are returned with 0 instead.
 *   -6     the solver's factors became singular, also after a second start:
 *          data near the overflow threshold (variances, bounds or right
 *          sides of 1e300 and beyond beside ordinary ones) leave rounding
 *          larger than the factors; the solver failed (status 5, x holds
 *          what it left).
 * After any failure code but ZVA_INFO_NOT_FINITE, x is finite: weights left
 * holding a NaN or an infinity are replaced by zeros.
 * Units: index tracking and mean-variance solve and judge in units of a power
 * of two 2^k near the size S of the optimum, read from the whole problem.
 * F is the size the constraints force on the weights (the largest of
 * |b[k]| / max_i |A[i][k]| over the equalities and the inequalities with
 * b[k] < 0, of the required return over the largest |r[i]| or |mu[i]| when
 * it is positive, of lb[i] > 0 and of -ub[i] > 0), C the largest cap
 * (b[k] / max_i |A[i][k]| over the inequalities with b[k] > 0, -lb[i] < 0,
 * ub[i] > 0). S = F, but where F is 0 or at rounding level beside the caps
 * (F <= 64 eps C: a right side of 4e-16 left in the data beside a cap of 23),
 * index tracking takes S = max(F, min(M, E)), M = max|s| / max|Q| the size of
 * the unconstrained minimiser and E the largest extent of a box
 * max_i max(|lb[i]|, |ub[i]|) (a dollar-neutral book, sum x = 0, gets its unit
 * so). The unit is 1 where S is 0 or the scaled data would overflow. Each is a
 * largest entry, so no entry at rounding level moves the unit. The solve, the
 * snap and the Kuhn-Tucker test run in those units. The weights, scaled back,
 * are held to the caller's bounds exactly; then every row, and the required
 * return, is held as the caller wrote it to 1e-8 of its size
 * max(|b[k]|, sum_i |a_ik x_i|, X max_i |a_ik|): the last term is the
 * rounding the solve can carry into the row, X the largest weight (weights
 * held exactly on a bound that forces their size, lb[i] > 0 or ub[i] < 0,
 * left out) and the maximum over the assets the row touches that are not
 * exactly on a bound. So a row of size zero (x_j = 0 beside a budget) holds
 * when met to the rounding of the portfolio, and a row of ordinary size beside
 * a weight forced to 1e300 is not held to 1e-8 of 1e300. Weights that break a
 * row so give -100 (index tracking) or -120 (mean-variance). So scaling the
 * budget, the bounds, the right sides and the required return (index
 * tracking: also s, rb and d) by t gives the same status and t times the
 * weights, to rounding, and exactly for t a power of two.
 * After a solve, the solver's weights are first held to their bounds exactly
 * (a weight a rounding beyond a bound is put on it). A weight is then put on
 * its bound where the solver's final working set holds that bound and the
 * weight lies within 1e-8 of it, or where it lies within 64 machine epsilons
 * of it; both relative to the larger of the bound and the largest weight, so
 * that weights scale with the problem: an optimal weight that lies inside its
 * bounds by less than 1e-8 of the largest weight comes back on the bound
 * where the working set holds it there. A weight the solver left free within
 * 1e-8 of a bound goes onto it only where that brings a row that did not
 * hold back within its tolerance. A move that breaks a row the solver's
 * weights met (a row with a large coefficient on that asset) is not made.
 * The weights returned are the weights judged. Before 0 or a warning, every
 * row is held as the caller wrote it, to 1e-8 of its size
 * max(1, |b[k]|, sum_i |a_ik x_i|) (index tracking and mean-variance: the
 * rounding term of Units in place of 1), and so is the model's own row (the
 * required return; the budget of the Sharpe ratio); -120 (-100 for index
 * tracking) otherwise. The solver takes a bound beyond about 1.3e154 in
 * magnitude for no bound; the check still holds every finite bound, so
 * weights that break such a bound fail the same way instead of a success.
 * Equality rows that depend on others (a budget beside one row per sector)
 * are dropped before the solve when their right-hand sides agree to 1e-8 of
 * their size; equalities that contradict each other give -100.
 *
 * Index tracking: minimise x'Qx/2 - s'x subject to the constraints, the bounds
 * and r'x >= rb + d (r[n] expected returns, s[n] linear term, rb benchmark
 * return, d required excess return). -100 also when r'x - rb falls short of d
 * by more than 1e-8; here the rows and the floor are held to 1e-8 of their
 * size as under Units, the bounds exactly. When the solver
 * stops on a limit, the weights are checked against every constraint, bound
 * and d: info is 0 when they are shown optimal, 1007 or 10077 (status 6) when
 * only feasible, -100 when one of those fails, -120 when only the Kuhn-Tucker
 * conditions do. When the solver finds no feasible point, its
 * weights are judged the same way (never a warning): -100 or -120 unless they
 * are shown optimal within the tolerances.
 * Rejects: mineq<0 307, meq<0 306, n<2 301, ub 311, lb 310, b 309, A 308, s 304,
 * r 303, Q 302 (null), then lb[i] > ub[i] 310. */
ZVA_API int32_t ZVAallocIT(const int32_t* n, const double* Q, const double* r, const double* s,
                           const double* rb, const int32_t* meq, const int32_t* mineq,
                           const double* A, const double* b, const double* lb, const double* ub,
                           const double* d, double* x, int32_t* info) ZVA_NOEXCEPT;

/* Mean-variance: minimise x'Qx/2 subject to the constraints, the bounds and
 * mu'x >= target (mu[n] expected returns). Arguments as ZVAallocIT without r,
 * s, rb and d. info -100: no portfolio within the constraints and bounds earns
 * the target (x holds the point tried), or weights after a solver limit that
 * violate a constraint; -101: the solver found no feasible point; 1007
 * (status 6): the iteration limit was reached, 10077: the search for a feasible
 * point reached its limit; in both cases x satisfies every constraint within
 * 1e-8.
 * Rejects: mineq<0 305, meq<0 304, n<2 301, ub 309, lb 308, b 307, A 306, mu 303,
 * Q 302 (null), then lb[i] > ub[i] 308. */
ZVA_API int32_t ZVAallocMV(const int32_t* n, const double* Q, const double* mu,
                           const int32_t* meq, const int32_t* mineq, const double* A,
                           const double* b, const double* lb, const double* ub,
                           const double* target, double* x, int32_t* info) ZVA_NOEXCEPT;

/* Maximum Sharpe ratio: maximise (mu'x - rf) / sqrt(x'Qx) over the portfolios
 * with sum x = 1 that satisfy the constraints and the bounds; rf is the
 * risk-free return. The weights are never negative, also where lb[i] < 0.
 * Arguments as ZVAallocMV with rf in place of target. info -100: no such
 * portfolio with every weight at or above 0 earns more than rf (by 1e-10),
 * whatever negative lb allow, or weights after a solver limit that violate a
 * constraint; -101: the solver found no feasible point; -113: the
 * scale of the solution came back below 1e-12 or not finite (x holds a
 * portfolio earning more than rf); 1007, 10077 (status 6) as for ZVAallocMV.
 * Same rejections as ZVAallocMV. */
ZVA_API int32_t ZVAallocSharpeRatio(const int32_t* n, const double* Q, const double* mu,
                                    const int32_t* meq, const int32_t* mineq, const double* A,
                                    const double* b, const double* lb, const double* ub,
                                    const double* rf, double* x, int32_t* info) ZVA_NOEXCEPT;

/* Cornish-Fisher (modified) value-at-risk of the portfolio w[N] at confidence c
 * from returns R[T][N] (one row per observation) and covariance Sigma[N][N]
 * (read whole); out written. The cost grows as T N^4 (T = 250: about 0.2 s at
 * N = 20, 1.6 s at N = 40, 32 s at N = 80).
 * info -102: c outside [1e-8 (single precision), 0.99999999], or a NaN;
 * -104: the sample variance of the portfolio is below 1e-30 (single precision);
 * ZVA_INFO_NOT_FINITE: finite data whose figure is not finite (beyond the
 * largest double, or a w' Sigma w that is not positive); out holds it. Data
 * near the ends of the range (a return of 1e100) is taken through scaled
 * moments of the portfolio's return series; a NaN or an infinity in the data
 * gives the plain figure with info 0.
 * Rejects: c<=0 or c>=1 306, N<=0 302, T<4 301, Sigma 305, R 304,
 * w 303 (null). */
ZVA_API int32_t ZVAanalysisExanteModifiedVaR(const int32_t* T, const int32_t* N, const double* w,
                                             const double* R, const double* Sigma,
                                             const double* c, double* out,
                                             int32_t* info) ZVA_NOEXCEPT;

/* Normal value-at-risk mu'w - z_c sqrt(w' Sigma w) at confidence c; Sigma[N][N]
 * (read whole), mu[N], w[N]; out written. info -102: c outside
 * [1e-8 (single precision), 0.99999999], or a NaN; ZVA_INFO_NOT_FINITE: finite data
 * whose figure lies beyond the largest double (out holds +-inf), or an
 * indefinite Sigma with w' Sigma w < 0 (out holds NaN).
 * Rejects: c<=0 or c>=1 305, N<=0 301, w 304, mu 303, Sigma 302 (null). */
ZVA_API int32_t ZVAanalysisExanteNormalVaR(const int32_t* N, const double* Sigma,
                                           const double* mu, const double* w, const double* c,
                                           double* out, int32_t* info) ZVA_NOEXCEPT;

/* Ex-ante portfolio return mu'w; out written. The sum is taken with w scaled
 * by a power of two (in a wider range where its products leave the double
 * range or cancel), so w 2^m gives out 2^m bit for bit where neither the
 * weights nor the figure leave the normal range. info ZVA_INFO_NOT_FINITE:
 * finite data whose figure lies beyond the largest double (out holds +-inf).
 * Rejects: N<=0 301, w 303, mu 302. */
ZVA_API int32_t ZVAanalysisExanteReturn(const int32_t* N, const double* mu, const double* w,
                                        double* out, int32_t* info) ZVA_NOEXCEPT;

/* Ex-ante portfolio volatility sqrt(w' Sigma w); out written. The form is
 * taken with w scaled by a power of two (in a wider range where its products
 * leave the double range), so entries of w and Sigma far apart in size keep
 * their figure, and w 2^m gives out 2^m bit for bit where neither the weights
 * nor the figure leave the normal range; the normal value-at-risk takes its
 * volatility so. info ZVA_INFO_NOT_FINITE: finite data whose figure lies
 * beyond the largest double (out holds +inf), or an indefinite Sigma with
 * w' Sigma w < 0 (out holds NaN).
 * Rejects: N<=0 301, w 303, Sigma 302. */
ZVA_API int32_t ZVAanalysisExanteVolatility(const int32_t* N, const double* Sigma, const double* w,
                                            double* out, int32_t* info) ZVA_NOEXCEPT;

/* Ex-post return (arithmetic mean) of the series x[n]; out written. Rejects: n<=0 301, x 302. */
ZVA_API int32_t ZVAanalysisExpostReturn(const int32_t* n, const double* x, double* out,
                                        int32_t* info) ZVA_NOEXCEPT;

/* Ex-post volatility (sample standard deviation, 0 when the variance is below
 * 1e-60) of the series x[n]; out written. info ZVA_INFO_NOT_FINITE: finite
 * data whose deviation lies beyond the largest double (out holds +inf).
 * Rejects: n<2 301, x 302. */
ZVA_API int32_t ZVAanalysisExpostVolatility(const int32_t* n, const double* x, double* out,
                                            int32_t* info) ZVA_NOEXCEPT;

/* Gaussian kernel density of the sample X[n] at the non-decreasing grid[m];
 * out[m] written. info ZVA_INFO_NOT_FINITE: a finite sample whose variance is
 * below 1e-60 has standard deviation 0 (as for ZVAanalysisExpostVolatility),
 * bandwidth 0 and no density (out holds NaN everywhere).
 * Rejects: m<=0 302, n<2 301, grid 304, X 303 (null), then a decreasing grid
 * 304. */
ZVA_API int32_t ZVAanalysisGaussianKernel(const int32_t* n, const int32_t* m, const double* X,
                                          const double* grid, double* out,
                                          int32_t* info) ZVA_NOEXCEPT;

/* Version query: writes the product identifier 10, the major version 4, the
 * minor version 1, the build number -1 and two further integers (0, 0).
 * Returns 0; tests nothing. */
ZVA_API int32_t ZVAmiraboTest(int32_t* product, int32_t* major, int32_t* minor, int32_t* build,
                              int32_t* extra1, int32_t* extra2) ZVA_NOEXCEPT;

/* Sample correlation matrix of R[T][N] (one row per observation); out[N][N]
 * written and exactly symmetric; from finite returns its diagonal is 1 and
 * every entry lies within [-1, 1]. info 5 (status 6): an asset whose sample
 * variance is at most 1e-30 (standard deviation at most 1e-15) counts as
 * constant, its row and column 0 off the diagonal (also for N = 1); a
 * constant asset has variance 0 exactly, whatever its value. An asset whose
 * returns hold a NaN or an infinity has NaN in its row and column, diagonal
 * included, as in ZVAmodelingCov; it does not count as constant (status 0
 * unless another asset does). Returns far from 0 keep the figures of their
 * moves (as ZVAmodelingCov). Rejects: N<=0 302, T<2 301, R 303 (null). */
ZVA_API int32_t ZVAmodelingCorr(const int32_t* T, const int32_t* N, const double* R, double* out,
                                int32_t* info) ZVA_NOEXCEPT;

/* Sample covariance matrix of R[T][N], with the factor 1/(T-1) taken in single
 * precision (up to 6e-8 relative from a double divisor while T - 1 <= 2^24,
 * 1.2e-7 beyond; 3.7e-8 at T = 250);
 * out[N][N] written. The products are of the deviations from the means, less
 * what the rounding of the means leaves in them, so that returns far from 0
 * (c + small moves) keep the covariance of their moves and a constant asset
 * has variance 0. An asset whose returns hold a NaN or an infinity has NaN in
 * its row and column (status 0). info ZVA_INFO_NOT_FINITE: finite returns
 * with a covariance beyond the largest double (out holds every entry, those
 * as +-inf). Rejects as ZVAmodelingCorr. */
ZVA_API int32_t ZVAmodelingCov(const int32_t* T, const int32_t* N, const double* R, double* out,
                               int32_t* info) ZVA_NOEXCEPT;

/* Logarithmic returns ln(P[k+L][j] / P[k][j]) of prices P[T][N] over the lag L;
 * out[T-L][N] written, within 2 ulps: where the two prices lie within a
 * factor of 2 the return is log1p of their exact difference over P[k][j], so
 * that close prices keep the digits of their move. info -103: a base price
 * below 1e-15 (single precision).
 * Rejects: L<=0 or L>=T 304, N<=0 302, T<2 301, P null 303, then a price <= 0 303;
 * a rejected call with L < 0 (or L >= T) writes nothing to out. */
ZVA_API int32_t ZVAmodelingLogReturns(const int32_t* T, const int32_t* N, const double* P,
                                      const int32_t* L, double* out, int32_t* info) ZVA_NOEXCEPT;

/* Simple returns (P[k+L][j] - P[k][j]) / P[k][j]; as ZVAmodelingLogReturns,
 * info -103 for a base price below 1e-30; ZVA_INFO_NOT_FINITE for a return
 * of finite prices beyond the largest double (it is not written; the
 * entries before it are, as for -103). */
ZVA_API int32_t ZVAmodelingReturns(const int32_t* T, const int32_t* N, const double* P,
                                   const int32_t* L, double* out, int32_t* info) ZVA_NOEXCEPT;

/* Nearest symmetric matrix X[n][n] to C[n][n] in the Frobenius norm with every
 * eigenvalue at least sigma, under m equality constraints <A_k, X> = b[k]
 * (A[n][m*n], matrix k in columns k*n..k*n+n-1) and p inequality constraints
 * l[k] <= <B_k, X> <= u[k] (B[n][p*n] likewise), <M, X> = sum of M_ij X_ij.
 * Only the upper triangle of C is read; X is written in full.
 * Units: the problem is solved in units of 2^e, e the binary exponent of the
 * largest of sigma and |C_ij| (upper triangle; of b, l and u when those are
 * all 0, and raised so that no bound lies more than 2^960 above the units),
 * so C, b, l, u, sigma and tol scaled by 2^k give the same status and
 * X scaled by 2^k, bit for bit (wherever no entry turns subnormal or
 * overflows). The figures below are for data of unit size and relative to
 * 2^e elsewhere: eigenvalues of X - sigma I below 1e-30 x 2^e (single
 * precision) are raised to it, also with sigma = 0 (C = [[0.5, 1], [1, 0.5]]
 * has its eigenvalue -0.5 raised to 1e-30; 1e-40 [[2, 1], [1, 2]] comes back
 * as it is, and an eigenvalue more than about 1e30 below the largest entry is
 * raised to the floor); a sigma at or below 1e-15 x 2^e (1e-30 x 2^e with
 * inequalities; single precision) counts as 0.
 * tol: the solver's absolute precision per multiplier. It stops when the
 * root-mean-square of the free dual gradient (the constraint residuals of X)
 * is below h x tol (h = m + 2p, or m without inequalities), so the residuals
 * are bounded by that, not by tol. Every constraint is then checked against
 * its own size: <M, X> may miss its bound by 1e-5 (single precision) of
 * max(|bound|, sum_ij |M_ij| sqrt(X_ii X_jj)), plus 16 n eps |M|_F |X|_F for
 * the rounding; the size is 1 for X_ii = 1 and sqrt(X_ii X_jj) for a
 * constraint on X_ij, and an inequality's two sides are judged each against
 * its own bound. The check means the same at every scale of C, b, l and u;
 * tol, absolute, does not: pass tol below about 1e-5 x (the smallest
 * constraint size) / h^1.5 (for covariances of daily returns, sizes near
 * 1e-4, a tol near 1e-10 or below), or the solver may stop before small data
 * are met and the call ends -1109 or -1110.
 * A C that already meets every demand is returned as it is, bit for bit
 * (its upper triangle mirrored): every eigenvalue of C - sigma I above
 * 1e-30 x 2^e (proved by a Cholesky factorisation of the diagonally scaled
 * matrix, with a margin for its rounding) and the solver's own test at its
 * start met: the root-mean-square of the equality residuals at C and of the
 * amounts by which C misses or meets an inequality's side within h x tol (a
 * C on an inequality's bound comes back as it is).
 * info: 0 (every constraint within its allowance); -1109 an equality or -1110
 * an inequality beyond it, also after the solver met its stopping test (as
 * when tol is too large for the data, or data far beyond the constraints'
 * scale drive the multipliers to their bounds of 1e20); the solver's -1101,
 * -1102, -1103, -1107, -1108 (failures, X from the last multipliers) and
 * 1104, 1105, 1106 (iteration, evaluation or line-search limit, status 6),
 * reported only when every constraint holds within its allowance, else -1109
 * or -1110 as above (X from the last multipliers);
 * ZVA_INFO_NOT_FINITE a non-finite tol, sigma, entry of the upper triangle of
 * C, of A, b, B, l or u, data overflowing when sigma is taken out, or an
 * overflow on the way, X's own included whatever the solver reported (X all
 * zeros).
 * ZVA_INFO_EIGEN_NOT_CONVERGED: the final eigen-decomposition did not
 * converge, or failed its check of orthogonality and residual, by every way
 * tried (X all zeros).
 * Rejects: sigma<0 311, tol<=0 310, p<0 306, m<0 303, n<=0 301, u 309, l 308,
 * B 307, b 305, A 304, C 302 (null), then l[k] > u[k] 308. */
ZVA_API int32_t ZVAmodelingSDLS(const int32_t* n, const double* C, const int32_t* m,
                                const double* A, const double* b, const int32_t* p,
                                const double* B, const double* l, const double* u,
                                const double* tol, const double* sigma, double* X,
                                int32_t* info) ZVA_NOEXCEPT;

/* Nearest correlation matrix X[n][n] to C[n][n] in the Frobenius norm: unit
 * diagonal and every eigenvalue at least s. Only the upper triangle of C is
 * read, and its diagonal only checked for being finite: with a unit diagonal
 * fixed, the diagonal of C adds a constant to the distance, so it does not
 * change X. tol: the solver's absolute precision per multiplier; it stops when
 * the root-mean-square of X_ii - 1 (over 1 - s) is below n x tol, so
 * |X_ii - 1| is bounded by about n^1.5 x tol x (1 - s), not by tol. Order 1
 * gives X = [1], info 0. info: 0 only when every |X_ii - 1| is within the
 * larger of 1e-5 and n^1.5 x tol x (1 - s) (and rounding); -2001 s above
 * 1 - 1e-15; the solver's failures as for ZVAmodelingSDLS (-1102 when the
 * dual value overflows at the start, off-diagonal entries above about 1e154);
 * its limits 1104, 1105, 1106 (status 6) only when every |X_ii - 1| is within
 * 1e-5 (single precision); -1109 (status 5, X from the last multipliers) when
 * the diagonal misses those bounds, as off-diagonal entries from about 1e6
 * may and beyond 1e10 do: the multipliers would have to grow to their size,
 * where the eigen-decompositions no longer resolve the diagonal;
 * ZVA_INFO_NOT_FINITE a non-finite tol, s or entry of the upper triangle of
 * C, one that overflows when s is taken out, or an overflow on the way (X all
 * zeros); ZVA_INFO_EIGEN_NOT_CONVERGED as for ZVAmodelingSDLS (X all zeros).
 * The eigenvalues of X are at least s + (1 - s) 1e-30, to rounding. A C whose
 * matrix with a unit diagonal already has every eigenvalue above that (proved
 * by a Cholesky factorisation) is returned as it is, with a unit diagonal, bit
 * for bit.
 * Off-diagonal entries of C near the correlation range suit the dual method
 * best: sample covariances with variances over 1e-4 to 1e4 passed as they
 * were ended -1109 in 3 of 10 of order 100, correlation-like inputs in none
 * of 520 (bench/README.md has the figures). To repair a covariance C whose
 * correlation is what is wanted, pass D^-1/2 C D^-1/2 (D the diagonal of C)
 * and scale the result back.
 * Rejects: s<0 or s>=1 304, tol<=0 303, n<=0 301, C 302 (null). */
ZVA_API int32_t ZVAmodelingSDLScorr(const int32_t* n, const double* C, const double* tol,
                                    const double* s, double* X, int32_t* info) ZVA_NOEXCEPT;

/* One path of N correlated geometric Brownian prices on M time points over the
 * horizon H, from S0[N] with drifts mu[N] and covariance Sigma[N][N]; out[M][N]
 * written, S0 first.
 * Row t (from 0) is the price at time t H/M: M - 1 simple-return steps
 * S(t+1) = S(t) (1 + mu H/M + sqrt(H/M) L z), L L' the repaired Sigma and z
 * standard normal draws, so the last row lies at H(M-1)/M, not at H. mu and
 * Sigma are per unit of H. A step return of -1 or less takes a price to zero or
 * below: likely when a volatility times sqrt(H/M) is large (about 2% of the
 * steps of a driftless asset at 0.5, 16% at 1). The stream is seeded from the
 * local time in milliseconds and a per-process call count: two processes
 * whose k-th calls start in the same millisecond draw the same path.
 * Sigma (its upper triangle) is first repaired to the nearest positive
 * semidefinite matrix and factored; a Sigma proved positive definite above
 * 1e-30 by a Cholesky factorisation of the diagonally scaled matrix needs no
 * repair and is factored as it is, so that assets whose variances lie many
 * orders below the largest keep them. info > 0 (status 6) when the repaired
 * matrix cannot be factored (out then holds S0 and zeros), info < 0 a LAPACK
 * failure (ZVA_INFO_EIGEN_NOT_CONVERGED: the repair's eigen-decomposition did
 * not converge, or failed its check, by every way tried; out holds S0 and
 * zeros); info ZVA_INFO_NOT_FINITE (status 5, out holding S0 and zeros) when
 * the upper triangle of Sigma holds a NaN or an infinity, or its repair
 * overflows (entries near the largest double); the same when S0 or mu holds a
 * NaN or an infinity (nothing drawn), or when a price overflows (out holding
 * the path as computed). Each call draws from a freshly seeded stream of the process-wide
 * generator. info -105 (status 5, out holding S0 and zeros, nothing drawn):
 * H < 0; H = 0 gives every row equal to S0. Rejects: Sigma 306, mu 305,
 * S0 304 (null), then N<1 301, M<0 303. */
ZVA_API int32_t ZVAsimulGeometricBrownianX(const int32_t* N, const int32_t* H, const int32_t* M,
                                           const double* S0, const double* mu,
                                           const double* Sigma, double* out,
                                           int32_t* info) ZVA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ZVA_MIRABO_H */
