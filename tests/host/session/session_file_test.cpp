// The session file: one session per hub, written atomically and privately,
// refused when others could have read or written it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "session_file.h"
#include "test_directory.h"

namespace {

// The session kept for hub, as a reader finds it.
moncli::SessionFile readSession(const std::string &hub, moncli::Session &session,
                                std::string &problem) {
  moncli::SessionList list;
  const moncli::SessionFile state = moncli::readSessions(list, problem);
  // Cleared first, so that a hub without a session leaves empty fields and not those of an earlier
  // read.
  session = moncli::Session{};
  if (const moncli::Session *found = list.find(hub))
    session = *found;
  return state;
}

// Adds session as a login does, making its hub current.
bool writeSession(const moncli::Session &session, std::string &problem) {
  // updateSessions reads the list, lets the callback change it and writes it back. The session is
  // put before its hub is named current, and problem says why an update failed.
  return moncli::updateSessions(
      [&session](moncli::SessionList &list, std::string &) {
        list.put(session);
        list.current = session.hubUrl;
        return true;
      },
      moncli::RefusedFile::Keep, problem);
}

bool removeSession(const std::string &hub, std::string &problem) {
  return moncli::updateSessions(
      [&hub](moncli::SessionList &list, std::string &) {
        // The callback returns true whether or not hub had a session, so removing it twice
        // succeeds both times.
        list.remove(hub);
        return true;
      },
      moncli::RefusedFile::Keep, problem);
}

// Gives each test its own configuration directory, so that the user's real session file is never
// touched. The cfg directory does not exist yet when a test starts: either the code under test
// creates it or the test does.
class SessionStore : public testing::Test {
protected:
  // setenv copies the text, so the temporary string may go away after the call.
  void SetUp() override { setenv("XDG_CONFIG_HOME", (home.path() + "/cfg").c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  TestDirectory home;
  moncli::Session session{moncli::hubIdentity("http://127.0.0.1:1920/"), "alice", "t0ken",
                          1999999999};
};

TEST_F(SessionStore, WritesPrivatelyAndReadsBack) {
  std::string problem;
  moncli::Session read;
  EXPECT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Missing);
  ASSERT_TRUE(writeSession(session, problem)) << problem;
  const std::string path = moncli::sessionFilePath();
  EXPECT_EQ(path, home.path() + "/cfg/moncli/session");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home.path() + "/cfg/moncli").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Ok) << problem;
  EXPECT_EQ(read.hubUrl, "http://127.0.0.1:1920");
  EXPECT_EQ(read.user, "alice");
  EXPECT_EQ(read.token, "t0ken");
  EXPECT_EQ(read.expires, 1999999999);

  // Replacing leaves no temporary file behind.
  session.token = "second";
  ASSERT_TRUE(writeSession(session, problem));
  ASSERT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Ok);
  EXPECT_EQ(read.token, "second");
  DIR *dir = opendir((home.path() + "/cfg/moncli").c_str());
  int entries = 0;
  // Names that begin with a dot, . and .. among them, are not counted, so the one entry left is
  // the session file.
  while (const dirent *entry = readdir(dir))
    entries += entry->d_name[0] != '.';
  closedir(dir);
  EXPECT_EQ(entries, 1);

  ASSERT_TRUE(removeSession(session.hubUrl, problem));
  // Once its last session is removed the file reads as Missing, the same state as before the first
  // login. Removing again is no error.
  EXPECT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Missing);
  EXPECT_TRUE(removeSession(session.hubUrl, problem));
}

