/*
 * Makes one directory with files of several kinds, opens each path of a table in three access
 * modes, and compares the descriptor or errno with what the table expects. The same directory then
 * serves the reader of whole files. The socket stays open until the directory is removed.
 */
#include "console/ee/HostFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/ee/tests/Deadline.h"
#include "console/ee/tests/TestDirectory.h"

namespace {

// Only a regular file opens, for reading or writing; a directory, a FIFO that
// no one holds open, a socket or a device is refused at once with its reason.
TEST(HostFile, OnlyRegularFilesOpenAndNothingWaits) {
  const std::string dir = testdir::make("hostfile");
  std::ofstream(dir + "/file") << "bytes";
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/dir").c_str(), 0700), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path longer than sun_path would be cut here, and bind would make the socket under another
  // name than the table looks for.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/sock", dir.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    std::string path;
    int error;  // 0: opens
    const char* says;
  } cases[] = {
      {dir + "/file", 0, nullptr},
      {dir + "/dir", EISDIR, "is a directory"},
      {dir + "/fifo", ENXIO, "is not a regular file"},
      {dir + "/sock", ENXIO, "is not a regular file"},
      {"/dev/null", ENXIO, "is not a regular file"},
      {dir + "/missing", ENOENT, "No such file or directory"},
  };
  for (const auto& c : cases) {
    for (int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
      SCOPED_TRACE(c.path + ", flags " + std::to_string(flags));
      Deadline deadline;
      errno = 0;
      int fd = ee::openRegularFile(c.path.c_str(), flags);
      // Copied at once, since the deadline check and the expectations may change errno themselves.
      int error = errno;
      EXPECT_FALSE(deadline.passed());
      if (c.error == 0) {
        ASSERT_GE(fd, 0);
        // A blocking open of a FIFO waits for its other end; O_NONBLOCK avoids that, but must not
        // stay on the descriptor handed back.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        close(fd);
      } else {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(error, c.error);
        EXPECT_STREQ(ee::regularFileError(error), c.says);
      }
    }
  }
  // Text already in the string shows that a read appends and that a refused one changes nothing.
  std::string text = "kept: ";
  EXPECT_TRUE(ee::readRegularFile((dir + "/file").c_str(), text));
  EXPECT_EQ(text, "kept: bytes");
  EXPECT_FALSE(ee::readRegularFile((dir + "/dir").c_str(), text));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(text, "kept: bytes");
  close(sock);
  std::filesystem::remove_all(dir);
}

}  // namespace
