#include "utils/log_writer.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace ormela::utils {
namespace log_writer_test {

using namespace std::chrono_literals;

// A pipe whose reading end the test controls.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
  // Everything written so far (the pipe is read without waiting).
  std::string read_all() const {
    const int flags = ::fcntl(read_end, F_GETFL);
    ::fcntl(read_end, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(read_end, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    ::fcntl(read_end, F_SETFL, flags);
    return out;
  }
};

// A line given in parts (as a catch block gives it, building nothing) is one line.
TEST(LogWriter, WritesLinesInOrder) {
  Pipe pipe;
  {
    LogWriter writer(pipe.write_end);
    writer.push("[a] one");
    writer.push({"[b] ", "two", "", " parts"});
    writer.push("[c] three");
    ASSERT_TRUE(writer.flush(5s));
    EXPECT_EQ(pipe.read_all(), "[a] one\n[b] two parts\n[c] three\n");
  }
}

// After a batch the writer rests before it takes the next; a line pushed then still goes out,
// and so does one pushed just before the writer is destroyed (the stop cuts the rest short).
TEST(LogWriter, LinesPushedWhileTheWriterRestsAreWrittenAndSoAreTheLastOnes) {
  Pipe pipe;
  {
    LogWriter writer(pipe.write_end);
    writer.push("[a] first batch");
    ASSERT_TRUE(writer.flush(5s));  // written: the writer now rests
    writer.push("[b] during the rest");
    ASSERT_TRUE(writer.flush(5s));
    writer.push("[c] last words");
  }
  EXPECT_EQ(pipe.read_all(), "[a] first batch\n[b] during the rest\n[c] last words\n");
}

// The writer is woken once per sleep, not per line: a line pushed while it sleeps must still wake
// it, and lines pushed while it is awake must all be taken. Single lines with the writer asleep in
// between, then bursts from several threads at once.
TEST(LogWriter, EveryLineIsWrittenWhetherTheWriterSleepsOrNot) {
  Pipe pipe;
  LogWriter writer(pipe.write_end);
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    writer.push("single " + std::to_string(i));
    expected += "single " + std::to_string(i) + "\n";
    ASSERT_TRUE(writer.flush(5s)) << "line " << i << " was never written";
    std::this_thread::sleep_for(1ms);  // the writer goes back to sleep
  }
  EXPECT_EQ(pipe.read_all(), expected);

  constexpr int kThreads = 4;
  constexpr int kLinesEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&writer, t] {
      for (int i = 0; i < kLinesEach; ++i) writer.push("t" + std::to_string(t) + " " + std::to_string(i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(writer.flush(5s));
  const std::string burst = pipe.read_all();
  EXPECT_EQ(static_cast<int>(std::count(burst.begin(), burst.end(), '\n')), kThreads * kLinesEach);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread's lines in its own order.
    std::size_t at = 0;
    for (int i = 0; i < kLinesEach; ++i) {
      at = burst.find("t" + std::to_string(t) + " " + std::to_string(i) + "\n", at);
      ASSERT_NE(at, std::string::npos) << "thread " << t << " line " << i;
    }
  }
  EXPECT_EQ(writer.dropped_total(), 0u);
}

TEST(LogWriter, AStuckReaderNeverHoldsUpTheLoggerAndDropsAreReported) {
  Pipe pipe;
  const LogBufferLimits limits{4, 1024};
  LogWriter writer(pipe.write_end, limits);
  // Fill the pipe: once it is full the writer thread blocks in its write.
  const std::string filler(4000, 'f');
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) writer.push(filler);
  for (int i = 0; i < 2000; ++i) writer.push("[x] line");
  // Every push returned at once although nobody reads.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_GT(writer.dropped_total(), 0u);

  // The reader comes back: what was buffered is written, then how many lines were lost.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (text.find(" lines dropped\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    text += pipe.read_all();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(writer.flush(5s));
  text += pipe.read_all();
  std::size_t reported = 0;
  std::size_t drop_lines = 0;
  for (std::size_t at = text.find("[log] "); at != std::string::npos; at = text.find("[log] ", at + 1)) {
    reported += std::stoull(text.substr(at + 6));
    ++drop_lines;
  }
  EXPECT_EQ(reported, writer.dropped_total());
  // Every line that was not dropped arrived whole, and so did each report.
  const auto newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(newlines, 2200 - writer.dropped_total() + drop_lines);
}

TEST(LogWriter, AClosedDescriptorLosesLinesButNotTheProcess) {
  std::signal(SIGPIPE, SIG_IGN);  // as the server does
  Pipe pipe;
  ::close(pipe.read_end);
  pipe.read_end = -1;
  LogWriter writer(pipe.write_end);
  writer.push("[a] nobody reads this");
  EXPECT_TRUE(writer.flush(5s));
  writer.push("[b] nor this");
  EXPECT_TRUE(writer.flush(5s));
}

TEST(LogWriter, DroppedLinesText) { EXPECT_EQ(dropped_lines_text(12), "[log] 12 lines dropped"); }

}  // namespace log_writer_test
}  // namespace ormela::utils
