#!/usr/bin/python3
"""By-hand generator and judge of the allocation exports at every scale (not part of CTest).

  /usr/bin/python3 bench/allocation_scale_judge.py LIB [count] [seed] [family ...]

LIB is the shared library (build/libzva-mirabo-c-4.1.so). Families:

  mv_scale   mean-variance on long-only problems with a budget of t, a cap row
             and bounds scaled by t, target t tau or none, t = 1e-8 .. 1e6; the
             problem is homogeneous, so x(t) must be t x(1) (relative to
             t max|x(1)|); x(1) is judged against cvxopt.
  it_scale   index tracking with a planted optimum x* (some weights between 1e-9
             and 1e-6 kept inside their bounds, some held at 0 by a positive
             multiplier): s = Qx* + lambda 1, budget, bounds and s scaled by t,
             so the optimum is t x*, t = 1e-9 .. 1e6.
  sr_floor   maximum Sharpe, n = 6, an asset of low return with a floor or a
             lock f = 1e-13 .. 1e-9, a cap and a second floor; the reference
             ratio is cvxopt's on the homogenised problem without that asset
             (the floor moves the optimum by O(f)).
  rows       rows with a large coefficient a = 1e2 .. 1e14: the mean-variance
             row x1 + x2 + a x3 <= 1 beside the budget, and a x0 + x1 + ... = 1
             beside the budget in all three models (x0 = 0 forced); references
             from cvxopt on the rows at unit length (a <= 1e6) or on the problem
             without the asset the row pins (a larger).

  units      mean-variance and index tracking on long-only problems (budget,
             a cap row, bounds, required return; index tracking also s, rb
             and d), each solved at t = 1 and again with every right side,
             bound, the required return and s scaled by t = 1e-12 .. 1e15 and
             by powers of two: counts calls whose status differs from t = 1,
             the worst distance of x(t) from t x(1) (relative to
             t max|x(1)|), and powers of two whose x is not exactly 2^k x(1).
  sr_full    maximum Sharpe with floors and locks summing to 1 - delta,
             delta = 1e-6 .. 1e-14: two assets with floors (1 - delta)/2, one
             floor of 1 - delta, and a lock beside floors; the reference is
             the best of the portfolios c + delta e_j (the ratio is linear in
             the last delta to O(delta^2)).
  infinite   an entry of mu, r, s or A at +-inf in each model: anything but
             ZVA_INFO_NOT_FINITE with zero weights is counted as wrong.

A success is false when it breaks a row by more than 1e-8 of max(1, |b|,
sum |a_i x_i|), a bound by more than 1e-8, or misses the reference by more than
1e-6 relatively (ratio or objective; x for the planted and scaled optima). A
failure code counts as a refusal where the reference solved. Prints counts per
family and scale."""
import ctypes
import sys
from collections import defaultdict

import numpy as np
from cvxopt import matrix, solvers

solvers.options.update(show_progress=False, abstol=1e-14, reltol=1e-14, feastol=1e-13,
                       maxiters=200)
I32, DBL = ctypes.c_int32, ctypes.c_double
P = ctypes.POINTER(DBL)


def arr(v):
    a = np.ascontiguousarray(np.asarray(v, float).ravel())
    return a if a.size else np.zeros(1)


def call(lib, model, Q, mu, meq, mineq, A, b, lb, ub, level, s=None, rb=0.0):
    """A: n x (meq + mineq), column k the row k. (status, info, x)."""
    n = len(mu)
    x = np.zeros(n)
    info = I32(0)
    q, m, a, bb, lo, hi = (arr(v) for v in (Q, mu, A, b, lb, ub))
    p = lambda z: z.ctypes.data_as(P)
    ref = ctypes.byref
    if model == "MV":
        st = lib.ZVAallocMV(ref(I32(n)), p(q), p(m), ref(I32(meq)), ref(I32(mineq)), p(a), p(bb),
                            p(lo), p(hi), ref(DBL(level)), p(x), ref(info))
    elif model == "SR":
        st = lib.ZVAallocSharpeRatio(ref(I32(n)), p(q), p(m), ref(I32(meq)), ref(I32(mineq)), p(a),
                                     p(bb), p(lo), p(hi), ref(DBL(level)), p(x), ref(info))
    else:
        ss = arr(s)
        st = lib.ZVAallocIT(ref(I32(n)), p(q), p(m), p(ss), ref(DBL(rb)), ref(I32(meq)),
                            ref(I32(mineq)), p(a), p(bb), p(lo), p(hi), ref(DBL(level)), p(x),
                            ref(info))
    return st, info.value, x


def violation(x, meq, mineq, A, b, lb, ub, extra=()):
    """Largest row violation over max(1, |b|, sum |a_i x_i|), bounds absolute."""
    worst = 0.0
    rows = [(A[:, k], b[k], k < meq) for k in range(meq + mineq)] + list(extra)
    for a, bk, eq in rows:
        if not eq and np.isinf(bk):
            continue
        t = np.array([np.longdouble(ai) * np.longdouble(xi) for ai, xi in zip(a, x)])
        r = float(t.sum() - np.longdouble(bk))
        size = max(1.0, abs(bk), float(np.abs(t).sum()))
        worst = max(worst, (abs(r) if eq else r) / size)
    worst = max(worst, float(np.max(lb - x)), float(np.max(x - ub)))
    return worst


def qp_ref(Q, c, Aeq, beq, G, h, lb, ub):
    """cvxopt: min 1/2 x'Qx + c'x, rows at unit length; x or None."""
    n = Q.shape[0]
    Gs, hs = [], []
    for g, hh in zip(G, h):
        if np.isinf(hh):
            continue
        s = np.linalg.norm(g)
        Gs.append(g / s); hs.append(hh / s)
    for i in range(n):
        if np.isfinite(lb[i]):
            e = np.zeros(n); e[i] = -1; Gs.append(e); hs.append(-lb[i])
        if np.isfinite(ub[i]):
            e = np.zeros(n); e[i] = 1; Gs.append(e); hs.append(ub[i])
    kw = {}
    if Gs:
        kw["G"], kw["h"] = matrix(np.array(Gs)), matrix(np.array(hs, float))
    if len(Aeq):
        Ae, be = np.array(Aeq, float), np.array(beq, float)
        s = np.linalg.norm(Ae, axis=1)
        kw["A"], kw["b"] = matrix(Ae / s[:, None]), matrix(be / s)
    try:
        r = solvers.qp(matrix(Q), matrix(np.asarray(c, float)), **kw)
    except Exception:
        return None
    return np.array(r["x"]).ravel() if r["status"] == "optimal" else None


def covariance(rng, n, scale=1.0):
    F = rng.normal(size=(n, 2)) * 0.15
    return (F @ F.T + np.diag(rng.uniform(0.01, 0.06, n))) * scale


class Tally:
    def __init__(self):
        self.c = defaultdict(lambda: defaultdict(int))
        self.worst = defaultdict(float)

    def add(self, key, what, dev=None):
        self.c[key][what] += 1
        if dev is not None:
            self.worst[key] = max(self.worst[key], dev)

    def show(self, title):
        print(title)
        for key in sorted(self.c, key=lambda k: (k[0], float(k[1]))):
            d = self.c[key]
            print("  %-10s %8s  %s  worst dev %.2g" % (key[0], key[1], "  ".join(
                "%s %d" % kv for kv in sorted(d.items())), self.worst[key]))


SCALES = [1e-8, 1e-6, 1e-4, 1e-2, 1.0, 1e2, 1e4, 1e6]


