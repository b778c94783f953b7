#include "native/detail/pipe_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "native/detail/progress_line.hpp"

namespace {

// A pipe whose write end is filled with `bytes` by a thread and then closed, as a child would.
class FilledPipe {
 public:
  explicit FilledPipe(std::string bytes) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end_ = fds[0];
    writer_ = std::thread([fd = fds[1], bytes = std::move(bytes)] {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  ~FilledPipe() { writer_.join(); }
  int read_end() const { return read_end_; }

 private:
  int read_end_ = -1;
  std::thread writer_;
};

// Whether `fd` no longer names the pipe that `witness`, a duplicate of its old descriptor, still
// holds open. The number itself may already name another file (any thread may take it at once),
// but while the witness keeps the pipe alive no other file can have its device and inode.
bool closed_pipe_end(int fd, int witness) {
  struct stat pipe_stat {};
  struct stat now {};
  if (::fstat(witness, &pipe_stat) != 0) return false;
  if (::fstat(fd, &now) != 0) return errno == EBADF;
  return now.st_dev != pipe_stat.st_dev || now.st_ino != pipe_stat.st_ino;
}

std::vector<std::string> all_lines(int fd) {
  native::LineReader reader(fd);
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.next();
    EXPECT_TRUE(line);
    if (!line || !*line) return lines;
    lines.push_back(std::move(**line));
  }
}

TEST(LineReader, SplitsAtLineFeedsDroppingACarriageReturnBeforeThem) {
  const std::string long_line(20'000, 'p');
  FilledPipe pipe("first\r\nsecond\n\n\rthird\r\r\n" + long_line + "\nlast without end");
  EXPECT_EQ(all_lines(pipe.read_end()),
            (std::vector<std::string>{"first", "second", "", "\rthird\r", long_line,
                                      "last without end"}));
  ::close(pipe.read_end());
}

TEST(ReadPipeToString, WholeTextOrEmptyWhenNotUtf8) {
  const std::string big(200'000, 'e');  // more than a pipe holds, so the writer must be drained
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"  disk full \n", "  disk full \n"},
      {big + "è", big + "è"},
      {"bad \xc3\x28 byte", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    FilledPipe pipe(c.bytes);
    const int witness = ::fcntl(pipe.read_end(), F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(witness, 0);
    EXPECT_EQ(native::read_pipe_to_string(base::OwnedFd(pipe.read_end())), c.text);
    EXPECT_TRUE(closed_pipe_end(pipe.read_end(), witness)) << "the reader left its end open";
    ::close(witness);
  }
}

TEST(ProgressLine, PerMilleNumberAndLabel) {
  const struct {
    const char* line;
    bool reports;
    double progress;
    const char* label;
  } cases[] = {
      {"PROGRESS 250 Compiling modules", true, 0.25, "Compiling modules"},
      {"PROGRESS 1000", true, 1.0, ""},
      {"PROGRESS 12.5 half a per cent", true, 0.0125, "half a per cent"},
      {"PROGRESS many files", true, 0.0, "files"},
      {"PROGRESS  leading space", true, 0.0, "leading space"},
      {"PROGRESS 500 ", true, 0.5, ""},
      {"PROGRESS ", true, 0.0, ""},
      {"PROGRESS", false, 0, ""},
      {"PROGRESS\t250 tab", false, 0, ""},
      {"progress 250 lower case", false, 0, ""},
      {" PROGRESS 250 indented", false, 0, ""},
      {"Linking librecompiled_image.so", false, 0, ""},
  };
  for (const auto& c : cases) {
    const auto parsed = native::parse_progress_line(c.line);
    ASSERT_EQ(parsed.has_value(), c.reports) << c.line;
    if (!parsed) continue;
    EXPECT_DOUBLE_EQ(parsed->progress, c.progress) << c.line;
    EXPECT_EQ(parsed->label, c.label) << c.line;
  }
}

}  // namespace
