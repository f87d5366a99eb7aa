#!/usr/bin/python3
"""numpy.cov beside the covariance export on the same T x N data and the same
BLAS (Debian's numpy links the system libblas). Run from the source tree after
a build:  /usr/bin/python3 bench/covariance_numpy.py [build-dir]"""
import ctypes
import sys
import time

import numpy as np

SIZES = [(250, 40), (1000, 100), (1000, 500), (2500, 250)]
REPEATS = 5


def best_of(fn):
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    lib = ctypes.CDLL(f"{build}/libzva-mirabo-c-4.1.so")
    i32 = ctypes.c_int32
    dptr = ctypes.POINTER(ctypes.c_double)
    lib.ZVAmodelingCov.argtypes = [ctypes.POINTER(i32), ctypes.POINTER(i32), dptr, dptr,
                                   ctypes.POINTER(i32)]
    lib.ZVAmodelingCov.restype = i32
    rng = np.random.default_rng(2024)
    print(f"{'T':>6} {'N':>6} {'export ms':>10} {'numpy.cov ms':>13} {'ratio':>6} {'max |diff|':>11}")
    for T, N in SIZES:
        R = np.ascontiguousarray(rng.normal(0.0005, 0.01, size=(T, N)))
        out = np.empty((N, N))
        t, n, info = i32(T), i32(N), i32(0)

        def export():
            status = lib.ZVAmodelingCov(ctypes.byref(t), ctypes.byref(n),
                                        R.ctypes.data_as(dptr), out.ctypes.data_as(dptr),
                                        ctypes.byref(info))
            assert status == 0, status

        reference = [None]

        def numpy_cov():
            reference[0] = np.cov(R, rowvar=False)

        te = best_of(export)
        tn = best_of(numpy_cov)
        diff = np.max(np.abs(out - reference[0]))
        print(f"{T:>6} {N:>6} {te * 1e3:>10.2f} {tn * 1e3:>13.2f} {te / tn:>6.2f} {diff:>11.2e}")


if __name__ == "__main__":
    main()
