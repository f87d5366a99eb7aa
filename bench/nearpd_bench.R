# Matrix::nearPD(corr = TRUE) on the matrices of sdls_bench.cpp, for comparison.
# Run by hand: Rscript bench/nearpd_bench.R [orders...]
# The matrices come from the same generator as the C++ benchmark: the minimal
# standard congruential generator (x := 16807 x mod 2^31 - 1, seed 20261214),
# whose states are exact in doubles; the upper triangle is filled row by row
# with 2u - 1, the diagonal is 1. Such matrices are far from positive semidefinite.
suppressPackageStartupMessages(library(Matrix))

broken_correlation <- function(n) {
  state <- 20261214
  C <- diag(n)
  for (i in seq_len(n - 1)) {
    for (j in (i + 1):n) {
      state <- (16807 * state) %% 2147483647
      C[i, j] <- 2 * state / 2147483647 - 1
      C[j, i] <- C[i, j]
    }
  }
  C
}

args <- commandArgs(trailingOnly = TRUE)
orders <- if (length(args) > 0) as.integer(args) else c(50L, 100L, 250L, 500L)
cat(sprintf("%5s %10s %6s %10s %14s %12s %14s\n", "n", "seconds", "iter", "converged",
            "dist_F", "max|diag-1|", "min eigenvalue"))
for (n in orders) {
  C <- broken_correlation(n)
  # A first call outside the timing warms up the eigen-solver's code paths.
  if (n == orders[1]) invisible(nearPD(C[1:10, 1:10], corr = TRUE))
  t <- system.time(r <- nearPD(C, corr = TRUE, maxit = 1000L))[["elapsed"]]
  X <- as.matrix(r$mat)
  cat(sprintf("%5d %10.3f %6d %10s %14.9f %12.3e %14.6e\n", n, t, r$iterations, r$converged,
              norm(X - C, "F"), max(abs(diag(X) - 1)), min(eigen(X, symmetric = TRUE,
              only.values = TRUE)$values)))
}