def mv_scale(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(4, 13))
        Q = covariance(rng, n)
        mu = rng.uniform(0.0, 0.12, n)
        cap = np.zeros(n); cap[: n // 2] = 1.0
        ub1 = np.where(rng.random(n) < 0.5, rng.uniform(1.5, 3.0, n) / n, np.inf)
        tau = None if rng.random() < 0.5 else float(np.sort(mu)[n // 2])
        A = np.column_stack([np.ones(n), cap])
        ref = qp_ref(Q, np.zeros(n), [np.ones(n)], [1.0],
                     [cap] + ([-mu] if tau is not None else []),
                     [0.6] + ([-tau] if tau is not None else []), np.zeros(n), ub1)
        x1 = None
        for t in [1.0] + [s for s in SCALES if s != 1.0]:
            st, info, x = call(lib, "MV", Q, mu, 1, 1, A, [t, 0.6 * t], np.zeros(n), ub1 * t,
                               -np.inf if tau is None else tau * t)
            key = ("mv", "%g" % t)
            if ref is None:
                tally.add(key, "no_ref_status%d" % st)
                continue
            if st != 0:
                tally.add(key, "refused")
                continue
            if t == 1.0:
                x1 = x
                obj, obj_ref = x @ Q @ x, ref @ Q @ ref
                extra = [(-mu, -tau, False)] if tau is not None else []
                bad = (obj > obj_ref * (1 + 1e-6) + 1e-15 or
                       violation(x, 1, 1, A, np.array([1.0, 0.6]), np.zeros(n), ub1, extra) > 1e-8)
                tally.add(key, "false" if bad else "ok", abs(obj - obj_ref) / obj_ref)
                continue
            if x1 is None:
                tally.add(key, "no_x1")
                continue
            dev = np.max(np.abs(x - t * x1)) / (t * np.max(np.abs(x1)))
            tally.add(key, "off" if dev > 1e-6 else "ok", dev)


def it_scale(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(5, 10))
        Q = covariance(rng, n)
        xs = rng.uniform(0.05, 0.4, n)
        kind = rng.integers(0, 3, n)  # 0 ordinary, 1 tiny inside, 2 at 0 held by its bound
        kind[0] = 0
        xs[kind == 1] = 10.0 ** rng.uniform(-9, -6, (kind == 1).sum())
        xs[kind == 2] = 0.0
        xs /= xs.sum()
        lam = 0.01
        g = Q @ xs + lam
        s = g.copy()
        s[kind == 2] -= rng.uniform(0.005, 0.05, (kind == 2).sum())  # bound multipliers
        ub = np.ones(n)
        A = np.ones((n, 1))
        for t in [1e-9, 1e-7] + SCALES:
            st, info, x = call(lib, "IT", Q, np.zeros(n), 1, 0, A, [t], np.zeros(n), ub * t, -np.inf,
                               s=s * t, rb=0.0)
            key = ("it", "%g" % t)
            if st != 0:
                tally.add(key, "refused")
                continue
            dev = np.max(np.abs(x - t * xs)) / (t * np.max(xs))
            tally.add(key, "off" if dev > 1e-6 else "ok", dev)


def sharpe_ratio(Q, mu, rf, x):
    return (mu @ x - rf) / np.sqrt(x @ Q @ x)


def sr_reference(Q, mu, rf, lb, ub, keep):
    """Best ratio over the assets in keep (cvxopt on the homogenised problem)."""
    idx = np.flatnonzero(keep)
    n = len(idx)
    Qk, mk = Q[np.ix_(idx, idx)], mu[idx] - rf
    N = n + 1
    H = np.zeros((N, N)); H[:n, :n] = Qk
    G, h = [], []
    for c, j in enumerate(idx):
        row = np.zeros(N); row[c] = -1; row[n] = max(lb[j], 0.0); G.append(row); h.append(0.0)
        if np.isfinite(ub[j]):
            row = np.zeros(N); row[c] = 1; row[n] = -ub[j]; G.append(row); h.append(0.0)
    row = np.zeros(N); row[n] = -1; G.append(row); h.append(0.0)
    Aeq = np.array([np.concatenate([np.ones(n), [-1.0]]), np.concatenate([mk, [0.0]])])
    try:
        r = solvers.qp(matrix(2 * H), matrix(np.zeros(N)), matrix(np.array(G)),
                       matrix(np.array(h)), matrix(Aeq), matrix(np.array([0.0, 1.0])))
    except Exception:
        return None
    y = np.array(r["x"]).ravel()
    if r["status"] != "optimal" or not y[n] > 0:
        return None
    x = np.zeros(len(mu)); x[idx] = y[:n] / y[n]
    return sharpe_ratio(Q, mu, rf, x)


def sr_floor(lib, rng, count, tally):
    for _ in range(count):
        n = 6
        Q = covariance(rng, n)
        mu = rng.uniform(0.1, 0.25, n)
        j = 0
        mu[j] = -0.15
        rf = -0.1
        lb, ub = np.zeros(n), np.ones(n)
        ub[1] = rng.uniform(0.003, 0.01)
        lb[2] = 10.0 ** rng.uniform(-6, -4)
        keep = np.ones(n, bool); keep[j] = False
        ref = sr_reference(Q, mu, rf, lb, ub, keep)
        for f in 10.0 ** np.arange(-13, -8.5, 0.5):
            for lock in (False, True):
                lo, hi = lb.copy(), ub.copy()
                lo[j] = f
                if lock:
                    hi[j] = f
                st, info, x = call(lib, "SR", Q, mu, 0, 0, np.zeros((n, 0)), [], lo, hi, rf)
                key = ("sr_" + ("lock" if lock else "floor"), "%.1g" % f)
                if ref is None:
                    tally.add(key, "no_ref")
                    continue
                judge_sharpe(tally, key, st, info, Q, mu, rf, lo, hi, x, ref, 1e-6)


def judge_sharpe(tally, key, st, info, Q, mu, rf, lb, ub, x, ref, tol):
    """A Sharpe result without rows: refused, or false when it breaks the
    budget or a bound, holds a negative weight or falls short of ref."""
    if st != 0:
        tally.add(key, "refused_%d" % info)
        return
    n = len(mu)
    v = violation(x, 0, 0, np.zeros((n, 0)), [], lb, ub, [(np.ones(n), 1.0, True)])
    r = sharpe_ratio(Q, mu, rf, x)
    bad = v > 1e-8 or r < ref * (1 - tol) or x.min() < 0
    tally.add(key, "false" if bad else "ok", max(0.0, (ref - r) / ref))

def rows(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(4, 7))
        Q = covariance(rng, n)
        mu = rng.uniform(0.02, 0.12, n)
        for e in range(2, 15, 2):
            a = 10.0 ** e * rng.uniform(1, 10)
            # MV: x1 + x2 + a x3 <= 1 beside the budget.
            row = np.zeros(n); row[:2] = 1.0; row[2] = a
            A = np.column_stack([np.ones(n), row])
            if e <= 6:
                ref = qp_ref(Q, np.zeros(n), [np.ones(n)], [1.0], [row], [1.0], np.zeros(n),
                             np.ones(n))
                obj_ref = None if ref is None else ref @ Q @ ref
            else:
                keep = np.arange(n) != 2
                ref = qp_ref(Q[np.ix_(keep, keep)], np.zeros(n - 1), [np.ones(n - 1)], [1.0],
                             [row[keep]], [1.0], np.zeros(n - 1), np.ones(n - 1))
                obj_ref = None if ref is None else ref @ Q[np.ix_(keep, keep)] @ ref
            st, info, x = call(lib, "MV", Q, mu, 1, 1, A, [1.0, 1.0], np.zeros(n), np.ones(n),
                               -np.inf)
            judge(tally, ("row_mv_ineq", "1e%d" % e), st, obj_ref, x @ Q @ x,
                  violation(x, 1, 1, A, np.array([1.0, 1.0]), np.zeros(n), np.ones(n)), 1e-6)
            # a x0 + x1 + ... = 1 beside the budget: x0 = 0.
            row = np.ones(n); row[0] = a
            keep = np.arange(n) != 0
            Qk = Q[np.ix_(keep, keep)]
            s = rng.uniform(0.0, 0.03, n)
            for model in ("MV", "IT", "SR"):
                if model == "SR":
                    A1 = row[:, None]
                    st, info, x = call(lib, "SR", Q, mu, 1, 0, A1, [1.0], np.zeros(n), np.ones(n),
                                       0.01)
                    ref = sr_reference(Q, mu, 0.01, np.zeros(n), np.ones(n), keep)
                    v = violation(x, 1, 0, A1, np.array([1.0]), np.zeros(n), np.ones(n),
                                  [(np.ones(n), 1.0, True)])
                    got = -sharpe_ratio(Q, mu, 0.01, x) if st == 0 else None
                    judge(tally, ("row_sr_eq", "1e%d" % e), st, None if ref is None else -ref,
                          got, v, 1e-6)
                    continue
                A2 = np.column_stack([np.ones(n), row])
                c = np.zeros(n) if model == "MV" else -s
                xr = qp_ref(Qk, c[keep], [np.ones(n - 1)], [1.0], [], [], np.zeros(n - 1),
                            np.ones(n - 1))
                obj = lambda z, QQ, cc: 0.5 * z @ QQ @ z + cc @ z
                obj_ref = None if xr is None else obj(xr, Qk, c[keep])
                if model == "MV":
                    st, info, x = call(lib, "MV", Q, mu, 2, 0, A2, [1.0, 1.0], np.zeros(n),
                                       np.ones(n), -np.inf)
                else:
                    st, info, x = call(lib, "IT", Q, mu, 2, 0, A2, [1.0, 1.0], np.zeros(n),
                                       np.ones(n), -np.inf, s=s)
                judge(tally, ("row_%s_eq" % model.lower(), "1e%d" % e), st, obj_ref,
                      obj(x, Q, c), violation(x, 2, 0, A2, np.array([1.0, 1.0]), np.zeros(n),
                                              np.ones(n)), 1e-6)


UNIT_SCALES = [1e-12, 1e-10, 1e-9, 1e-8, 1e-6, 1e-3, 1e3, 1e6, 1e8, 1e9, 1e10, 1e12, 1e15,
               2.0 ** -40, 2.0 ** -17, 2.0 ** 23, 2.0 ** 49]


def units(lib, rng, count, tally):
    for model in ("MV", "IT"):
        for _ in range(count):
            n = int(rng.integers(3, 11))
            Q = covariance(rng, n)
            mu = rng.uniform(-0.02, 0.12, n)
            cap = np.zeros(n); cap[: max(1, n // 3)] = 1.0
            ub = np.where(rng.random(n) < 0.5, rng.uniform(1.5, 3.0, n) / n, np.inf)
            A = np.column_stack([np.ones(n), cap])
            b = np.array([1.0, 0.7])
            lb = np.zeros(n)
            s = rng.uniform(0.0, 0.05, n)
            level = float(np.quantile(mu, rng.uniform(0.2, 0.7)))
            rb = float(rng.uniform(-0.02, 0.02))

            def solve(t):
                if model == "MV":
                    return call(lib, "MV", Q, mu, 1, 1, A, b * t, lb, ub * t, level * t)
                return call(lib, "IT", Q, mu, 1, 1, A, b * t, lb, ub * t, (level - rb) * t,
                            s=s * t, rb=rb * t)

            st1, info1, x1 = solve(1.0)
            for t in UNIT_SCALES:
                st, info, x = solve(t)
                key = (model.lower(), "%.3g" % t)
                if (st, info) != (st1, info1):
                    tally.add(key, "status_differs")
                    continue
                if st1 != 0:
                    tally.add(key, "same_failure")
                    continue
                scaled_against_one(tally, key, x, x1, t)


def scaled_against_one(tally, key, x, x1, t):
    """x(t) against t x(1): off beyond 1e-9 of t max|x(1)|; a power of two exactly."""
    dev = np.max(np.abs(x - t * x1)) / (t * np.max(np.abs(x1)))
    exact = np.log2(t) == np.round(np.log2(t))
    if exact and not np.array_equal(x, t * x1):
        tally.add(key, "not_exact", dev)
    else:
        tally.add(key, "off" if dev > 1e-9 else "ok", dev)


def sr_full(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(2, 6))
        Q = covariance(rng, n)
        mu = rng.uniform(0.02, 0.12, n)
        rf = 0.0
        for delta in 10.0 ** -np.arange(6, 15, dtype=float):
            for shape in ("halves", "one", "lock"):
                lb, ub = np.zeros(n), np.full(n, np.inf)
                if shape == "halves":
                    lb[:2] = (1 - delta) / 2
                elif shape == "one":
                    lb[0] = 1 - delta
                else:
                    lb[0] = ub[0] = 0.6
                    lb[1] = 0.4 - delta
                best = -np.inf
                for j in range(n):
                    x = lb.copy(); x[j] += delta
                    if x[j] <= ub[j]:
                        best = max(best, sharpe_ratio(Q, mu, rf, x))
                st, info, x = call(lib, "SR", Q, mu, 0, 0, np.zeros((n, 0)), [], lb, ub, rf)
                key = ("sr_" + shape, "%.0e" % delta)
                judge_sharpe(tally, key, st, info, Q, mu, rf, lb, ub, x, best, 1e-9)


def infinite(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(3, 7))
        Q = covariance(rng, n)
        mu = rng.uniform(0.02, 0.12, n)
        s = rng.uniform(0.0, 0.05, n)
        A = np.ones((n, 1))
        lb, ub = np.zeros(n), np.ones(n)
        j = int(rng.integers(0, n))
        for sign in (1.0, -1.0):
            for model, where in (("MV", "mu"), ("MV", "A"), ("SR", "mu"), ("SR", "A"),
                                 ("IT", "r"), ("IT", "s"), ("IT", "A")):
                m, ss, AA = mu.copy(), s.copy(), A.copy()
                if where in ("mu", "r"):
                    m[j] = sign * np.inf
                elif where == "s":
                    ss[j] = sign * np.inf
                else:
                    AA[j, 0] = sign * np.inf
                level = 0.01 if model != "IT" else -0.05
                st, info, x = call(lib, model, Q, m, 1, 0, AA, [1.0], lb, ub, level, s=ss)
                key = ("inf_%s_%s" % (model.lower(), where), "%+d" % sign)
                ok = info == -9998 and not np.any(x)
                tally.add(key, "ok" if ok else "wrong_%d" % info)


def judge(tally, key, st, ref, got, v, tol):
    if ref is None:
        tally.add(key, "no_ref_status%d" % st)
    elif st != 0:
        tally.add(key, "refused")
    else:
        bad = v > 1e-8 or got > ref + tol * abs(ref) + 1e-15
        tally.add(key, "false" if bad else "ok", max(0.0, (got - ref) / abs(ref)))


def run_families(doc, families, default_count, defaults):
    """The command line of a judge: LIB [count] [seed] [family ...], each family a
    function (lib, rng, count, tally) in `families`; prints each tally."""
    if len(sys.argv) < 2 or sys.argv[1] in ("-h", "--help"):
        print(doc)
        sys.exit(0 if len(sys.argv) > 1 else 2)
    lib = ctypes.CDLL(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else default_count
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261215
    for name in sys.argv[4:] or defaults:
        tally = Tally()
        families[name](lib, np.random.default_rng(seed), count, tally)
        tally.show(name)


def main():
    run_families(__doc__, globals(), 50, ["mv_scale", "it_scale", "sr_floor", "rows", "units",
                                          "sr_full", "infinite"])


if __name__ == "__main__":
    main()
