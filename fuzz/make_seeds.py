# Writes the seed inputs of the fuzz target, valid calls of every export, in the
# byte layout that decoder.h decodes: python3 fuzz/make_seeds.py fuzz/corpus
import struct, sys, os

LARGE, ZERO, RAW = 250, 136, 255
ELEMENTWISE, PSEUDO_RANDOM, FACTOR, SPARSE, TINY = 1, 20 * 8 + 1, 26 * 8 + 1, 30 * 8 + 1, 31 * 8 + 1

def u16(v): return struct.pack('<H', v)
def dim(d): return bytes([d + 2]) if d < 10 else bytes([LARGE]) + u16(d - 10)
def count(c): return bytes([c + 2]) if c < 46 else bytes([LARGE]) + u16(c - 46)
def val(v):
    if v != v: return bytes([0])
    x = v * 8
    if -48 <= x < 48 and x == int(x) and struct.pack('<d', v) != struct.pack('<d', -0.0):
        return bytes([int(x) + ZERO])
    return bytes([RAW]) + struct.pack('<d', v)
# Values one by one, no entry overridden.
def arr(vals): return bytes([ELEMENTWISE]) + b''.join(val(v) for v in vals) + bytes([0])
# centre + spread * u, u uniform in [-1, 1) from the seed.
def fill(seed, centre, spread): return bytes([PSEUDO_RANDOM]) + u16(seed) + val(centre) + val(spread) + bytes([0])
# F F' + D for a factor F of one column (rank byte 0) with entries scale * u.
def factor(seed, scale): return bytes([FACTOR, 0]) + u16(seed) + val(scale) + bytes([0])
def const(v): return fill(0, v, 0)
# A sparse correlation matrix: identity with 1 + flags % 8 pairs, one pair
# slightly beyond +-1 for flags & 0x80.
def sparse(seed, flags): return bytes([SPARSE, flags]) + u16(seed) + bytes([0])
# A symmetric matrix whose largest entry lies between 1e-40 and 1e-20, the
# diagonal dominant for flags & 0x80.
def tiny(seed, flags): return bytes([TINY, flags]) + u16(seed) + bytes([0])
def sdls_none(n, C, sigma=0.0): return (bytes([15]) + dim(n) + dim(0) + dim(0) + C + arr([]) + arr([])
                                        + arr([]) + arr([]) + arr([]) + val(1e-8) + val(sigma))

Q = [0.04, 0.01, 0.0, 0.01, 0.09, 0.02, 0.0, 0.02, 0.16]
def mv_like(which, level, n=3, q=None, mu=None):
    return (bytes([which]) + dim(n) + dim(1) + dim(0) + (q or arr(Q)) + (mu or arr([0.1, 0.2, 0.3]))
            + const(1) + arr([1]) + const(0) + const(1) + val(level))