TEST_F(SessionStore, RefusesFilesOthersCanRead) {
  std::string problem;
  ASSERT_TRUE(writeSession(session, problem));
  const std::string path = moncli::sessionFilePath();
  moncli::Session read;
  // Each mode gives group or others some access: 0640 lets the group read, 0604 lets others read,
  // 0660 lets the group read and write.
  for (mode_t mode : {0640u, 0604u, 0660u}) {
    chmod(path.c_str(), mode);
    EXPECT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Unsafe) << mode;
    EXPECT_NE(problem.find("refusing the session file"), std::string::npos);
    // A refused file must yield nothing, although it still holds a valid token.
    EXPECT_TRUE(read.token.empty());
  }
  // A symbolic link could point anywhere.
  const std::string real = home.write("elsewhere", "hub=x\ntoken=y\n");
  // The target is private, so the refusal below comes from the link and not from the mode of what
  // it points to.
  chmod(real.c_str(), 0600);
  // symlink fails when the name exists, so the real session file has to go first.
  unlink(path.c_str());
  ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
  EXPECT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Unsafe);
}

// Another user who can write the directory can put a file of their choosing
// in the session file's place, or take ours away between two runs.
TEST_F(SessionStore, RefusesADirectoryOthersCanWrite) {
  std::string problem;
  ASSERT_TRUE(writeSession(session, problem)) << problem;
  const std::string directory = home.path() + "/cfg/moncli";
  moncli::Session read;
  // 0770 opens the directory to the group, 0702 lets others write without reading, and 01777 adds
  // the sticky bit, which must not make a directory that all can write acceptable.
  for (mode_t mode : {0777u, 0770u, 0702u, 01777u}) {
    ASSERT_EQ(chmod(directory.c_str(), mode), 0);
    // Emptied before each call, so that a message left from the call before cannot satisfy the
    // checks.
    problem.clear();
    EXPECT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Unsafe)
        << std::oct << mode;
    EXPECT_NE(problem.find("refusing the configuration directory " + directory), std::string::npos)
        << problem;
    char modeText[16];
    // The message shows at least four octal digits: 0702 gives "mode 0702" and 01777 gives "mode
    // 1777".
    std::snprintf(modeText, sizeof modeText, "mode %04o", static_cast<unsigned>(mode));
    EXPECT_NE(problem.find(modeText), std::string::npos) << problem;
    EXPECT_TRUE(read.token.empty());
    problem.clear();
    // A write is refused like a read, so a new token never lands in such a directory.
    EXPECT_FALSE(writeSession(session, problem)) << std::oct << mode;
    EXPECT_NE(problem.find("refusing the configuration directory " + directory), std::string::npos)
        << problem;
  }
  ASSERT_EQ(chmod(directory.c_str(), 0755), 0); // others may read, not write
  // The session written at the start is still there: the refused writes did not damage it.
  EXPECT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Ok) << problem;
}

