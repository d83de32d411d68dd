// Loading the command plug-ins (see plugin_loader.h).
#include "plugin_loader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bfh_registry.h"
#include "file_trust.h"

namespace moncli {
namespace {

struct Candidate {
  std::string path;
  bool shared = false;
  void *handle = nullptr;
  void (*registration)() = nullptr;
};

bool isLibraryName(const std::string &name) {
  return name.size() > 6 && name.compare(0, 3, "lib") == 0 &&
         name.compare(name.size() - 3, 3, ".so") == 0;
}

std::string directoryOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Why the library at path, reached through a directory already checked,
// must not be loaded; "" when it may be.  The library is opened and the
// descriptor examined, so a symbolic link is judged by the file it leads
// to; that file's directory is checked too, since whoever can write it can
// replace the file.
std::string libraryRefusal(const std::string &path, const std::string &directory) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return ""; // dlopen names the failure
  struct stat info;
  const bool examined = fstat(fd, &info) == 0;
  close(fd);
  if (!examined)
    return "";
  std::string reason = filetrust::distrust(info, filetrust::kInstalledCode);
  if (!reason.empty())
    return "refusing plug-in library " + path + " (" + filetrust::modeAndOwner(info) +
           "): " + reason;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr)
    return "";
  const std::string home = directoryOf(resolved);
  char resolvedDirectory[PATH_MAX];
  if (realpath(directory.c_str(), resolvedDirectory) != nullptr && home == resolvedDirectory)
    return "";
  struct stat homeInfo;
  if (stat(home.c_str(), &homeInfo) != 0)
    return "";
  reason = filetrust::distrust(homeInfo, filetrust::kInstalledCode);
  if (!reason.empty())
    return "refusing plug-in library " + path + ": it leads to " + resolved + ", whose directory " +
           home + " (" + filetrust::modeAndOwner(homeInfo) + ") is not safe: " + reason;
  return "";
}

// The lib*.so files of directory, in name order; false when it cannot be
// read or must not be trusted.
//
// Loading a library runs its constructors, before any command and even for
// --help, so a directory or a library that another user could have written
// is refused before anything in it is opened: it must belong to the user
// running moncli or to root, and neither group nor others may write it.
// The directory is checked through the descriptor it is read from; once
// it passes, only its owner can change its entries.  Libraries are still
// loaded by path: dlopen of /proc/self/fd/N would give them that name, and
// the $ORIGIN of their run paths (an installed plug-in finds the support
// libraries through it) would no longer lead anywhere.  So a directory
// above the plug-in directory that others can write remains a way around
// the checks; the installed and build-tree directories have none.
bool listLibraries(const std::string &directory, std::vector<std::string> &paths,
                   std::vector<std::string> &problems) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    problems.push_back(errno == ENOENT ? "plug-in directory " + directory + " does not exist"
                                       : "cannot read plug-in directory " + directory + ": " +
                                             std::strerror(errno));
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    problems.push_back("cannot read plug-in directory " + directory + ": " + std::strerror(errno));
    close(fd);
    return false;
  }
  const std::string reason = filetrust::distrust(info, filetrust::kInstalledCode);
  if (!reason.empty()) {
    problems.push_back("refusing plug-in directory " + directory + " (" +
                       filetrust::modeAndOwner(info) + "): " + reason);
    close(fd);
    return false;
  }
  DIR *dir = fdopendir(fd);
  if (dir == nullptr) {
    problems.push_back("cannot read plug-in directory " + directory + ": " + std::strerror(errno));
    close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent *entry = readdir(dir))
    if (isLibraryName(entry->d_name))
      names.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    const std::string path = directory + "/" + name;
    struct stat file;
    if (stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
      continue;
    const std::string refusal = libraryRefusal(path, directory);
    if (refusal.empty())
      paths.push_back(path);
    else
      problems.push_back(refusal);
  }
  return true;
}

// The library's own cnt1entd: dlsym also searches the library's
// dependencies, so the symbol must be defined in the same object.
void (*ownRegistration(void *handle))() {
  void *symbol = dlsym(handle, "cnt1entd");
  if (symbol == nullptr)
    return nullptr;
  link_map *library = nullptr;
  link_map *definer = nullptr;
  Dl_info info;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &library) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void **>(&definer), RTLD_DL_LINKMAP) == 0 ||
      library != definer)
    return nullptr;
  return reinterpret_cast<void (*)()>(symbol);
}

// True when the library stays in the process once our handle is let go.
bool neededByOthers(Candidate &candidate) {
  dlclose(candidate.handle);
  candidate.handle = nullptr;
  void *still = dlopen(candidate.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (still == nullptr)
    return false;
  dlclose(still);
  return true;
}

// Every library of the directories, each reached twice listed once.
std::vector<Candidate> candidatesOf(const std::vector<PluginDirectory> &directories,
                                    PluginLoad &load) {
  std::vector<Candidate> candidates;
  std::set<std::string> seen;
  for (const PluginDirectory &directory : directories) {
    std::vector<std::string> paths;
    if (!listLibraries(directory.path, paths, load.problems)) {
      load.directoryMissing = true;
      continue;
    }
    for (const std::string &path : paths) {
      char resolved[PATH_MAX];
      const std::string key = realpath(path.c_str(), resolved) ? resolved : path;
      if (seen.insert(key).second)
        candidates.push_back({path, directory.shared});
    }
  }
  return candidates;
}

// Opens everything first: whether a library is a plug-in's dependency is
// only known once every plug-in is in.
void openCandidates(std::vector<Candidate> &candidates, PluginLoad &load) {
  for (Candidate &candidate : candidates) {
    dlerror();
    candidate.handle = dlopen(candidate.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (candidate.handle == nullptr) {
      const char *reason = dlerror();
      load.problems.push_back("cannot load plug-in library " + candidate.path + ": " +
                              (reason ? reason : "unknown reason"));
      continue;
    }
    candidate.registration = ownRegistration(candidate.handle);
  }
  for (Candidate &candidate : candidates) {
    if (candidate.handle == nullptr || candidate.registration != nullptr)
      continue;
    if (!neededByOthers(candidate) && !candidate.shared)
      load.problems.push_back("no entry point cnt1entd in plug-in library " + candidate.path);
  }
}

} // namespace

PluginLoad loadPlugins(const std::vector<PluginDirectory> &directories) {
  PluginLoad load;
  std::vector<Candidate> candidates = candidatesOf(directories, load);
  openCandidates(candidates, load);
  for (Candidate &candidate : candidates) {
    if (candidate.registration == nullptr)
      continue;
    const std::size_t before = bfh::registeredCommands().size();
    candidate.registration();
    if (bfh::registeredCommands().size() == before)
      load.problems.push_back("plug-in library " + candidate.path +
                              " registered no command (its module contents were refused)");
    load.plugins.push_back(candidate.path);
  }
  return load;
}

} // namespace moncli
