// The session file: written atomically and privately, refused when others
// could have read it.
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "session_store.h"
#include "test_directory.h"

namespace {

// Runs the calls that write, read and remove a single session, and checks both the data and the
// permissions on disk. The fixture points XDG_CONFIG_HOME at a new temporary directory, so the
// path, the file and its directory all come from the code under test. Each test writes a session
// first where it needs a file, then changes the file or the session and looks at the state
// returned and the problem text.
class SessionStore : public testing::Test {
protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", (home.path() + "/cfg").c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  TestDirectory home;
  moncli::Session session{"http://127.0.0.1:1920/", "alice", "t0ken", 1999999999};
};

TEST_F(SessionStore, WritesPrivatelyAndReadsBack) {
  std::string problem;
  moncli::Session read;
  EXPECT_EQ(moncli::readSession(read, problem), moncli::SessionFile::Missing);
  ASSERT_TRUE(moncli::writeSession(session, problem)) << problem;
  const std::string path = moncli::sessionFilePath();
  EXPECT_EQ(path, home.path() + "/cfg/moncli/session");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home.path() + "/cfg/moncli").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_EQ(moncli::readSession(read, problem), moncli::SessionFile::Ok) << problem;
  // The session was given with a trailing slash and comes back without it.
  EXPECT_EQ(read.hubUrl, "http://127.0.0.1:1920");
  EXPECT_EQ(read.user, "alice");
  EXPECT_EQ(read.token, "t0ken");
  EXPECT_EQ(read.expires, 1999999999);

  // Replacing leaves no temporary file behind.
  session.token = "second";
  ASSERT_TRUE(moncli::writeSession(session, problem));
  ASSERT_EQ(moncli::readSession(read, problem), moncli::SessionFile::Ok);
  EXPECT_EQ(read.token, "second");
  DIR *dir = opendir((home.path() + "/cfg/moncli").c_str());
  int entries = 0;
  // Skips . and .. along with other names that begin with a dot.
  while (const dirent *entry = readdir(dir))
    entries += entry->d_name[0] != '.';
  closedir(dir);
  EXPECT_EQ(entries, 1);

  ASSERT_TRUE(moncli::removeSession(problem));
  // Missing is a state of its own and not an error, and removing a session that is gone succeeds.
  EXPECT_EQ(moncli::readSession(read, problem), moncli::SessionFile::Missing);
  EXPECT_TRUE(moncli::removeSession(problem));
}

TEST_F(SessionStore, RefusesFilesOthersCanRead) {
  std::string problem;
  ASSERT_TRUE(moncli::writeSession(session, problem));
  const std::string path = moncli::sessionFilePath();
  moncli::Session read;
  // One file goes through the three modes in turn; chmod replaces the whole mode, so the passes do
  // not add up.
  for (mode_t mode : {0640, 0604, 0660}) {
    chmod(path.c_str(), mode);
    EXPECT_EQ(moncli::readSession(read, problem), moncli::SessionFile::Unsafe) << mode;
    EXPECT_NE(problem.find("refusing the session file"), std::string::npos);
    // The token stays empty on refusal, so a caller that overlooks the state has nothing to send.
    EXPECT_TRUE(read.token.empty());
  }
  // A symbolic link could point anywhere.
  const std::string real = home.write("elsewhere", "hub=x\ntoken=y\n");
  // Made private so that only the link itself can be the reason for the refusal.
  chmod(real.c_str(), 0600);
  unlink(path.c_str());
  ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
  EXPECT_EQ(moncli::readSession(read, problem), moncli::SessionFile::Unsafe);
}

TEST_F(SessionStore, RefusesLineBreaksInFields) {
  std::string problem;
  // Written as it is, this token would add a hub line of its own to the file.
  session.token = "a\nhub=http://evil";
  EXPECT_FALSE(moncli::writeSession(session, problem));
}

} // namespace
