# R's quadprog::solve.QP on the mean-variance problems of bench/mean_variance_problem.h,
# built from the same Park-Miller draws. Run: Rscript bench/qp_quadprog.R
library(quadprog)

park_miller <- function(state) {
  function() {
    state <<- (16807 * state) %% 2147483647
    state / 2147483647
  }
}

# family 0: efficient portfolios holding a minority of the assets;
# family 1: nearly fully invested (see bench/mean_variance_problem.h).
make_problem <- function(n, family) {
  nxt <- park_miller(20261214)
  full <- family == 1
  k <- 3
  B <- matrix(0, n, k)
  for (i in 1:n) for (f in 1:k) {
    B[i, f] <- if (full) {
      if (f == 1) 0.199 + 0.002 * nxt() else 0.01 * (2 * nxt() - 1)
    } else {
      if (f == 1) 0.15 + 0.1 * nxt() else 0.1 * (2 * nxt() - 1)
    }
  }
  d <- numeric(n)
  for (i in 1:n) d[i] <- if (full) 0.02 + 0.02 * nxt() else 0.005 + 0.04 * nxt()
  mu <- numeric(n)
  for (i in 1:n) mu[i] <- if (full) 0.05 + 0.02 * (2 * nxt() - 1) else 0.02 + 0.1 * (2 * nxt() - 1)
  S <- B %*% t(B) / k + diag(d)
  target <- if (full) mean(mu) + 0.002 else mean(mu) + 0.3 * (max(mu) - mean(mu))
  # sum x = 1 (equality), mu'x >= target, x >= 0, -x >= -1
  Amat <- cbind(rep(1, n), mu, diag(n), -diag(n))
  bvec <- c(1, target, rep(0, n), rep(-1, n))
  list(S = S, dvec = rep(0, n), Amat = Amat, bvec = bvec)
}

# Per-call time as the median over five batches of calls: wall clock and
# processor time (user + system), which a loaded machine disturbs less.
time_per_call <- function(p, reps, batches = 5) {
  wall <- numeric(batches)
  cpu <- numeric(batches)
  for (b in 1:batches) {
    t <- system.time(for (r in 1:reps) solve.QP(p$S, p$dvec, p$Amat, p$bvec, meq = 1))
    wall[b] <- t[["elapsed"]] / reps
    cpu[b] <- (t[["user.self"]] + t[["sys.self"]]) / reps
  }
  1000 * c(median(wall), median(cpu))
}

for (family in 0:1) for (n in c(50, 100, 250, 500)) {
  p <- make_problem(n, family)
  reps <- if (n <= 100) 50 else if (n <= 250) 10 else 1
  sol <- solve.QP(p$S, p$dvec, p$Amat, p$bvec, meq = 1)
  t <- time_per_call(p, reps)
  cat(sprintf("family=%d n=%d solve.QP %.3f ms (cpu %.3f ms)  objective %.12g  iterations %d  assets_held %d\n",
              family, n, t[1], t[2], sol$value, sol$iterations[1], sum(sol$solution > 1e-12)))
}
