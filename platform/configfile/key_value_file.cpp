// A configuration file of "key = value" lines (see key_value_file.h).
#include "key_value_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace configfile {
namespace {

// Opens a small settings file, vets it and splits it into entries. Control runs from open through
// distrustOf and readWhole to readLine, and the first step that fails ends the run with a message
// in problem. The checks and the reading share one descriptor, so the file vetted is the file
// read. Nothing is parsed until the whole text is in memory and within kMaxFileBytes.
std::string trimmed(const std::string &text) {
  const char *const blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// "a.conf" gives ".", "/a.conf" gives "/" and "/etc/app/a.conf" gives "/etc/app".
std::string parentDirectory(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Why the file on fd (or its directory) is not to be trusted, or "".
std::string distrustOf(int fd, const std::string &path, Trust trust) {
  struct stat info;
  if (fstat(fd, &info) != 0)
    return "cannot read the configuration file " + path + ": " + std::strerror(errno);
  // The type comes before the owner and size checks, since st_size means little for a FIFO or
  // device.
  if (!S_ISREG(info.st_mode))
    return "the configuration file " + path + " is not a regular file";
  std::string reason = filetrust::distrust(info, trust.file);
  if (!reason.empty())
    return "refusing the configuration file " + path + " (" + filetrust::modeAndOwner(info) +
           "): " + reason;
  if (info.st_size > static_cast<off_t>(kMaxFileBytes))
    return "the configuration file " + path + " is larger than 64 KiB";
  const std::string directory = parentDirectory(path);
  struct stat directoryInfo;
  if (stat(directory.c_str(), &directoryInfo) == 0) {
    reason = filetrust::distrust(directoryInfo, trust.directory);
    if (!reason.empty())
      return "refusing the configuration file " + path + ": its directory " + directory + " (" +
             filetrust::modeAndOwner(directoryInfo) + "): " + reason;
  }
  return "";
}

// Appends to text until end of file. The size is checked again here because the file can grow
// after fstat; exactly 65536 bytes still pass, 65537 do not.
bool readWhole(int fd, const std::string &path, std::string &text, std::string &problem) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      problem = "cannot read the configuration file " + path + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0)
      return true;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileBytes) {
      problem = "the configuration file " + path + " is larger than 64 KiB";
      return false;
    }
  }
}

// One line; false with problem for a line that is no "key = value".
bool readLine(const std::string &line, const std::string &where, std::vector<Entry> &entries,
              std::string &problem) {
  const std::string content = trimmed(line);
  if (content.empty() || content[0] == '#')
    return true;
  // The first equals sign splits, so "a = b=c" gives the key "a" and the value "b=c". "key =" is
  // accepted with an empty value, "= x" is refused.
  const std::size_t equals = content.find('=');
  if (equals == std::string::npos || trimmed(content.substr(0, equals)).empty()) {
    problem = where + ": expected \"key = value\"";
    return false;
  }
  std::string value = trimmed(content.substr(equals + 1));
  // Blanks outside the quotes are already gone, so those inside survive. The size test keeps a
  // lone quote from counting as both ends. There are no escapes.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  // Repeated keys are all kept, in file order.
  entries.push_back({trimmed(content.substr(0, equals)), value, where});
  return true;
}

} // namespace

bool readKeyValueFile(const std::string &path, Trust trust, WhenMissing missing,
                      std::vector<Entry> &entries, std::string &problem) {
  // O_NONBLOCK: a FIFO put in the file's place must not hang the reader
  // before fstat refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is no directory, so the file cannot exist either.
    if ((errno == ENOENT || errno == ENOTDIR) && missing == WhenMissing::kNoEntries)
      return true;
    problem = "cannot read the configuration file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  problem = distrustOf(fd, path, trust);
  const bool read = problem.empty() && readWhole(fd, path, text, problem);
  close(fd);
  if (!read)
    return false;
  std::size_t from = 0;
  for (int number = 1; from < text.size(); ++number) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos)
      end = text.size();
    // Entries from earlier lines stay in the vector when a later line is refused.
    if (!readLine(text.substr(from, end - from), path + ":" + std::to_string(number), entries,
                  problem))
      return false;
    // Steps over the newline. For "a=1\nb=2" from goes 0, 4, 8 and the loop ends; a final newline
    // adds no extra line.
    from = end + 1;
  }
  return true;
}

} // namespace configfile
