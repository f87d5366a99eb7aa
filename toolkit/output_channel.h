// Numbered output channels for the solvers' diagnostic lines.
//
// Channel 0 is standard error; channel 6, the default channel and every other
// number are standard output. Each call writes one whole line (a newline is
// appended) under a process-wide lock and flushes it, so lines written from
// several threads never interleave within a line.
#pragma once

#include <string_view>

namespace zva::toolkit {

// The default channel, where a solver writes when its caller's channel is unusable.
inline constexpr int kDefaultChannel = -1;
inline constexpr int kStandardErrorChannel = 0;
inline constexpr int kStandardOutputChannel = 6;

// Writes `line` followed by a newline to channel `unit`.
void write_line(int unit, std::string_view line);

// Writes one printf-formatted line (a newline is appended) to channel `unit`.
void write_formatted(int unit, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zva::toolkit
