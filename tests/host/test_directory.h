// A temporary directory for one test, removed with everything in it.
#ifndef TESTS_HOST_TEST_DIRECTORY_H
#define TESTS_HOST_TEST_DIRECTORY_H

#include <cstdlib>
#include <fstream>
#include <string>

#include <ftw.h>
#include <unistd.h>

// Makes a new directory under /tmp when constructed and deletes the whole tree when destroyed, so
// a test's files last as long as the object.
class TestDirectory {
public:
  TestDirectory() {
    char pattern[] = "/tmp/moncli-test-XXXXXX";
    // mkdtemp fills in the Xs in place, so the pattern must be a writable array.
    m_path = mkdtemp(pattern);
  }
  ~TestDirectory() {
    // FTW_DEPTH visits contents before their directory, which remove needs empty; FTW_PHYS removes
    // links without following them.
    nftw(
        m_path.c_str(),
        [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  const std::string &path() const { return m_path; }
  std::string write(const std::string &name, const std::string &text) const {
    const std::string file = m_path + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

private:
  std::string m_path;
};

#endif
