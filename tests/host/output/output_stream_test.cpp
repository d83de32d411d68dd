// The buffered output stream: order and completeness across the buffer's
// edge, and failed writes.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "fd_capture.h"
#include "output_stream.h"

namespace {

TEST(OutputStream, KeepsOrderAcrossTheBufferEdge) {
  char path[] = "/tmp/moncli-stream-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  std::string expected;
  {
    moncli::OutputStream out(fd, 16);
    // Pieces shorter than, as long as and longer than the buffer, and
    // single characters, so that every path meets a partly full buffer.
    for (std::size_t length : {1u, 5u, 15u, 16u, 17u, 3u, 40u, 0u, 16u}) {
      const std::string piece(length, static_cast<char>('a' + length % 26));
      out.write(piece);
      out.put('|');
      expected += piece + "|";
    }
    EXPECT_TRUE(out.flush());
    EXPECT_TRUE(out.good());
  }
  EXPECT_EQ(readFromStart(fd), expected);
  close(fd);
}

TEST(OutputStream, ReportsAFailedWrite) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  moncli::OutputStream out(fd, 16);
  out.write("fits");
  EXPECT_TRUE(out.good()); // nothing written yet
  out.write(std::string(100, 'x'));
  EXPECT_FALSE(out.good());
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out.errorText().empty());
  close(fd);
}

// --watch on a terminal: the lines beyond the screen are dropped, the
// rest arrives whole whatever pieces it was written in.
TEST(OutputStream, DropsWhatComesAfterItsLineLimit) {
  char path[] = "/tmp/moncli-stream-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  {
    moncli::OutputStream out(fd, 16);
    out.write("before\n");
    out.limitLines(3);
    out.write("one\ntw");
    out.put('o');
    out.put('\n');
    EXPECT_FALSE(out.clipped());
    out.write("three\nfour\nfive\n");
    out.put('x');
    EXPECT_TRUE(out.clipped());
    out.limitLines(0);
    out.write("after\n");
    EXPECT_FALSE(out.clipped());
    EXPECT_TRUE(out.flush());
  }
  EXPECT_EQ(readFromStart(fd), "before\none\ntwo\nthree\nafter\n");
  close(fd);
}

} // namespace
