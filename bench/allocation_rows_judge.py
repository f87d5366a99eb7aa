#!/usr/bin/python3
"""By-hand generator and judge of the allocation exports on rows of size zero, units read
from the whole problem and maximum Sharpe with tiny caps (not part of CTest).

  /usr/bin/python3 bench/allocation_rows_judge.py LIB [count] [seed] [family ...]

LIB is the shared library. Families:

  zero_rows   mean-variance and index tracking on fully invested (sum x = 1, long-short
              boxes) and dollar-neutral (sum x = 0, boxes; mean-variance with a positive
              target) books beside one row of size zero: x_j = 0, x_j <= 0 or x_j >= 0 on
              the asset that row pushes hardest, or x_i - 170 x_j <= 0 with x_i >= 0 and
              x_j in [0, cap]; each at t = 1, 1e-6, 1e6 and 2^20 (right sides, bounds,
              target and s scaled by t). Reference: cvxopt at t = 1, scaled by t.
  rounding_b  index tracking with a diagonal Q, equality rows with b = 0 but one whose
              b is at rounding level (1e-17 .. 1e-15), a cap row and a floor; the
              reference is cvxopt's on the same problem with that b = 0 (the optimum
              moves by the rounding only).
  neutral     dollar-neutral index tracking (sum x = 0, boxes, d = -inf) at t = 1e-12 ..
              1e15 and powers of two: status against t = 1, x(t) against t x(1), powers
              of two exactly; x(1) judged against cvxopt.
  sr_caps     maximum Sharpe, no rows, caps of 1e-9 .. 1e-3 on the two assets of the best
              ratio alone; reference cvxopt on the homogenised problem.
  currency    mean-variance and index tracking in currency: budget 1e9, caps 1e7 .. 5e8,
              minimum positions 1e4 .. 1e6, a locked position in cents, sector caps in
              currency; reference cvxopt on the problem divided by 1e9, scaled back.

A success is false when a row misses by more than 1e-8 of max(|b|, sum |a_i x_i|) plus
1e-12 of the largest weight times the row's largest coefficient (met to rounding), a
bound by more than 1e-8 of max(|bound|, largest weight), or the weights lie off the
reference by more than 1e-6 of the largest weight (Sharpe: the ratio short of the
reference by more than 1e-7 relatively). A failure code where the reference solved is a
refusal. Prints counts per family and key."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from allocation_scale_judge import (call, covariance, qp_ref, run_families,  # noqa: E402
                                    scaled_against_one, sharpe_ratio, sr_reference)


def rows_ok(x, rows, lb, ub):
    X = float(np.max(np.abs(x))) if len(x) else 0.0
    for a, b, sense in rows:
        if sense != "=" and np.isinf(b):
            continue
        t = np.array([np.longdouble(ai) * np.longdouble(xi) for ai, xi in zip(a, x)])
        r = float(t.sum() - np.longdouble(b))
        if sense == ">=":
            r = -r
        elif sense == "=":
            r = abs(r)
        allowed = 1e-8 * max(abs(b), float(np.abs(t).sum())) + 1e-12 * X * float(np.max(np.abs(a)))
        if r > allowed:
            return False
    for i in range(len(x)):
        size = max(X, abs(lb[i]) if np.isfinite(lb[i]) else 0, abs(ub[i]) if np.isfinite(ub[i]) else 0)
        if x[i] < lb[i] - 1e-8 * size or x[i] > ub[i] + 1e-8 * size:
            return False
    return True


def verdict(tally, key, st, info, x, ref, rows, lb, ub):
    if ref is None:
        tally.add(key, "no_ref")
        return
    if st != 0:
        tally.add(key, "refused_%d" % info)
        return
    X = max(float(np.max(np.abs(ref))), 1e-300)
    dev = float(np.max(np.abs(x - ref))) / X
    bad = not rows_ok(x, rows, lb, ub) or dev > 1e-6
    tally.add(key, "false" if bad else "ok", dev)


def zero_rows(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(5, 11))
        Q = covariance(rng, n)
        mu = rng.uniform(0.0, 0.12, n)
        s = rng.normal(0.0, 0.05, n)
        for model in ("MV", "IT"):
            for book in ("invested", "neutral"):
                if book == "invested":
                    lb, ub = -rng.uniform(0.05, 0.2, n), rng.uniform(0.2, 0.5, n)
                    budget, target = 1.0, float(np.quantile(mu, 0.4))
                else:
                    U = rng.uniform(0.2, 1.0, n)
                    lb, ub = -U, U
                    budget, target = 0.0, 0.01
                c = np.zeros(n) if model == "MV" else -s
                G0, h0 = ([-mu], [-target]) if model == "MV" else ([], [])
                free = qp_ref(Q, c, [np.ones(n)], [budget], G0, h0, lb, ub)
                if free is None:
                    continue
                for kind in ("eq0", "le0", "ge0", "pair"):
                    lo, hi = lb.copy(), ub.copy()
                    if kind == "pair":
                        i = int(np.argmax(free))
                        j = int(np.argmin(free))
                        if i == j:
                            continue
                        lo[i], lo[j], hi[j] = 0.0, 0.0, rng.uniform(0.05, 0.3)
                        a = np.zeros(n); a[i], a[j] = 1.0, -170.0
                        row, sense = a, "<="
                    else:
                        j = int(np.argmax(free)) if kind != "ge0" else int(np.argmin(free))
                        a = np.zeros(n); a[j] = 1.0 if kind != "ge0" else -1.0
                        row, sense = a, ("=" if kind == "eq0" else "<=")
                    meq = 2 if sense == "=" else 1
                    A = np.column_stack([np.ones(n), row])
                    b = np.array([budget, 0.0])
                    ref = qp_ref(Q, c, [np.ones(n)] + ([row] if meq == 2 else []),
                                 [budget] + ([0.0] if meq == 2 else []),
                                 ([row] if meq == 1 else []) + G0, ([0.0] if meq == 1 else []) + h0,
                                 lo, hi)
                    for t in (1.0, 1e-6, 1e6, 2.0 ** 20):
                        if model == "MV":
                            st, info, x = call(lib, "MV", Q, mu, meq, 2 - meq, A, b * t, lo * t,
                                               hi * t, target * t)
                        else:
                            st, info, x = call(lib, "IT", Q, mu, meq, 2 - meq, A, b * t, lo * t,
                                               hi * t, -np.inf, s=s * t, rb=0.0)
                        rows = [(np.ones(n), budget * t, "="), (row, 0.0, sense)]
                        if model == "MV":
                            rows.append((mu, target * t, ">="))
                        key = ("%s_%s_%s" % (model.lower(), book, kind), "%g" % t)
                        verdict(tally, key, st, info, x, None if ref is None else ref * t, rows,
                                lo * t, hi * t)


def rounding_b(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(5, 9))
        Q = np.diag(rng.uniform(2.0, 10.0, n))
        s = np.zeros(n); s[-1] = rng.uniform(1.0, 6.0)
        meq = n - 2
        E = np.zeros((meq, n))
        for k in range(meq):
            E[k, rng.choice(n - 1, size=3, replace=False)] = rng.uniform(-1.0, 1.0, 3)
        E[0, -1] = 1.0
        E[0, -2] = -1.0
        beq = np.zeros(meq)
        beq[int(rng.integers(0, meq))] = 10.0 ** rng.uniform(-17, -15)
        cap = np.zeros(n); cap[: n // 2] = 1.0
        capb = rng.uniform(5.0, 30.0)
        lb = np.full(n, -np.inf); lb[-1] = 0.0
        ub = np.full(n, np.inf)
        ref = qp_ref(Q, -s, list(E), [0.0] * meq, [cap], [capb], lb, ub)
        A = np.column_stack(list(E) + [cap])
        for which, bb in (("b_rounding", beq), ("b_zero", np.zeros(meq))):
            st, info, x = call(lib, "IT", Q, np.zeros(n), meq, 1, A, np.concatenate([bb, [capb]]),
                               lb, ub, -np.inf, s=s, rb=0.0)
            rows = [(E[k], bb[k], "=") for k in range(meq)] + [(cap, capb, "<=")]
            verdict(tally, ("it_" + which, "%d" % n), st, info, x, ref, rows, lb, ub)


NEUTRAL_SCALES = [1e-12, 1e-9, 1e-6, 1e-3, 1e3, 1e6, 1e9, 1e12, 1e14, 1e15, 2.0 ** -40,
                  2.0 ** 20, 2.0 ** 49]


def neutral(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(3, 13))
        Q = covariance(rng, n)
        r = rng.uniform(0.0, 0.1, n)
        s = rng.normal(0.0, 0.05, n)
        U = rng.uniform(0.05, 1.0, n) * rng.choice([1.0, 10.0, 100.0])
        lb, ub = -U, U
        A = np.ones((n, 1))
        ref = qp_ref(Q, -s, [np.ones(n)], [0.0], [], [], lb, ub)

        def solve(t):
            return call(lib, "IT", Q, r, 1, 0, A, [0.0], lb * t, ub * t, -np.inf, s=s * t, rb=0.0)

        st1, info1, x1 = solve(1.0)
        verdict(tally, ("neutral", "1"), st1, info1, x1, ref, [(np.ones(n), 0.0, "=")], lb, ub)
        for t in NEUTRAL_SCALES:
            st, info, x = solve(t)
            key = ("neutral", "%.3g" % t)
            if st != 0:
                tally.add(key, "refused_%d" % info)
                continue
            if st1 != 0:
                tally.add(key, "solved_where_t1_did_not")
                continue
            scaled_against_one(tally, key, x, x1, t)


def sr_caps(lib, rng, count, tally):
    for _ in range(count):
        n = int(rng.integers(4, 11))
        Q = covariance(rng, n)
        mu = rng.uniform(0.01, 0.12, n)
        rf = 0.0
        best = np.argsort(-(mu - rf) / np.sqrt(np.diag(Q)))[:2]
        for cap in (1e-9, 3e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3):
            ub = np.full(n, np.inf)
            ub[best] = cap * rng.uniform(0.5, 1.5, 2)
            lb = np.zeros(n)
            ref = sr_reference(Q, mu, rf, lb, ub, np.ones(n, bool))
            st, info, x = call(lib, "SR", Q, mu, 0, 0, np.zeros((n, 0)), [], lb, ub, rf)
            key = ("sr_caps", "%g" % cap)
            if ref is None:
                tally.add(key, "no_ref")
                continue
            if st != 0:
                tally.add(key, "refused_%d" % info)
                continue
            ratio = sharpe_ratio(Q, mu, rf, x)
            caps_ok = all(x[j] <= ub[j] * (1 + 1e-8) + 1e-300 for j in best)
            bad = (not caps_ok or x.min() < 0 or abs(x.sum() - 1) > 1e-8 or
                   ratio < ref * (1 - 1e-7))
            tally.add(key, "false" if bad else "ok", max(0.0, (ref - ratio) / ref))


def currency(lib, rng, count, tally):
    B = 1e9
    for _ in range(count):
        n = int(rng.integers(8, 21))
        Q = covariance(rng, n)
        mu = rng.uniform(0.0, 0.12, n)
        s = rng.uniform(0.0, 0.05, n)
        ub = rng.uniform(1e7, 5e8, n)
        lb = np.where(rng.random(n) < 0.3, 10.0 ** rng.uniform(4, 6, n), 0.0)
        j = int(rng.integers(0, n))
        lb[j] = ub[j] = round(rng.uniform(1e6, 5e7), 2)
        sector = rng.permutation(np.arange(n) % 3)
        caps = [rng.uniform(3e8, 6e8) for _ in range(3)]
        rows = [np.ones(n)] + [(sector == k).astype(float) for k in range(3)]
        A = np.column_stack(rows)
        b = np.array([B] + caps)
        target = float(np.quantile(mu, 0.5)) * B
        for model in ("MV", "IT"):
            c = np.zeros(n) if model == "MV" else -s
            G = rows[1:] + ([-mu] if model == "MV" else [])
            h = [v / B for v in caps] + ([-target / B] if model == "MV" else [])
            ref = qp_ref(Q, c, [np.ones(n)], [1.0], G, h, lb / B, ub / B)
            if model == "MV":
                st, info, x = call(lib, "MV", Q, mu, 1, 3, A, b, lb, ub, target)
            else:
                st, info, x = call(lib, "IT", Q, mu, 1, 3, A, b, lb, ub, -np.inf, s=s * B, rb=0.0)
            judged = [(np.ones(n), B, "=")] + [(r, v, "<=") for r, v in zip(rows[1:], caps)]
            if model == "MV":
                judged.append((mu, target, ">="))
            verdict(tally, ("currency_" + model.lower(), "%d" % n), st, info, x,
                    None if ref is None else ref * B, judged, lb, ub)


def main():
    run_families(__doc__, globals(), 20, ["zero_rows", "rounding_b", "neutral", "sr_caps",
                                          "currency"])


if __name__ == "__main__":
    main()
