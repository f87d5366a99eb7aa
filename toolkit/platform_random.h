// The process-wide uniform random generator and the local clock it is reseeded
// from. The generator is L'Ecuyer's (1988) combined multiplicative congruential
// generator: two seeds s1 in [1, 2147483562] and s2 in [1, 2147483398], one
// state per process, initially (2147483562, 2147483398). Every service call is
// atomic with respect to the others, also across threads.
#pragma once

namespace zva::toolkit {

// Advance the state by one step and return z * 2^-31 computed in single
// precision; the result lies in [2^-31, 1 - 2^-24]: the largest z, 2147483562,
// rounds to 2^31 - 128 in single precision.
float uniform_random_single();
// Advance the state by one step and return z * 4.65661305739176e-10.
double uniform_random_double();
// Number of bits of the state: 64.
int random_seed_size();
// seed[0] := s1, seed[1] := s2.
void random_seed_get(int* seed);
// s1 := fold(seed[0], 2147483562), s2 := fold(seed[1], 2147483398), where
// fold(w, m) reads w as unsigned and gives m for 0, else ((w - 1) mod m) + 1.
void random_seed_put(const int* seed);

// Index of each field that local_date_time writes.
enum LocalDateTimeField {
  kYear = 0,
  kMonth = 1,
  kDay = 2,
  kUtcOffsetMinutes = 3,
  kHour = 4,
  kMinute = 5,
  kSecond = 6,
  kMillisecond = 7,
};
// values[0..7] := year, month, day, offset from UTC in minutes, hour, minute,
// second, millisecond of the local time now, as the current clock reads it.
void local_date_time(int* values);

// The clock behind local_date_time: the system's local time unless a test has
// put its own, for example one that stays in millisecond 500. Returns the clock
// in place before; a null clock restores the system's.
using ClockReader = void (*)(int* values);
ClockReader set_clock(ClockReader clock);
// The system's local time, whatever clock is put.
void system_local_date_time(int* values);

}  // namespace zva::toolkit
