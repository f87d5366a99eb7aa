/*
 * Tests that the channel writers send each channel to the right standard stream, end every call
 * with exactly one newline, and write each line whole when several threads write at once. Output
 * is taken with the test framework's stdout and stderr capture, so each test starts and reads its
 * captures within its own body.
 */
#include "toolkit/output_channel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zva::toolkit {
namespace {

TEST(OutputChannel, ChannelsMapToTheStandardStreams) {
  struct Case {
    const char* name;
    int unit;
    bool to_stderr;
  };
  // Only the standard error channel goes to stderr; channel 6, the default one and the unlisted 11
  // all land on stdout.
  const Case cases[] = {{"channel 6", kStandardOutputChannel, false},
                        {"default channel", kDefaultChannel, false},
                        {"channel 0", kStandardErrorChannel, true},
                        {"another channel", 11, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    write_line(c.unit, "END OF OPTR03.");
    // The empty string padded to 10 and 42 right-aligned in 5 give 13 blanks before "42", and the
    // newline is added by the writer.
    write_formatted(c.unit, "%-10s%5d", "", 42);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string expected = "END OF OPTR03.\n             42\n";
    EXPECT_EQ(c.to_stderr ? err : out, expected);
    // The stream not chosen must stay empty, so a line written to both streams also fails.
    EXPECT_EQ(c.to_stderr ? out : err, "");
  }
}

TEST(OutputChannel, EmptyLineAndEmbeddedText) {
  ::testing::internal::CaptureStdout();
  write_line(6, "");
  // The view is two characters long, so only "AB" and a newline are written, not the null or the
  // characters after it.
  write_line(6, std::string_view("AB\0CD", 2));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nAB\n");
}

// Lines written concurrently from several threads come out whole: every output
// line is exactly one of the lines written, and each appears once.
TEST(OutputChannel, ConcurrentLinesDoNotInterleave) {
  // The output must hold 8 times 200 = 1600 distinct lines in all.
  constexpr int kThreads = 8, kLines = 200;
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread pads with its own letter and a length of 60 + t, so a line spliced from two
      // threads cannot equal any expected line.
      const std::string pad(60 + t, static_cast<char>('a' + t));
      for (int l = 0; l < kLines; ++l) {
        // Odd lines go through write_line and even ones through write_formatted, so both writers
        // run against each other.
        if (l % 2) {
          write_line(6, "T" + std::to_string(t) + " L" + std::to_string(l) + " " + pad);
        } else {
          write_formatted(6, "T%d L%d %s", t, l, pad.c_str());
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::istringstream in(out);
  std::set<std::string> seen;
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    int t = -1, l = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "T%d L%d", &t, &l), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads && l >= 0 && l < kLines) << line;
    const std::string expected = "T" + std::to_string(t) + " L" + std::to_string(l) + " " +
                                 std::string(60 + t, static_cast<char>('a' + t));
    ASSERT_EQ(line, expected);
    seen.insert(line);
  }
  EXPECT_EQ(count, kThreads * kLines);
  // A set of 1600 lines shows none was lost or written twice.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace zva::toolkit
