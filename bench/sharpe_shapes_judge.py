#!/usr/bin/python3
"""By-hand generator and judge for maximum-Sharpe shapes (not part of CTest).

  /usr/bin/python3 bench/sharpe_shapes_judge.py build/libzva-mirabo-c-4.1.so [count] [seed]

Draws locked positions beside floors and rows, best excess near the 1e-10
margin (both sides), tied best returns, rows with b = +inf and a scaled
equality row; calls ZVAallocSharpeRatio through ctypes and judges each result
against cvxopt's solve of the homogenised problem: a status 0 is false when
it breaks a row or bound by more than 1e-8 of its size or its ratio falls
short of the reference by more than 1e-6 relatively; a failure code on a
problem whose best excess is above 2e-10 is counted as a failure on a clean
problem. Prints the counts by shape."""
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
    return (-r.fun - rf) if r.status == 0 else -np.inf


def reference_ratio(Q, mu, meq, mineq, A, b, lb, ub, rf):
    """max (mu'x - rf)/sqrt(x'Qx) over long-only budget portfolios, by the
    homogenised problem min y'Qy, (mu - rf)'y = 1, sum y = k, y >= 0, rows."""
    n = len(mu)
    N = n + 1
    H = np.zeros((N, N)); H[:n, :n] = Q
    G, h = [], []
    for j in range(n):
        e = np.zeros(N); e[j] = -1; e[n] = max(lb[j], 0.0); G.append(e); h.append(0)
        if np.isfinite(ub[j]):
            e = np.zeros(N); e[j] = 1; e[n] = -ub[j]; G.append(e); h.append(0)
    for k in range(meq, meq + mineq):
        if np.isfinite(b[k]):
            e = np.concatenate([A[:, k], [-b[k]]]); G.append(e); h.append(0)
    e = np.zeros(N); e[n] = -1; G.append(e); h.append(0)
    Aeq = [np.concatenate([np.ones(n), [-1]]), np.concatenate([mu - rf, [0]])]
    beq = [0, 1]
    for k in range(meq):
        Aeq.append(np.concatenate([A[:, k], [-b[k]]])); beq.append(0)
    try:
        s = solvers.qp(matrix(H), matrix(np.zeros(N)), matrix(np.array(G)), matrix(np.array(h, float)),
                       matrix(np.array(Aeq)), matrix(np.array(beq, float)))
    except Exception:
        return None
    y = np.array(s["x"]).ravel()
    x = y[:n] / y[n]
    return (mu @ x - rf) / np.sqrt(x @ Q @ x)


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
        ub = np.maximum(ub, x0)
        rows = [np.where(rng.random(n) < 0.3, 1.0, 0.0) for _ in range(int(rng.integers(2, 5)))]
        A = np.array(rows).T
        b = A.T @ x0 + rng.uniform(0.0, 0.05, len(rows))
        mineq = len(rows)
        if shape == "locked_floors":
            for i in rng.choice(n, int(rng.integers(1, 4)), replace=False):
                if x0[i] >= 1e-3:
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
    be = best_excess(mu, meq, mineq, A, b, lb, ub, 0.0)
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
        calls = false = clean_fail = clean = 0
        codes = {}
        for _ in range(count):
            p = draw(rng, shape)
            if p is None:
                continue
            Q, mu, meq, mineq, A, b, lb, ub, rf = p
            st, info, x = call(lib, Q, mu, meq, mineq, A, b, lb, ub, rf)
            calls += 1
            codes[info] = codes.get(info, 0) + 1
            excess = best_excess(mu, meq, mineq, A, b, lb, ub, rf)
            solvable = excess > 2e-10
            clean += solvable
            if st == 0:
                ref = reference_ratio(Q, mu, meq, mineq, A, b, lb, ub, rf) if solvable else None
                ratio = (mu @ x - rf) / np.sqrt(x @ Q @ x)
                if not solvable or violation(x, meq, mineq, A, b, lb, ub) > 1e-8 or (
                        ref is not None and ratio < ref - 1e-6 * abs(ref)):
                    false += 1
            elif solvable:
                clean_fail += 1
        print(f"{shape}: calls {calls}, false successes {false}, "
              f"failure codes on clean problems {clean_fail} of {clean}, codes {codes}")


if __name__ == "__main__":
    main()
