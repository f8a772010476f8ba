// A save survives the process dying while it is written: a writer process that
// the test kills in the middle of a write leaves the old file, whole; one killed
// after its close leaves the new one. The writer is this test program started
// anew (a forked copy would share the guest memory). A save that runs out of
// disk leaves the old file too, and says so.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/ee/LaunchOptions.h"
#include "console/iop/MemoryCard.h"
#include "lib/platform/IO.h"
#include "lib/platform/tests/KilledWriter.h"
#include "lib/platform/tests/PlatformFixture.h"

extern char** environ;

namespace {

const std::string kOld = "the old save, whole";
const std::string kNew(5000, 'n');
constexpr const char* kWriterVariable = "DRAV_SAVE_WRITER";

struct Device {
  const char* name;  // the game's name of the file
  const char* host;  // where it lies in the state directory
  // The name of the copy the file is written through.
  bool isCopy(const std::string& entry) const {
    std::string base = std::filesystem::path(host).filename().string();
    return entry.rfind(".~" + base + ".", 0) == 0 && entry.size() == base.size() + 13 &&
           entry.compare(entry.size() - 4, 4, ".tmp") == 0;
  }
};
const Device kDevices[] = {
    {"iop$ghost.dat", "state/iop/ghost.dat"},
    {"mem0$ghost.dat", "state/mc0/BASLUS-12345Temp/ghost.dat"},
    {"host0:ghost.dat", "data/ghost.dat"},
};

// The writer: DRAV_SAVE_WRITER="ROOT DEVICE-NAME half|all FD" (ROOT holding the
// data and state roots) writes kNew
// to the file (half of it, or all of it and closes it), writes a byte to FD and
// waits to be killed.
TEST(SaveCrashWriter, DISABLED_WritesAndWaits) {
  const char* job = std::getenv(kWriterVariable);
  if (!job) GTEST_SKIP() << "run by SaveCrashTest";
  char root[1024], name[64], how[8];
  int fd = -1;
  ASSERT_EQ(std::sscanf(job, "%1023s %63s %7s %d", root, name, how, &fd), 4);
  ee::setLaunchOption("data", std::string(root) + "/data");
  ee::setLaunchOption("state", std::string(root) + "/state");
  PlatformTest::startPlatform();
  bool finish = std::string(how) == "all";
  int32_t d = Psx2::open(name, Psx2::kWriteNew);
  int32_t n = static_cast<int32_t>(finish ? kNew.size() : kNew.size() / 2);
  bool ok = d >= 0 && Psx2::write(d, kNew.data(), n) == n && (!finish || Psx2::close(d) == 0);
  char done = ok ? 1 : 0;
  if (write(fd, &done, 1) != 1) std::_Exit(1);
  for (;;) pause();
}

// The files that lie beside a device's file.
std::vector<std::string> entriesBeside(const std::string& host) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(host).parent_path()))
    names.push_back(e.path().filename().string());
  return names;
}

// While it lives, files this process writes cannot grow past `bytes`: a write
// across the limit is short and the next one fails, as on a full disk.
class DiskLimit {
 public:
  explicit DiskLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~DiskLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  struct rlimit saved_ {};
};

