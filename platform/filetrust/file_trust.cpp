// Whether a file or directory can be trusted (see file_trust.h).
#include "file_trust.h"

#include <cstdio>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace filetrust {

std::string distrust(const struct stat &info, Rule rule) {
  const uid_t self = geteuid();
  if (info.st_uid != self && !(rule.rootMayOwn && info.st_uid == 0))
    return "another user owns it";
  if (rule.othersMayRead) {
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return "group or others can write to it";
  } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return "group or others can read or write it";
  }
  return "";
}

std::string modeAndOwner(const struct stat &info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  // getpwuid_r, not getpwuid: the trace facility may ask from any thread.
  std::vector<char> buffer(16384);
  passwd entry;
  passwd *found = nullptr;
  const bool named = getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
                     found != nullptr;
  return std::string("mode ") + mode + ", owner " +
         (named ? std::string(found->pw_name) : std::to_string(info.st_uid));
}

} // namespace filetrust
