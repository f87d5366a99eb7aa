"""numpy's figure for log returns: log1p of the exact difference over the base
price, (P[t+1] - P[t]) / P[t], into a preallocated array, as the yardstick
for `exports_driver logret`.

usage: python3 bench/log_returns_numpy.py [PRICES [REPS]]   (default 1000000 30)
prints the median time of one pass over PRICES prices (a walk from 100 with 1%
moves, seed 1)."""
import sys
import time

import numpy as np

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
reps = int(sys.argv[2]) if len(sys.argv) > 2 else 30
rng = np.random.default_rng(1)
P = 100.0 * np.exp(np.cumsum(0.01 * rng.standard_normal(n)))
out = np.empty(n - 1)
times = []
for _ in range(reps):
    t0 = time.perf_counter()
    np.subtract(P[1:], P[:-1], out=out)
    np.divide(out, P[:-1], out=out)
    np.log1p(out, out=out)
    times.append(time.perf_counter() - t0)
times.sort()
print("numpy log1p of the exact difference, %d prices: median %.4g s per pass" % (n, times[len(times) // 2]))
