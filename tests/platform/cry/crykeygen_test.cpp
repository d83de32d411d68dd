// crykeygen, run as a user would: the file it makes, what it refuses, and
// that the library takes the key it wrote.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "cry.h"
#include "cry_status.h"
#include "temporary_key_files.h"

using testing_support::TemporaryKeyFiles;

namespace {

// Runs crykeygen with the arguments (already quoted) and returns its exit status.
int runKeygen(const std::string &arguments) {
  // The command goes through the shell, which is why callers quote their paths. Both output
  // streams are discarded; the tests judge by status and files alone.
  const std::string command = std::string(CRYKEYGEN_PATH) + " " + arguments + " >/dev/null 2>&1";
  const int status = system(command.c_str());
  // system returns a wait status, not the exit code itself. A run ended by a signal gives -1,
  // which no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty, so callers check the exit status or the mode as
// well.
std::string contentsOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Keeps the permission bits with setuid, setgid and sticky, without the file type. A missing file
// gives 0, which equals none of the expected modes.
mode_t modeOf(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class CryKeygenTest : public ::testing::Test {
protected:
  // Whatever the user's umask, the key file ends up 0600.
  void SetUp() override { savedMask = umask(0); }
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  void TearDown() override { umask(savedMask); }

  TemporaryKeyFiles keys;
  mode_t savedMask = 0;
};

TEST_F(CryKeygenTest, CreatesAnOwnerOnlyKeyFileThatTheLibraryUses) {
  const std::string path = keys.dir() + "/new.key";
  ASSERT_EQ(runKeygen("'" + path + "'"), 0);
  EXPECT_EQ(modeOf(path), 0600u);
  // 64 lower-case digits and one newline, a form the library accepts.
  EXPECT_TRUE(std::regex_match(contentsOf(path), std::regex("[0-9a-f]{64}\n")));

  TemporaryKeyFiles::use(path);
  char *out = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(CRY_Encrypt("text", 4, &out, &length, nullptr, nullptr), CRY_OK);
  char *plain = nullptr;
  uint32_t plainLength = 0;
  // The round trip runs in this process with the file just written, which shows that the library
  // accepts both its permissions and its contents.
  EXPECT_EQ(CRY_Decrypt(out, static_cast<int32_t>(length), &plain, &plainLength), CRY_OK);
  EXPECT_EQ(std::string(plain, plainLength), "text");
  CRY_Free(out);
  CRY_Free(plain);
}

TEST_F(CryKeygenTest, EveryKeyIsNew) {
  ASSERT_EQ(runKeygen("'" + keys.dir() + "/a.key'"), 0);
  ASSERT_EQ(runKeygen("'" + keys.dir() + "/b.key'"), 0);
  EXPECT_NE(contentsOf(keys.dir() + "/a.key"), contentsOf(keys.dir() + "/b.key"));
}

TEST_F(CryKeygenTest, NeverReplacesAnExistingFile) {
  // The mode differs from the 0600 that crykeygen gives its files, so a file made anew would show
  // by its mode as well as by its contents.
  const std::string path = keys.write("existing.key", "keep me", 0644);
  EXPECT_EQ(runKeygen("'" + path + "'"), 2);
  EXPECT_EQ(contentsOf(path), "keep me");
  EXPECT_EQ(modeOf(path), 0644u);

  // Nor what a symbolic link points to.
  const std::string link = keys.dir() + "/link.key";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_EQ(runKeygen("'" + link + "'"), 2);
  EXPECT_EQ(contentsOf(path), "keep me");
}

TEST_F(CryKeygenTest, WithoutPathWritesWhereTheLibraryLooks) {
  // The variable takes precedence over the configuration directory, so it must be unset for the
  // default place to be used.
  unsetenv("CRY_KEY_FILE");
  setenv("XDG_CONFIG_HOME", (keys.dir() + "/config").c_str(), 1);
  ASSERT_EQ(runKeygen(""), 0);
  const std::string path = keys.dir() + "/config/moncli/cry.key";
  EXPECT_EQ(modeOf(path), 0600u);
  // The mask leaves out bits such as setgid, which a new directory can inherit from its parent.
  EXPECT_EQ(modeOf(keys.dir() + "/config/moncli") & 0777, 0700u);

  char *out = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(CRY_Encrypt("x", 1, &out, &length, nullptr, nullptr), CRY_OK);
  CRY_Free(out);

  // Run again, it keeps the key.
  const std::string key = contentsOf(path);
  // Status 2 stands for a file that already exists, at the default place just as for a path given
  // as argument.
  EXPECT_EQ(runKeygen(""), 2);
  EXPECT_EQ(contentsOf(path), key);

  // CRY_KEY_FILE names the place when set.
  TemporaryKeyFiles::use(keys.dir() + "/named.key");
  ASSERT_EQ(runKeygen(""), 0);
  EXPECT_EQ(modeOf(keys.dir() + "/named.key"), 0600u);
}

TEST_F(CryKeygenTest, ReportsUsageAndFailures) {
  // Unquoted on purpose, so that the shell passes two arguments.
  EXPECT_EQ(runKeygen("a b"), 1);
  EXPECT_EQ(runKeygen("-x"), 1);
  // The quotes make the shell pass one empty argument. Without them there would be none, and
  // crykeygen would write to the default place.
  EXPECT_EQ(runKeygen("''"), 1);
  EXPECT_EQ(runKeygen("--help"), 0);
  // Directories missing from a given path are not created, unlike those of the default place, and
  // the failure has a status apart from usage errors and existing files.
  EXPECT_EQ(runKeygen("'" + keys.dir() + "/no/such/dir/k.key'"), 3);
}

} // namespace
