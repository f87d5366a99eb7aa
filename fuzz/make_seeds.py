# Writes the seed inputs of the fuzz target, one valid call per export, in the
# byte layout that fuzz_call.h decodes: python3 fuzz/make_seeds.py fuzz/corpus
import struct, sys, os
out = sys.argv[1]
def dim(d): return bytes([d + 2])
count = dim  # the same byte for a count below 46
def val(v):
    if v != v: return bytes([0])
    x = v * 8
    if x == int(x) and 88 <= x + 168 < 248: return bytes([int(x + 168)])
    return bytes([248]) + struct.pack('<d', v)
def arr(vals): return bytes([1]) + b''.join(val(v) for v in vals)
Q = [0.04, 0.01, 0.0, 0.01, 0.09, 0.02, 0.0, 0.02, 0.16]
seeds = {
 'alloc_it': bytes([0]) + dim(3) + dim(1) + dim(0) + arr(Q) + arr([0.1, 0.2, 0.3]) + arr([0, 0, 0])
   + arr([1, 1, 1]) + arr([1]) + arr([0, 0, 0]) + arr([1, 1, 1]) + val(0.1) + val(0.05),
 'alloc_mv': bytes([1]) + dim(3) + dim(1) + dim(0) + arr(Q) + arr([0.1, 0.2, 0.3]) + arr([1, 1, 1])
   + arr([1]) + arr([0, 0, 0]) + arr([1, 1, 1]) + val(0.2),
 'alloc_sharpe': bytes([2]) + dim(3) + dim(1) + dim(0) + arr(Q) + arr([0.1, 0.2, 0.3]) + arr([1, 1, 1])
   + arr([1]) + arr([0, 0, 0]) + arr([1, 1, 1]) + val(0.0),
 'modified_var': bytes([3]) + count(6) + dim(2) + arr([0.5, 0.5])
   + arr([0.01, 0.02, -0.03, 0.01, 0.02, -0.01, 0.04, 0.03, -0.02, 0.0, 0.01, 0.05]) + arr([0.04, 0.01, 0.01, 0.09]) + val(0.95),
 'modified_var_long': bytes([3]) + count(40) + dim(3) + arr([0.2, 0.3, 0.5])
   + arr([((7 * k) % 11 - 5) / 8 for k in range(120)]) + arr([0.04, 0.01, 0.0, 0.01, 0.09, 0.02, 0.0, 0.02, 0.16]) + val(0.95),
 'normal_var': bytes([4]) + dim(2) + arr([0.04, 0.01, 0.01, 0.09]) + arr([0.1, 0.2]) + arr([0.5, 0.5]) + val(0.95),
 'exante_return': bytes([5]) + dim(2) + arr([0.1, 0.2]) + arr([0.5, 0.5]),
 'exante_volatility': bytes([6]) + dim(2) + arr([0.04, 0.01, 0.01, 0.09]) + arr([0.5, 0.5]),
 'expost_return': bytes([7]) + count(4) + arr([0.01, -0.02, 0.03, 0.5]),
 'expost_volatility': bytes([8]) + count(4) + arr([0.01, -0.02, 0.03, 0.5]),
 'kernel': bytes([9]) + count(4) + count(3) + arr([0.1, 0.5, -0.3, 1.0]) + arr([-1, 0, 1]),
 'version': bytes([10]),
 'corr': bytes([11]) + count(4) + dim(2) + arr([1, 2, 2, 1, 3, 5, 4, 2]),
 'cov': bytes([12]) + count(4) + dim(2) + arr([1, 2, 2, 1, 3, 5, 4, 2]),
 'log_returns': bytes([13]) + count(4) + dim(2) + dim(1) + arr([1, 2, 2, 1, 3, 5, 4, 2]),
 'returns': bytes([14]) + count(4) + dim(2) + dim(1) + arr([1, 2, 2, 1, 3, 5, 4, 2]),
 'sdls': bytes([15]) + dim(2) + dim(1) + dim(0) + arr([1, 0.5, 0.5, 1]) + arr([1, 0, 0, 1]) + arr([2])
   + arr([]) + arr([]) + arr([]) + val(1e-8) + val(0.0),
 'sdls_corr': bytes([16]) + dim(3) + arr([1, 0.9, 0.7, 0.9, 1, 0.3, 0.7, 0.3, 1]) + val(1e-8) + val(0.0),
 'simulation': bytes([17]) + dim(2) + bytes([1]) + count(4) + arr([100, 50]) + arr([0.05, 0.1])
   + arr([0.04, 0.01, 0.01, 0.09]),
 # The hang of the reference eigen-solver: Sigma(1, 1) = NaN.
 'simulation_nan_diagonal': bytes([17]) + dim(3) + bytes([1]) + count(4) + arr([100] * 3) + arr([0] * 3)
   + arr([float('nan'), 0, 0, 0, 0.04, 0, 0, 0, 0.04]),
}
for name, b in seeds.items():
    open(os.path.join(out, name), 'wb').write(b)
