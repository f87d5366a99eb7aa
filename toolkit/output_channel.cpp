#include "toolkit/output_channel.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zva::toolkit {
namespace {

// One lock for all channels: standard output and standard error may be the same file.
std::mutex& channel_lock() {
  static std::mutex lock;
  return lock;
}

std::FILE* channel_stream(int unit) { return unit == kStandardErrorChannel ? stderr : stdout; }

}  // namespace

void write_line(int unit, std::string_view line) {
  std::FILE* stream = channel_stream(unit);
  std::lock_guard<std::mutex> guard(channel_lock());
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void write_formatted(int unit, const char* format, ...) {
  std::FILE* stream = channel_stream(unit);
  std::va_list args;
  va_start(args, format);
  {
    std::lock_guard<std::mutex> guard(channel_lock());
    std::vfprintf(stream, format, args);
    std::fputc('\n', stream);
    std::fflush(stream);
  }
  va_end(args);
}

}  // namespace zva::toolkit
