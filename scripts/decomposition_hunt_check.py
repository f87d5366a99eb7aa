#!/usr/bin/python3
"""Cross-check of the decomposition hunt's sample (by hand, not part of CI).

  /usr/bin/python3 scripts/decomposition_hunt_check.py SAMPLE_FILE...

Each sample holds an order n, a matrix C and the result X of the no-constraint
semidefinite model (sigma 0), as hex floats. The reference is numpy's eigh of
C (lower triangle, divide and conquer) with eigenvalues raised to 1e-30 in
single precision; the eigenvectors are checked orthogonal first. Prints the
largest |X - reference|_F over n eps (|C|_F + |X|_F) and the count above 32.
"""
import sys

import numpy as np

FLOOR = float(np.float32(1e-30))
EPS = np.finfo(float).eps


def samples(path):
    with open(path) as f:
        lines = f.read().split('\n')
    for k in range(0, len(lines) - 2, 3):
        if not lines[k].strip():
            break
        try:
            n = int(lines[k])
            C = [float.fromhex(v) for v in lines[k + 1].split()]
            X = [float.fromhex(v) for v in lines[k + 2].split()]
        except ValueError:
            break  # the last sample of a run stopped early
        if len(C) != n * n or len(X) != n * n:
            break
        yield n, np.array(C).reshape(n, n), np.array(X).reshape(n, n)


def main():
    count, above, worst = 0, 0, 0.0
    for path in sys.argv[1:]:
        for n, C, X in samples(path):
            # The scale keeps numpy's decomposition of tiny matrices away from underflow.
            scale = np.max(np.abs(C)) or 1.0
            w, V = np.linalg.eigh(C / scale)
            assert np.linalg.norm(V.T @ V - np.eye(n)) < 100 * n * EPS
            R = (V * np.maximum(w * scale, FLOOR)) @ V.T
            ratio = np.linalg.norm(X - R) / (n * EPS * (np.linalg.norm(C) + np.linalg.norm(X)))
            worst = max(worst, ratio)
            count += 1
            above += ratio > 32
    print(f"{count} samples, worst distance {worst:.3g} n eps (|C|_F + |X|_F), {above} above 32")


if __name__ == '__main__':
    main()
