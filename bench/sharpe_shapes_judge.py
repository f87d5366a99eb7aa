#!/usr/bin/python3
"""By-hand generator and judge for maximum-Sharpe shapes (not part of CTest).

  /usr/bin/python3 bench/sharpe_shapes_judge.py build/libzva-mirabo-c-4.1.so [count] [seed]

Draws locked positions (at any weight, tiny remainders included) beside
floors and rows, best excess near the 1e-10 margin (both sides), tied best
returns, rows with b = +inf and a scaled equality row; calls ZVAallocSharpeRatio through ctypes and judges each result.

The best excess e (the largest mu'x - rf over the long-only budget portfolios
within the rows and bounds) comes from HiGHS' linear program. The library
refuses (-100) below its margin of 1e-10 and succeeds above it; near the
margin either answer stands, so a status 0 is false when e <= 5e-11, and a
failure code counts as one on a clean problem when e > 2e-10.

A status 0 is also false when it breaks a row or bound by more than 1e-8 of
its size, or when its ratio falls short of the best known feasible ratio by
more than 1e-6 of it plus s / sigma, with s = 1e-12 + v sum |mu - rf| for
the violations v of the library's weights and of the reference point: near
e = 2e-10 the library's weights lie 1e-11 off the best vertex, which moves
their excess by 1e-12 and their ratio by 0.6%. The best known ratio is
the larger of the linear program's vertex's (a feasible point earning e) and
that of cvxopt's solve of the homogenised problem with its return row's right
side at e (kappa near 1), which counts when its point holds the rows and
bounds to 1e-9 and its ratio stays below e / sigma_min (sigma_min the least
risk of any portfolio within the rows and bounds, a bound no portfolio's
ratio can pass); the gain its violation v can make on the excess widens the
tolerance. With the right side at 1 and tolerances of 1e-13, near e = 1e-10
the interior-point solve does not converge and its point broke the rows by
1e-8, a hundred times the excess, with ratios up to 0.2 where e / sigma_min
is 4e-9: no reference. Prints the counts by shape, and how many successes
were judged without cvxopt's reference."""
import ctypes
import sys

import numpy as np
from cvxopt import matrix, solvers
from scipy.optimize import linprog

solvers.options.update(show_progress=False, abstol=1e-13, reltol=1e-13, feastol=1e-13)
I32, DBL = ctypes.c_int32, ctypes.c_double
P = ctypes.POINTER(DBL)


def call(lib, Q, mu, meq, mineq, A, b, lb, ub, rf):
    n = len(mu)
    arrs = [np.ascontiguousarray(np.asarray(v, float).ravel()) for v in (Q, mu, A, b, lb, ub)]
    arrs = [a if a.size else np.zeros(1) for a in arrs]
    x = np.zeros(n)
    info = I32(0)
    st = lib.ZVAallocSharpeRatio(ctypes.byref(I32(n)), *(a.ctypes.data_as(P) for a in arrs[:2]),
                                 ctypes.byref(I32(meq)), ctypes.byref(I32(mineq)),
                                 *(a.ctypes.data_as(P) for a in arrs[2:]), ctypes.byref(DBL(rf)),
                                 x.ctypes.data_as(P), ctypes.byref(info))
    return st, info.value, x


def best_excess(mu, meq, mineq, A, b, lb, ub, rf):
    """(e, x): the largest excess mu'x - rf of a long-only budget portfolio
    within the rows and bounds, and that portfolio; (-inf, None) if none."""
    n = len(mu)
    Aeq = np.vstack([np.ones(n)] + [A[:, k] for k in range(meq)])
    beq = np.concatenate([[1.0], b[:meq]])
    Aub = A[:, meq:].T if mineq else None
    bub = b[meq:] if mineq else None
    if mineq and np.isinf(bub).any():
        keep = np.isfinite(bub)
        Aub, bub = Aub[keep], bub[keep]
    r = linprog(-mu, A_ub=Aub, b_ub=bub, A_eq=Aeq, b_eq=beq,
                bounds=[(max(l, 0.0), u if np.isfinite(u) else None) for l, u in zip(lb, ub)],
                method="highs")
    return ((-r.fun - rf), r.x) if r.status == 0 else (-np.inf, None)


