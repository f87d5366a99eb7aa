// libFuzzer target: every input is one call of one of the 18 exports, judged
// against the header's contract (decoder.h, oracle.h, dispatcher.h). A crash, a sanitizer report, a
// hang past -timeout, a broken contract or a byte written to the standard
// output or error fails.
//
// The library must print nothing into its host's streams. The target turns
// both into one anonymous file and checks its size after each call; libFuzzer
// and the sanitizers keep the real standard error because the target asks
// libFuzzer to close both streams (-close_fd_mask=3), which makes it write to
// a duplicate of standard error instead. A failure is described there before
// the trap.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/dispatcher.h"

namespace {

// A duplicate of the real standard error, made before libFuzzer closes it.
int report_fd = -1;
// The file that fds 1 and 2 write to during the run, and its size so far.
int capture_fd = -1;
off_t captured = 0;

char close_fd_mask[] = "-close_fd_mask=3";

void report(const char* text) {
  if (report_fd >= 0 && write(report_fd, text, std::strlen(text)) < 0) return;
}

// From the first call on (libFuzzer has set up its own output by then), fds 1
// and 2 write to an anonymous file.
void capture_streams() {
  if (capture_fd >= 0) return;
  capture_fd = memfd_create("zva_fuzz_streams", 0);
  if (capture_fd < 0 || dup2(capture_fd, 1) < 0 || dup2(capture_fd, 2) < 0) __builtin_trap();
}

// Whether the call wrote to either stream (stdio buffers flushed first); the
// start of what it wrote goes to the report.
bool streams_written() {
  std::fflush(stdout);
  std::fflush(stderr);
  struct stat st;
  if (fstat(capture_fd, &st) != 0) __builtin_trap();
  if (st.st_size == captured) return false;
  char text[200];
  const ssize_t n = pread(capture_fd, text, sizeof text - 1, captured);
  text[n > 0 ? n : 0] = '\0';
  report("zva_fuzz: the call wrote:\n");
  report(text);
  report("\n");
  captured = st.st_size;
  return true;
}

void fail(const zva_fuzz::Outcome& o, const char* what) {
  char line[256];
  std::snprintf(line, sizeof line, "zva_fuzz: %s: status %d, info %d: %s\n",
                zva_fuzz::kExportNames[o.which], o.status, o.info, what);
  report(line);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  report_fd = dup(2);
  // Append -close_fd_mask=3 to the arguments libFuzzer parses.
  static char* args[256];
  const int n = *argc < 255 ? *argc : 255;
  for (int i = 0; i < n; ++i) args[i] = (*argv)[i];
  args[n] = close_fd_mask;
  *argc = n + 1;
  *argv = args;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  capture_streams();
  const zva_fuzz::Outcome o = zva_fuzz::call_export(data, size);
  if (streams_written()) fail(o, "wrote to the standard output or error");
  if (o.fault != nullptr) fail(o, o.fault);
  return 0;
}
