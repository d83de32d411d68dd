/*
 * Files only their owner may read: the store and its credentials file hold
 * what other users of the machine must not see (password hashes, session
 * hashes, the node inventory).
 */
#ifndef MONHUB_OWNER_ONLY_FILE_H
#define MONHUB_OWNER_ONLY_FILE_H

#include <string>

namespace monhub {

enum class ClaimedFile {
  kCreated, // did not exist; made with mode 0600
  kEmpty,   // existed, empty
  kFilled,  // existed with content
};

// Makes sure path is a regular file of the user running monhub that no one
// else may read or write: creates it with mode 0600 when it is missing,
// refuses a symbolic link, anything but a regular file and a file that
// belongs to another user, and takes every right of the group and of
// others away from an existing file.  The checks and the change of mode are
// made on the opened file, so a file swapped in meanwhile is not the one
// changed.  Throws StoreError naming the file and what is wrong.
ClaimedFile claimOwnerOnlyFile(const std::string &path);

} // namespace monhub

#endif
