# R's quadprog::solve.QP on the mean-variance problems of bench/qp_bench.cpp,
# built from the same Park-Miller draws. Run: Rscript bench/qp_quadprog.R
library(quadprog)

park_miller <- function(state) {
  function() {
    state <<- (16807 * state) %% 2147483647
    state / 2147483647
  }
}

make_problem <- function(n) {
  nxt <- park_miller(20261214)
  k <- 3
  B <- matrix(0, n, k)
  for (i in 1:n) for (f in 1:k) B[i, f] <- if (f == 1) 0.15 + 0.1 * nxt() else 0.1 * (2 * nxt() - 1)
  d <- numeric(n)
  for (i in 1:n) d[i] <- 0.005 + 0.04 * nxt()
  mu <- numeric(n)
  for (i in 1:n) mu[i] <- 0.02 + 0.1 * (2 * nxt() - 1)
  S <- B %*% t(B) / k + diag(d)
  target <- mean(mu) + 0.3 * (max(mu) - mean(mu))
  # sum x = 1 (equality), mu'x >= target, x >= 0, -x >= -1
  Amat <- cbind(rep(1, n), mu, diag(n), -diag(n))
  bvec <- c(1, target, rep(0, n), rep(-1, n))
  list(S = S, dvec = rep(0, n), Amat = Amat, bvec = bvec)
}

for (n in c(50, 100, 250, 500)) {
  p <- make_problem(n)
  reps <- if (n <= 100) 50 else if (n <= 250) 10 else 3
  sol <- solve.QP(p$S, p$dvec, p$Amat, p$bvec, meq = 1)
  t <- system.time(for (r in 1:reps) sol <- solve.QP(p$S, p$dvec, p$Amat, p$bvec, meq = 1))
  cat(sprintf("n=%d solve.QP %.3f ms  objective %.12g  iterations %d  assets_held %d\n", n,
              1000 * t[["elapsed"]] / reps, sol$value, sol$iterations[1],
              sum(sol$solution > 1e-12)))
}
