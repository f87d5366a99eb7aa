# The mean-variance problems of allocation_bench.cpp (same closed-form
# generator) solved by quadprog's solve.QP: minimise x'Qx/2 subject to
# sum x = 1, mu'x >= target, 0 <= x <= 1. Prints the time per solve.
# Run: Rscript bench/allocation_quadprog.R
suppressPackageStartupMessages(library(quadprog))

make_problem <- function(n) {
  k <- 5
  i <- 0:(n - 1)
  B <- sapply(0:(k - 1), function(f) 0.05 * sin(0.7 * (i + 1) * (f + 1) + 0.3 * (f + 1)))
  Q <- B %*% t(B)
  diag(Q) <- diag(Q) + 0.0004 + 0.0002 * ((i * 7) %% 11) / 10
  golden <- (i + 1) * 0.6180339887498949
  mu <- 0.03 + 0.09 * (golden - floor(golden))
  list(Q = Q, mu = mu, target = mean(mu) + 0.25 * (max(mu) - mean(mu)))
}

for (n in c(50, 100, 250, 500)) {
  p <- make_problem(n)
  Amat <- cbind(rep(1, n), p$mu, diag(n), -diag(n))
  bvec <- c(1, p$target, rep(0, n), rep(-1, n))
  solve_once <- function() solve.QP(p$Q, rep(0, n), Amat, bvec, meq = 1)
  sol <- solve_once()
  reps <- 1
  repeat {
    elapsed <- system.time(for (r in 1:reps) solve_once())[["elapsed"]]
    if (elapsed >= 1 || reps >= 1000) break
    reps <- reps * 4
  }
  x <- sol$solution
  cat(sprintf("n = %3d  solve.QP %9.3f ms  variance %.10e  holdings %d\n", n,
              1000 * elapsed / reps, sum(x * (p$Q %*% x)), sum(x > 1e-9)))
}
