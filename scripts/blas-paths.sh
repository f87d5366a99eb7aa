# Sourced: where Debian keeps each BLAS and LAPACK pair, whichever one the
# alternatives select as the system's libblas.so.3 and liblapack.so.3.
REFERENCE_BLAS_PATH="${REFERENCE_BLAS_PATH:-/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack}"
OPENBLAS_PATH="${OPENBLAS_PATH:-/usr/lib/x86_64-linux-gnu/openblas-pthread}"
