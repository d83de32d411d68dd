/*
 * Whether two paths name one file, so that a command that writes one from
 * the other can refuse to write a file over itself.
 */
#ifndef MONHUB_SAME_FILE_H
#define MONHUB_SAME_FILE_H

#include <string>

#include <sys/stat.h>

namespace monhub {

// True when both paths exist and reach the same file (links followed).
inline bool isSameFile(const std::string &a, const std::string &b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace monhub

#endif