def least_risk(Q, meq, mineq, A, b, lb, ub):
    """sigma_min: the least sqrt(x'Qx) over the long-only budget portfolios
    within the rows and bounds (None when cvxopt does not solve it)."""
    n = Q.shape[0]
    G, h = [-np.eye(n)], [-np.maximum(lb, 0.0)]
    fin = np.isfinite(ub)
    if fin.any():
        G.append(np.eye(n)[fin]); h.append(ub[fin])
    ineq = [k for k in range(meq, meq + mineq) if np.isfinite(b[k])]
    if ineq:
        G.append(A[:, ineq].T); h.append(b[ineq])
    Aeq = np.vstack([np.ones(n)] + [A[:, k] for k in range(meq)])
    beq = np.concatenate([[1.0], b[:meq]])
    try:
        s = solvers.qp(matrix(Q), matrix(np.zeros(n)), matrix(np.vstack(G)),
                       matrix(np.concatenate(h)), matrix(Aeq), matrix(beq))
    except Exception:
        return None
    if s["status"] != "optimal":
        return None
    x = np.array(s["x"]).ravel()
    return np.sqrt(max(x @ Q @ x, 0.0)) * (1 - 1e-9)


def reference_ratio(Q, mu, meq, mineq, A, b, lb, ub, rf, e):
    """(ratio, v): the ratio (mu'x - rf)/sqrt(x'Qx) of cvxopt's solve of the
    homogenised problem min y'Qy, (mu - rf)'y = e, sum y = k, y >= 0, rows,
    and the violation v of its point x = y / k over the rows and bounds; None
    when cvxopt gives no point, its point breaks them by more than 1e-9 or
    earns no excess. The right side e, the best excess, keeps k near 1 (with 1
    there k is 1 / e and the tolerances of the interior-point solve no longer
    fit); the point is taken whatever cvxopt's status, as a feasible point
    whose ratio the optimum must reach."""
    n = len(mu)
    N = n + 1
    H = np.zeros((N, N)); H[:n, :n] = Q
    G, h = [], []
    for j in range(n):
        row = np.zeros(N); row[j] = -1; row[n] = max(lb[j], 0.0); G.append(row); h.append(0)
        if np.isfinite(ub[j]):
            row = np.zeros(N); row[j] = 1; row[n] = -ub[j]; G.append(row); h.append(0)
    for k in range(meq, meq + mineq):
        if np.isfinite(b[k]):
            G.append(np.concatenate([A[:, k], [-b[k]]])); h.append(0)
    row = np.zeros(N); row[n] = -1; G.append(row); h.append(0)
    Aeq = [np.concatenate([np.ones(n), [-1]]), np.concatenate([mu - rf, [0]])]
    beq = [0, e]
    for k in range(meq):
        Aeq.append(np.concatenate([A[:, k], [-b[k]]])); beq.append(0)
    try:
        s = solvers.qp(matrix(H), matrix(np.zeros(N)), matrix(np.array(G)), matrix(np.array(h, float)),
                       matrix(np.array(Aeq)), matrix(np.array(beq, float)))
    except Exception:
        return None
    y = np.array(s["x"]).ravel()
    if not y[n] > 0:
        return None
    x = y[:n] / y[n]
    v = violation(x, meq, mineq, A, b, lb, ub)
    if not v <= 1e-9 or not mu @ x - rf > 0:
        return None
    return (mu @ x - rf) / np.sqrt(x @ Q @ x), v


def violation(x, meq, mineq, A, b, lb, ub):
    worst = abs(x.sum() - 1) / max(1.0, np.abs(x).sum())
    for k in range(meq + mineq):
        if k >= meq and np.isinf(b[k]):
            continue
        r = A[:, k] @ x - b[k]
        size = max(1.0, abs(b[k]), np.abs(A[:, k] * x).sum())
        worst = max(worst, (abs(r) if k < meq else r) / size)
    worst = max(worst, np.max(np.maximum(lb, 0) - x), np.max(x - ub), -x.min())
    return worst


