// A private directory for key files of the cryptographic library, and the
// settings that point the library at them.  The directory and the settings
// as they were before are restored when the object goes.
#ifndef TESTS_SUPPORT_TEMPORARY_KEY_FILES_H
#define TESTS_SUPPORT_TEMPORARY_KEY_FILES_H

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class TemporaryKeyFiles {
public:
  TemporaryKeyFiles() {
    for (const char *name : {"CRY_KEY_FILE", "XDG_CONFIG_HOME", "HOME"}) {
      const char *value = getenv(name);
      m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/crykeys.XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
  }
  TemporaryKeyFiles(const TemporaryKeyFiles &) = delete;
  TemporaryKeyFiles &operator=(const TemporaryKeyFiles &) = delete;
  ~TemporaryKeyFiles() {
    for (const auto &[name, value] : m_saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  const std::string &dir() const { return m_dir; }

  // Writes a file under the directory (parents made as needed) with exactly
  // these contents and mode, and returns its path.
  std::string write(const std::string &name, const std::string &contents, mode_t mode = 0600) {
    const std::filesystem::path path = std::filesystem::path(m_dir) / name;
    std::filesystem::create_directories(path.parent_path());
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << contents;
    }
    chmod(path.c_str(), mode);
    return path.string();
  }

  // A well-formed key file's contents: 64 random hex digits and a newline.
  static std::string randomKeyText() {
    static std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 64; ++i)
      text += digits[device() % 16];
    return text + "\n";
  }

  // Writes a fresh key file and names it in CRY_KEY_FILE.
  std::string useNewKey(const std::string &name = "cry.key") {
    const std::string path = write(name, randomKeyText());
    use(path);
    return path;
  }
  static void use(const std::string &path) { setenv("CRY_KEY_FILE", path.c_str(), 1); }

private:
  std::string m_dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace testing_support

#endif