seeds = {
 'alloc_it': bytes([0]) + dim(3) + dim(1) + dim(0) + arr(Q) + arr([0.1, 0.2, 0.3]) + arr([0, 0, 0])
   + arr([1, 1, 1]) + arr([1]) + arr([0, 0, 0]) + arr([1, 1, 1]) + val(0.1) + val(0.05),
 'alloc_it_large': bytes([0]) + dim(20) + dim(1) + dim(0) + factor(1, 0.05) + fill(2, 0.1, 0.05)
   + fill(3, 0.0, 0.01) + const(1) + arr([1]) + const(0) + const(1) + val(0.0) + val(0.0),
 'alloc_mv': mv_like(1, 0.2),
 'alloc_mv_large': mv_like(1, 0.1, 20, factor(4, 0.05), fill(5, 0.1, 0.05)),
 'alloc_sharpe': mv_like(2, 0.0),
 'alloc_sharpe_large': mv_like(2, 0.0, 20, factor(6, 0.05), fill(7, 0.1, 0.05)),
 'modified_var': bytes([3]) + count(6) + dim(2) + arr([0.5, 0.5])
   + arr([0.01, 0.02, -0.03, 0.01, 0.02, -0.01, 0.04, 0.03, -0.02, 0.0, 0.01, 0.05]) + arr([0.04, 0.01, 0.01, 0.09]) + val(0.95),
 'modified_var_long': bytes([3]) + count(100) + dim(4) + const(0.25) + fill(8, 0.0, 0.05)
   + factor(9, 0.1) + val(0.95),
 'normal_var': bytes([4]) + dim(2) + arr([0.04, 0.01, 0.01, 0.09]) + arr([0.1, 0.2]) + arr([0.5, 0.5]) + val(0.95),
 'normal_var_large': bytes([4]) + dim(60) + factor(10, 0.02) + fill(11, 0.1, 0.05) + const(1 / 128) + val(0.95),
 'exante_return': bytes([5]) + dim(2) + arr([0.1, 0.2]) + arr([0.5, 0.5]),
 'exante_volatility': bytes([6]) + dim(2) + arr([0.04, 0.01, 0.01, 0.09]) + arr([0.5, 0.5]),
 'exante_volatility_large': bytes([6]) + dim(50) + factor(12, 0.02) + const(1 / 128),
 'expost_return': bytes([7]) + count(4) + arr([0.01, -0.02, 0.03, 0.5]),
 'expost_volatility': bytes([8]) + count(4) + arr([0.01, -0.02, 0.03, 0.5]),
 'expost_volatility_long': bytes([8]) + count(300) + fill(13, 0.0, 0.02),
 'kernel': bytes([9]) + count(4) + count(3) + arr([0.1, 0.5, -0.3, 1.0]) + arr([-1, 0, 1]),
 'kernel_large': bytes([9]) + count(200) + count(100) + fill(14, 0.0, 1.0) + arr([k / 8 - 6 for k in range(100)]),
 'version': bytes([10]),
 'corr': bytes([11]) + count(4) + dim(2) + arr([1, 2, 2, 1, 3, 5, 4, 2]),
 'corr_large': bytes([11]) + count(200) + dim(12) + fill(16, 0.0, 0.02),
 'cov': bytes([12]) + count(4) + dim(2) + arr([1, 2, 2, 1, 3, 5, 4, 2]),
 'cov_large': bytes([12]) + count(40) + dim(50) + fill(17, 0.0, 0.02),
 'log_returns': bytes([13]) + count(4) + dim(2) + dim(1) + arr([1, 2, 2, 1, 3, 5, 4, 2]),
 'log_returns_large': bytes([13]) + count(250) + dim(20) + dim(5) + fill(18, 100.0, 5.0),
 'returns': bytes([14]) + count(4) + dim(2) + dim(1) + arr([1, 2, 2, 1, 3, 5, 4, 2]),
 'sdls': bytes([15]) + dim(2) + dim(1) + dim(0) + arr([1, 0.5, 0.5, 1]) + arr([1, 0, 0, 1]) + arr([2])
   + arr([]) + arr([]) + arr([]) + val(1e-8) + val(0.0),
 'sdls_corr': bytes([16]) + dim(3) + arr([1, 0.9, 0.7, 0.9, 1, 0.3, 0.7, 0.3, 1]) + val(1e-8) + val(0.0),
 'sdls_corr_large': bytes([16]) + dim(12) + fill(19, 0.0, 1.0) + val(1e-8) + val(0.0),
 'simulation': bytes([17]) + dim(2) + bytes([1]) + count(4) + arr([100, 50]) + arr([0.05, 0.1])
   + arr([0.04, 0.01, 0.01, 0.09]),
 'simulation_large': bytes([17]) + dim(20) + bytes([1]) + count(60) + const(100) + const(0.05)
   + factor(20, 0.02),
 # The hang of the reference eigen-solver: Sigma(1, 1) = NaN.
 'simulation_nan_diagonal': bytes([17]) + dim(3) + bytes([1]) + count(4) + arr([100] * 3) + arr([0] * 3)
   + arr([float('nan'), 0, 0, 0, 0.04, 0, 0, 0, 0.04]),
 # Data at the ends of the double range, which once hung, printed, returned
 # codes the header does not list or non-finite figures with status 0.
 'corr_wide_range_3': bytes([16]) + dim(3) + arr([0.04] * 8 + [-1e308]) + val(0.04) + val(0.04),
 'corr_wide_range_5': bytes([16]) + dim(5)
   + arr([0 if i == j else 8 for i in range(5) for j in range(5)][:24] + [-1e308]) + val(1e-8) + val(0),
 'corr_huge_diagonal': bytes([16]) + dim(3) + arr([1e308, 0, 0, 0, 1, 0, 0, 0, 1]) + val(1e-8) + val(0),
 'alloc_it_huge_rows': bytes([0]) + dim(3) + dim(0) + dim(3) + arr([1, 0, 0, 0, 1, 0, 0, 0, 1])
   + arr([0, 0, 0]) + arr([0, 0, 1]) + arr([1, 7.625, 0, 8, 7.625, 0, 7.625, 7.625, 8])
   + arr([-1e308, -1e308, -1e300]) + arr([0, -1e300, -1e300]) + arr([0, 0, 0]) + val(0) + val(0),
 'alloc_it_huge_return': bytes([0]) + dim(3) + dim(1) + dim(0) + arr(Q) + arr([0.1, -1e11, 0])
   + arr([1, 0, 0]) + arr([1, 1, 1]) + arr([1]) + arr([0, 0, 0]) + arr([1, 1, 1]) + val(0) + val(1),
 'alloc_mv_huge_variance': bytes([1]) + dim(3) + dim(1) + dim(0) + arr([1, 0, 0, 0, 1, 0, 0, 0, 1e308])
   + arr([0, 0, 0]) + arr([-1, 0.5, 1e15]) + arr([0]) + arr([-1e308] * 3) + arr([-1e308, 0, 0]) + val(0),
 'expost_volatility_overflow': bytes([8]) + count(2) + arr([1e160, -1e160]),
 'expost_volatility_equal_huge': bytes([8]) + count(2) + arr([1e308, 1e308]),
 'log_returns_wide_range': bytes([13]) + count(2) + dim(1) + dim(1) + arr([1e200, 1e-200]),
 'modified_var_huge_return': bytes([3]) + count(4) + dim(1) + arr([1]) + arr([1e100, 0.01, -0.02, 0.03])
   + arr([0.04]) + val(0.95),
 'kernel_wide_range': bytes([9]) + count(2) + count(1) + arr([1e308, -1e308]) + arr([0]),
 # Shapes on which eigenvectors once came back far from orthogonal: sparse
 # correlation matrices (valid, and one slightly invalid) and matrices of
 # tiny norm, through the models that decompose them.
 'sdls_sparse_correlation': sdls_none(12, sparse(21, 3)),
 'sdls_sparse_correlation_invalid': sdls_none(12, sparse(22, 0x82)),
 'sdls_sparse_correlation_bound': bytes([15]) + dim(8) + dim(0) + dim(1) + sparse(23, 2) + arr([]) + arr([])
   + const(1) + arr([0]) + arr([16]) + val(1e-8) + val(0.0),
 'sdls_tiny': sdls_none(4, tiny(24, 1)),
 'sdls_tiny_definite': sdls_none(7, tiny(25, 0x81)),
 'sdls_corr_sparse_correlation': bytes([16]) + dim(12) + sparse(26, 5) + val(1e-9) + val(0.0),
 'sdls_corr_tiny': bytes([16]) + dim(6) + tiny(27, 2) + val(1e-9) + val(0.0),
 'simulation_sparse_correlation': bytes([17]) + dim(20) + bytes([1]) + count(60) + const(100) + const(0.0)
   + sparse(28, 7),
 'simulation_tiny': bytes([17]) + dim(6) + bytes([1]) + count(20) + const(100) + const(0.0) + tiny(29, 0),
}
if __name__ == '__main__':
    out = sys.argv[1]
    for name, b in seeds.items():
        open(os.path.join(out, name), 'wb').write(b)
