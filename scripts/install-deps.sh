#!/bin/sh
# Installs the build and test dependencies that are missing (Debian, as root).
# With the argument "fuzz", also clang and its libFuzzer runtime.
# The library links the generic libblas.so.3 and liblapack.so.3. Both the
# reference BLAS and LAPACK (libblas3, liblapack3) and OpenBLAS
# (libopenblas0-pthread) are installed: installing OpenBLAS makes it the
# alternatives' choice at run time (it is several times faster where the
# library leans on BLAS and LAPACK), and the tests run on both
# (make test BLAS=reference, BLAS=openblas).
set -e
pkgs="cmake make g++ gcc binutils pkg-config liblapack-dev libblas-dev libblas3 liblapack3"
pkgs="$pkgs libopenblas0-pthread libgtest-dev libgmock-dev"
if [ "${1:-}" = "fuzz" ]; then
  pkgs="$pkgs clang libclang-rt-14-dev"
fi
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing (run as root or install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing
