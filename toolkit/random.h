// Random variates on the process-wide uniform generator: normal draws by the
// Box-Muller transform, uniform draws, vectors, matrices and packed matrices of
// them, and reseeding the generator from the clock.
//
// A reseed flag is a 32-bit logical of which only bit 0 is read: when it is set,
// every draw first reseeds the generator from the clock's millisecond.
#pragma once

namespace zva::toolkit {

// Reseed flag values: true with all bits set, and false.
inline constexpr int kReseed = -1;
inline constexpr int kNoReseed = 0;

// One normal variate with mean mu and standard deviation sd.
double normal_draw(double mu, double sd, int flag);
// One standard normal variate.
double standard_normal_draw(int flag);
// centre + halfwidth * 2 * (u - 0.5) for a double-precision uniform u.
double uniform_draw(double centre, double halfwidth, int flag);
// x[i] := normal_draw(mu, sd, flag) for i = 0..n-1 in order.
void normal_draw_vector(int n, double mu, double sd, double* x, int flag);

// Reseeds from the clock (reseed_from_clock).
void reseed();
// Multiplies both seed words by (millisecond of the local time - 500), in
// 32-bit wrap-around arithmetic, and puts them back.
void reseed_from_clock();
// Seeds the generator once for a fresh stream: the full local time and a
// per-process call counter are hashed into two seeds inside the generator's
// ranges and put as they are. Unlike reseed_from_clock, the result neither
// depends on the current state nor can collapse to a fixed state, so draws made
// after it (with the reseed flag off) do not repeat; two calls, even within one
// millisecond, start different streams.
void seed_fresh_stream();

// How a simulation starts its stream: seed_fresh_stream unless a test has put
// another seeder (for example one that puts a fixed seed, so that a path can
// be reproduced). Returns the seeder in place before; null restores the default.
using StreamSeeder = void (*)();
StreamSeeder set_stream_seeder(StreamSeeder seeder);
// Runs the current seeder.
void start_stream();

// Draw-filled vectors and matrices (m-by-n column-major; packed ones hold
// n(n+1)/2 entries). The routines without a flag argument reseed before every
// draw. Nothing is written when a count is 0 or negative.

// A(j, i) := normal_draw(mu[i], sd[i], true), column by column (A is m-by-n).
void normal_matrix_by_column(int n, const double* mu, int m, const double* sd, double* A);
// A(j, i) := uniform_draw(centre[i], halfwidth[i], true), column by column.
void uniform_matrix_by_column(int n, const double* centre, int m, const double* halfwidth,
                              double* A);
// x[i] := uniform_draw(centre, halfwidth, flag).
void uniform_vector(int n, double centre, double halfwidth, double* x, int flag);
// y[i] := sd * z + x[i] with z a standard normal draw.
void perturb_vector(int n, const double* x, double sd, double* y);
// Y(i, j) := sd * z + X(i, j), drawn row by row.
void perturb_matrix(int m, int n, const double* X, double sd, double* Y);
// Y(j, i) := z * s[i] + X(j, i), drawn column by column.
void perturb_matrix_by_column(int m, int n, const double* X, const double* s, double* Y);
// Y[k] := sd * z + X[k] over the n(n+1)/2 packed entries.
void perturb_packed(int n, const double* X, double sd, double* Y);
// Normal draws scaled so that they sum to s.
void normal_vector_to_sum(int n, double mu, double sd, double s, double* x, int flag);
// Uniform draws scaled so that they sum to s.
void uniform_vector_to_sum(int n, double centre, double halfwidth, double s, double* x, int flag);
// A(i, j) := normal_draw(mu, sd, flag), drawn row by row.
void normal_matrix(int m, int n, double mu, double sd, double* A, int flag);
// n(n+1)/2 normal draws.
void normal_packed(int n, double mu, double sd, double* x, int flag);
// A(i, j) := uniform_draw(centre, halfwidth, flag), drawn row by row.
void uniform_matrix(int m, int n, double centre, double halfwidth, double* A, int flag);
// n(n+1)/2 uniform draws.
void uniform_packed(int n, double centre, double halfwidth, double* x, int flag);

}  // namespace zva::toolkit