def draw(rng, shape):
    n = int(rng.integers(6, 40))
    F = rng.normal(size=(n, 3)) * 0.1
    Q = F @ F.T + np.diag(rng.uniform(0.005, 0.05, n))
    mu = rng.uniform(0.0, 0.12, n)
    lb, ub = np.zeros(n), np.ones(n)
    A, b, meq, mineq = np.zeros((n, 0)), np.zeros(0), 0, 0
    if shape in ("locked_floors", "no_excess"):
        lb = np.where(rng.random(n) < 0.4, rng.uniform(0.2, 1.0, n) / n, 0.0)
        ub = np.where(rng.random(n) < 0.3, lb + rng.uniform(0.01, 0.3, n), 1.0)
        x0 = lb + (1 - lb.sum()) * rng.dirichlet(np.ones(n))
        locks = []
        if shape == "locked_floors":
            # One to three assets locked at their weight in x0; half of them
            # first cut to a remainder of 1e-3 to 1e-13, the rest of their
            # weight moved to another asset.
            locks = rng.choice(n, int(rng.integers(1, 4)), replace=False)
            for i in locks:
                w = 10.0 ** -rng.uniform(3, 13)
                if rng.random() < 0.5 and x0[i] > w:
                    j = int(rng.choice(np.setdiff1d(np.arange(n), locks)))
                    x0[j] += x0[i] - w
                    x0[i] = w
        ub = np.maximum(ub, x0)
        rows = [np.where(rng.random(n) < 0.3, 1.0, 0.0) for _ in range(int(rng.integers(2, 5)))]
        A = np.array(rows).T
        b = A.T @ x0 + rng.uniform(0.0, 0.05, len(rows))
        mineq = len(rows)
        for i in locks:
            lb[i] = ub[i] = x0[i]
    elif shape == "tied":
        idx = rng.choice(n, int(rng.integers(2, 5)), replace=False)
        mu[idx] = mu.max()
        ub = np.full(n, 0.5)
    elif shape == "inf_rows":
        A = np.where(rng.random((n, 3)) < 0.4, 1.0, 0.0)
        b = np.array([np.inf, 0.6, np.inf])
        mineq = 3
    elif shape == "scaled_row":
        a0 = 10.0 ** rng.integers(0, 13)
        A = np.ones((n, 1)); A[0, 0] = a0
        b = np.array([1.0]); meq = 1
    be, _ = best_excess(mu, meq, mineq, A, b, lb, ub, 0.0)
    if not np.isfinite(be):
        return None
    if shape == "no_excess":
        rf = be - [-1e-9, 0.0, 5e-11, 2e-10, 3.2e-10, 1e-9][int(rng.integers(6))]
    else:
        rf = be * rng.uniform(0.5, 0.95) if be > 0 else be - 0.01
    return Q, mu, meq, mineq, A, b, lb, ub, rf


def main():
    lib = ctypes.CDLL(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = np.random.default_rng(int(sys.argv[3]) if len(sys.argv) > 3 else 20261215)
    for shape in ("locked_floors", "no_excess", "tied", "inf_rows", "scaled_row"):
        calls = false = clean_fail = clean = unreferenced = 0
        codes = {}
        for _ in range(count):
            p = draw(rng, shape)
            if p is None:
                continue
            Q, mu, meq, mineq, A, b, lb, ub, rf = p
            st, info, x = call(lib, Q, mu, meq, mineq, A, b, lb, ub, rf)
            calls += 1
            codes[info] = codes.get(info, 0) + 1
            excess, vertex = best_excess(mu, meq, mineq, A, b, lb, ub, rf)
            solvable = excess > 2e-10
            clean += solvable
            if st == 0:
                if excess <= 5e-11 or violation(x, meq, mineq, A, b, lb, ub) > 1e-8:
                    false += 1
                    continue
                best = (mu @ vertex - rf) / np.sqrt(vertex @ Q @ vertex)
                # The excess of a point is known to 1e-12, and to the gain or
                # loss on it that breaking the rows by v allows: the
                # library's weights and cvxopt's point each count.
                slack = 1e-12 + violation(x, meq, mineq, A, b, lb, ub) * np.abs(mu - rf).sum()
                ref = reference_ratio(Q, mu, meq, mineq, A, b, lb, ub, rf, excess)
                sigma_min = least_risk(Q, meq, mineq, A, b, lb, ub)
                if ref is not None and (sigma_min is None or ref[0] <= excess / sigma_min * (1 + 1e-6)):
                    best = max(best, ref[0])
                    slack += ref[1] * np.abs(mu - rf).sum()
                else:
                    unreferenced += 1
                sigma = np.sqrt(x @ Q @ x)
                ratio = (mu @ x - rf) / sigma
                if ratio < best - 1e-6 * abs(best) - slack / sigma:
                    false += 1
            elif solvable:
                clean_fail += 1
        print(f"{shape}: calls {calls}, false successes {false}, "
              f"failure codes on clean problems {clean_fail} of {clean}, "
              f"successes judged without cvxopt's reference {unreferenced}, codes {codes}")

if __name__ == "__main__":
    main()