TEST_F(SessionStore, RefusesADirectoryAnotherUserOwns) {
  // Without root chown would fail, so the test is skipped and not failed.
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a directory to another user needs root";
  std::string problem;
  ASSERT_TRUE(writeSession(session, problem)) << problem;
  const std::string directory = home.path() + "/cfg/moncli";
  const passwd *nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(chown(directory.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  moncli::Session read;
  // Root can open the directory whoever owns it, so this refusal comes from the owner check and
  // not from a failed open.
  EXPECT_EQ(readSession(session.hubUrl, read, problem), moncli::SessionFile::Unsafe);
  EXPECT_NE(problem.find("refusing the configuration directory " + directory), std::string::npos)
      << problem;
  EXPECT_NE(problem.find("owner nobody"), std::string::npos) << problem;
  EXPECT_TRUE(read.token.empty());
}

TEST_F(SessionStore, KeepsOneSessionPerHubAndTheCurrentOne) {
  std::string problem;
  const moncli::Session other{moncli::hubIdentity("https://Hub.example"), "bob", "other", 0};
  ASSERT_TRUE(writeSession(session, problem)) << problem;
  ASSERT_TRUE(writeSession(other, problem)) << problem;
  moncli::SessionList list;
  ASSERT_EQ(moncli::readSessions(list, problem), moncli::SessionFile::Ok) << problem;
  ASSERT_EQ(list.sessions.size(), 2u);
  // The later write made its hub current; the earlier session stays in the list.
  EXPECT_EQ(list.current, "https://hub.example:443");
  // find normalises what it is given, so the trailing slash does not matter. Another port, as 1921
  // below, is another hub.
  ASSERT_NE(list.find("https://hub.example:443/"), nullptr);
  EXPECT_EQ(list.find("https://hub.example:443/")->token, "other");
  EXPECT_EQ(list.find("http://127.0.0.1:1920")->token, "t0ken");
  EXPECT_EQ(list.find("http://127.0.0.1:1921"), nullptr);

  // Removing the current hub leaves none current and the other session.
  ASSERT_TRUE(removeSession(other.hubUrl, problem)) << problem;
  ASSERT_EQ(moncli::readSessions(list, problem), moncli::SessionFile::Ok) << problem;
  EXPECT_EQ(list.current, "");
  ASSERT_EQ(list.sessions.size(), 1u);
  EXPECT_EQ(list.sessions[0].user, "alice");
}

// What the previous moncli wrote: one session, no current hub, a URL as the
// user gave it.
TEST_F(SessionStore, ReadsTheFileOfThePreviousVersion) {
  const std::string directory = home.path() + "/cfg/moncli";
  // mkdir makes one level at a time, and home.write makes none, so both directories must exist
  // before the file is written.
  ASSERT_EQ(mkdir((home.path() + "/cfg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  const std::string path = home.write("cfg/moncli/session", "hub=http://127.0.0.1:1920/\n"
                                                            "user=alice\ntoken=old\nexpires=5\n");
  // A new file gets its mode from the umask, often 0644, which the reader would refuse as Unsafe.
  chmod(path.c_str(), 0600);
  std::string problem;
  moncli::Session read;
  ASSERT_EQ(readSession("http://127.0.0.1:1920", read, problem), moncli::SessionFile::Ok)
      << problem;
  // The file holds the URL with a trailing slash and the lookup has none, so stored URLs must be
  // normalised on reading.
  EXPECT_EQ(read.token, "old");
  EXPECT_EQ(read.expires, 5);
  moncli::SessionList list;
  ASSERT_EQ(moncli::readSessions(list, problem), moncli::SessionFile::Ok);
  EXPECT_EQ(list.current, "");
}

// Two logins at once each read, change and write the whole file; without
// the lock one of them would write a list that lacks the other's session.
TEST_F(SessionStore, LoginsAtOnceKeepEverySession) {
  // Eight processes with 20 updates each make 160 updates that compete for one file. Processes and
  // not threads are used because logins are separate runs of the program.
  constexpr int kWriters = 8;
  std::vector<pid_t> children;
  for (int n = 0; n < kWriters; ++n) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string problem;
      bool ok = true;
      for (int round = 0; round < 20 && ok; ++round)
        ok = writeSession({"https://hub" + std::to_string(n) + ".example:443", "u",
                           "t" + std::to_string(round), 0},
                          problem);
      // The child must end here. Returning would run the fixture's teardown in the child and
      // delete the directory that the other writers still use.
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    // Each child is waited for before the file is read, so the list below is the final one.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string problem;
  moncli::SessionList list;
  ASSERT_EQ(moncli::readSessions(list, problem), moncli::SessionFile::Ok) << problem;
  EXPECT_EQ(list.sessions.size(), static_cast<std::size_t>(kWriters));
  // Rounds count from 0 to 19 and each replaces its hub's session, so the last token is t19 and
  // each hub has one entry.
  for (const moncli::Session &each : list.sessions)
    EXPECT_EQ(each.token, "t19") << each.hubUrl;
}

TEST_F(SessionStore, RefusesLineBreaksInFields) {
  std::string problem;
  // The file has one field a line, so a token with a line break would be read back as a token and
  // a second hub line.
  session.token = "a\nhub=http://evil";
  EXPECT_FALSE(writeSession(session, problem));
}

} // namespace
