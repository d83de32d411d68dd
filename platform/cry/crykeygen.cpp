/*
 * crykeygen: creates a key file for the cryptographic library.
 *
 *   crykeygen [PATH]
 *
 * Without PATH the key goes where the library looks for it ($CRY_KEY_FILE,
 * else $XDG_CONFIG_HOME/moncli/cry.key, else ~/.config/moncli/cry.key), and
 * missing directories on the way are created for the owner only.  The file
 * gets mode 0600.  An existing file is never replaced: texts encrypted with
 * the old key could no longer be decrypted.
 *
 * Exit status: 0 created, 1 usage, 2 the file exists, 3 it could not be
 * created.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "cry_keyfile.h"
#include "cry_status.h"

namespace {

enum { kCreated = 0, kUsage = 1, kExists = 2, kFailed = 3 };

void usage(FILE *to) {
  fprintf(to,
          "usage: crykeygen [PATH]\n"
          "Creates a new key file (mode 0600) at PATH, or where the library looks for it:\n"
          "$%s, else $XDG_CONFIG_HOME/moncli/cry.key, else ~/.config/moncli/cry.key.\n"
          "An existing file is never replaced.\n",
          cry::kKeyFileVariable);
}

// Creates the directories above path that do not exist yet.
int makeParents(const std::string &path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    struct stat status;
    if (stat(directory.c_str(), &status) == 0)
      continue;
    if (mkdir(directory.c_str(), S_IRWXU) != 0 && errno != EEXIST)
      return errno;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 2 || (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0))) {
    usage(argc > 2 ? stderr : stdout);
    return argc > 2 ? kUsage : kCreated;
  }
  // No options besides help; a path that begins with a dash is written ./-name.
  if (argc == 2 && (argv[1][0] == '\0' || argv[1][0] == '-')) {
    usage(stderr);
    return kUsage;
  }

  std::string path;
  if (argc == 2) {
    path = argv[1];
  } else {
    if (cry::keyFilePath(path) != CRY_OK) {
      fprintf(stderr, "crykeygen: %s\n", cry::statusText(CRY_E_NO_KEY));
      return kFailed;
    }
    const int error = makeParents(path);
    if (error != 0) {
      fprintf(stderr, "crykeygen: cannot create the directories of %s: %s\n", path.c_str(),
              strerror(error));
      return kFailed;
    }
  }

  const int error = cry::createKeyFile(path);
  if (error == EEXIST) {
    fprintf(stderr, "crykeygen: %s exists; not replaced\n", path.c_str());
    return kExists;
  }
  if (error != 0) {
    fprintf(stderr, "crykeygen: cannot create %s: %s\n", path.c_str(), strerror(error));
    return kFailed;
  }
  printf("created key file %s\n", path.c_str());
  return kCreated;
}