class SaveCrashTest : public PlatformTest {
 protected:
  void save(const char* name, const std::string& text) {
    int32_t d = Psx2::open(name, Psx2::kWriteNew);
    ASSERT_GE(d, 0) << name;
    ASSERT_EQ(Psx2::write(d, text.data(), static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
    ASSERT_EQ(Psx2::close(d), 0);
  }
  // Starts the writer on the file, waits for its word and kills it.
  void killWriter(const char* name, bool finish) {
    const testsupport::KilledWriter writer = testsupport::runAndKillWriter(
        kWriterVariable, tree.path("") + " " + name + " " + (finish ? "all" : "half"), "SaveCrashWriter.*", 0);
    EXPECT_EQ(writer.word, 1) << name << ": the writer's write failed";
    EXPECT_TRUE(writer.killed) << name;
  }
};

TEST_F(SaveCrashTest, AKilledWriteLeavesTheOldFileAndAFinishedOneTheNew) {
  for (const Device& device : kDevices) {
    SCOPED_TRACE(device.name);
    save(device.name, kOld);
    killWriter(device.name, false);
    EXPECT_EQ(tree.read(device.host), kOld);
    killWriter(device.name, true);
    EXPECT_EQ(tree.read(device.host), kNew);
    // Read back through the device, whole.
    int32_t d = Psx2::open(device.name, Psx2::kRead);
    ASSERT_GE(d, 0);
    EXPECT_EQ(readAll(d), kNew);
    Psx2::close(d);
  }
}

TEST_F(SaveCrashTest, TheCardListsNoCopyThatAKilledWriteLeftBehind) {
  save("mem0$ghost.dat", kOld);
  killWriter("mem0$ghost.dat", false);
  sceMcTblGetDir table[8];
  int command = 0, result = -1;
  ASSERT_EQ(sceMcGetDir(0, 0, "/BASLUS-12345Temp/*", 0, 8, table), 0);
  ASSERT_EQ(sceMcSync(0, &command, &result), 1);
  ASSERT_EQ(result, 1);
  EXPECT_STREQ(table[0].entryName, "ghost.dat");
}

// A killed writer's copy is removed by the next open of its file for writing;
// a living writer's copy is not, so two writers of one file both save, the
// last one closed winning.
TEST_F(SaveCrashTest, TheNextSaveRemovesAKilledWritersCopyButNotALivingOne) {
  for (const Device& device : kDevices) {
    SCOPED_TRACE(device.name);
    save(device.name, kOld);
    killWriter(device.name, false);
    int copies = 0;
    for (const std::string& e : entriesBeside(tree.path(device.host))) copies += device.isCopy(e);
    EXPECT_EQ(copies, 1) << "the killed writer left no copy to remove";
    int32_t first = Psx2::open(device.name, Psx2::kWriteNew);
    int32_t second = Psx2::open(device.name, Psx2::kWriteNew);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    copies = 0;
    for (const std::string& e : entriesBeside(tree.path(device.host))) copies += device.isCopy(e);
    EXPECT_EQ(copies, 2) << "the two writers' own copies, and no other";
    EXPECT_EQ(Psx2::write(first, "first", 5), 5);
    EXPECT_EQ(Psx2::write(second, "second", 6), 6);
    EXPECT_EQ(Psx2::close(first), 0);
    EXPECT_EQ(tree.read(device.host).substr(0, 5), "first");
    EXPECT_EQ(Psx2::close(second), 0);
    EXPECT_EQ(tree.read(device.host).substr(0, 6), "second");
    EXPECT_EQ(entriesBeside(tree.path(device.host)), std::vector<std::string>{"ghost.dat"});
  }
}

// A save that runs out of room is not committed: the close fails, the old
// file is kept whole and no copy is left. Writes across the limit fall short,
// and a save whose first write already fails is refused the same way.
TEST_F(SaveCrashTest, ASaveThatRunsOutOfDiskKeepsTheOldFile) {
  for (const Device& device : kDevices) {
    for (rlim_t room : {rlim_t{1500}, rlim_t{0}}) {
      SCOPED_TRACE(std::string(device.name) + ", room for " + std::to_string(room) + " bytes");
      save(device.name, kOld);
      int32_t closed = -1, wrote = 0;
      {
        DiskLimit limit(room);
        // The card copies its file first, which may not fit either.
        int32_t d = Psx2::open(device.name, Psx2::kWriteNew);
        if (d >= 0) {
          wrote = Psx2::write(d, kNew.data(), static_cast<int32_t>(kNew.size()));
          closed = Psx2::close(d);
        }
      }
      EXPECT_LT(wrote, static_cast<int32_t>(kNew.size()));
      EXPECT_LT(closed, 0) << "a save that did not fit was reported as done";
      EXPECT_EQ(tree.read(device.host), kOld);
      EXPECT_EQ(entriesBeside(tree.path(device.host)), std::vector<std::string>{"ghost.dat"});
      EXPECT_EQ(Psx2::fileSize(device.name), static_cast<int32_t>(kOld.size()));
    }
  }
}

}  // namespace
