"""Judges the ex-ante volatility and the normal value-at-risk on weights and
covariances whose entries lie far apart in size, against mpmath, and checks
that weights scaled by 2^m give the figures times 2^m bit for bit.

usage: python3 bench/exante_mixed_range.py LIBRARY.so [SEED [COUNT]]

Family (seeded): N = 1..6; weights of size 10^k, k uniform in -300..307 (a
third of the portfolios with one weight 0); Sigma either diagonal with
variances of size 10^k, k in -300..300, or D C D with C a random correlation
and deviations of size 10^k, k in -150..150; mu of size 10^k, k in -300..300.
Only figures in the normal range are judged. Prints the calls, those that
came back 0, more than 1e-6 or 2 ulps off (volatility) or 1e-12 off (VaR),
with a status other than 0, and the scaled repeats that differ."""
import ctypes
import math
import random
import sys

import mpmath

mpmath.mp.prec = 300
lib = ctypes.CDLL(sys.argv[1])
seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
count = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
rng = random.Random(seed)
D, I = ctypes.c_double, ctypes.c_int32
BIG, TINY = mpmath.mpf(1.7976931348623157e308), mpmath.mpf(2.2250738585072014e-308)
Z95 = mpmath.sqrt(2) * mpmath.erfinv(2 * mpmath.mpf(0.95) - 1)


def arr(xs):
    return (D * len(xs))(*xs)


def size(lo, hi):
    return rng.uniform(1, 10) * 10.0 ** rng.randint(lo, hi)


def case():
    n = rng.randint(1, 6)
    w = [rng.choice((-1, 1)) * size(-300, 307) for _ in range(n)]
    if rng.random() < 0.3:
        w[rng.randrange(n)] = 0.0
    if rng.random() < 1 / 3:
        S = [[size(-300, 300) if i == j else 0.0 for j in range(n)] for i in range(n)]
    else:
        d = [size(-150, 150) for _ in range(n)]
        A = [[rng.gauss(0, 1) for _ in range(n + 1)] for _ in range(n)]
        C = [[sum(A[i][k] * A[j][k] for k in range(n + 1)) for j in range(n)] for i in range(n)]
        s = [math.sqrt(C[i][i]) for i in range(n)]
        S = [[(C[i][j] / (s[i] * s[j])) * d[i] * d[j] for j in range(n)] for i in range(n)]
        for i in range(n):
            for j in range(i):
                S[i][j] = S[j][i]
    mu = [rng.choice((-1, 1)) * size(-300, 300) for _ in range(n)]
    return n, w, [S[i][j] for i in range(n) for j in range(n)], mu


def volatility(n, S, w):
    out, info = D(0), I(0)
    st = lib.ZVAanalysisExanteVolatility(ctypes.byref(I(n)), arr(S), arr(w), ctypes.byref(out),
                                         ctypes.byref(info))
    return st, out.value


def times_power(x, m):
    """x 2^m, inf where it passes the largest double."""
    try:
        return math.ldexp(x, m)
    except OverflowError:
        return math.inf


def ulps(got, want):
    if not math.isfinite(got):
        return math.inf
    unit = mpmath.mpf(2) ** (mpmath.floor(mpmath.log(abs(want), 2)) - 52)
    return float(abs(mpmath.mpf(got) - want) / unit)


counts = dict.fromkeys(["volatility calls", "zero", "off 1e-6", "over 2 ulps", "status not 0",
                        "VaR calls", "VaR off 1e-12", "VaR status not 0", "scaled repeats",
                        "scaled not 2^m bit for bit"], 0)
worst = 0.0
for _ in range(count):
    n, w, S, mu = case()
    form = mpmath.fsum(mpmath.mpf(S[i * n + j]) * w[i] * w[j] for i in range(n) for j in range(n))
    if form <= 0 or not TINY < mpmath.sqrt(form) < BIG:
        continue
    truth = mpmath.sqrt(form)
    counts["volatility calls"] += 1
    st, v = volatility(n, S, w)
    if st != 0:
        counts["status not 0"] += 1
        continue
    u = ulps(v, truth)
    worst = max(worst, u)
    counts["zero"] += v == 0
    counts["off 1e-6"] += abs(mpmath.mpf(v) - truth) > 1e-6 * truth
    counts["over 2 ulps"] += u > 2
    for m in (-600, -60, -1, 1, 60, 600):
        wm = [times_power(x, m) for x in w]
        if any(x != 0 and (not math.isfinite(y) or abs(y) < 2.3e-308 or abs(x) < 2.3e-308)
               for x, y in zip(w, wm)):
            continue
        if not 2.3e-308 < times_power(v, m) < 1.7e308:
            continue
        counts["scaled repeats"] += 1
        stm, vm = volatility(n, S, wm)
        counts["scaled not 2^m bit for bit"] += stm != st or vm != math.ldexp(v, m)
    var = mpmath.fsum(mpmath.mpf(a) * b for a, b in zip(mu, w)) - Z95 * truth
    if not TINY < abs(var) < BIG:
        continue
    counts["VaR calls"] += 1
    out, info = D(0), I(0)
    st = lib.ZVAanalysisExanteNormalVaR(ctypes.byref(I(n)), arr(S), arr(mu), arr(w),
                                        ctypes.byref(D(0.95)), ctypes.byref(out), ctypes.byref(info))
    if st != 0:
        counts["VaR status not 0"] += 1
        continue
    counts["VaR off 1e-12"] += abs(mpmath.mpf(out.value) - var) > 1e-12 * abs(var)
print(", ".join("%s %d" % kv for kv in counts.items()) + ", worst %.3g ulps" % worst)
