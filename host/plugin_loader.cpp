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
#include <link.h>
#include <sys/stat.h>

#include "bfh_registry.h"

namespace moncli {
namespace {

// Turns directories into registered commands by passing one candidate list through several passes:
// collect the library files, open them, let go of those without an entry point, then call the
// entry points. Each candidate carries its state between passes: a null handle means it failed to
// open or was let go, and a null registration means it is not called. Failures become problem
// texts and loading goes on with the next directory or library. Handles of libraries with an entry
// point are left open.
struct Candidate {
  std::string path;
  bool shared = false;
  void *handle = nullptr;
  void (*registration)() = nullptr;
};

bool isLibraryName(const std::string &name) {
  // More than 6 characters means something must stand between "lib" and ".so": "liba.so" passes,
  // "lib.so" does not. A versioned name such as "liba.so.1" fails on its ending.
  return name.size() > 6 && name.compare(0, 3, "lib") == 0 &&
         name.compare(name.size() - 3, 3, ".so") == 0;
}

// The lib*.so files of directory, in name order; false when it cannot be read.
bool listLibraries(const std::string &directory, std::vector<std::string> &paths,
                   std::string &problem) {
  DIR *dir = opendir(directory.c_str());
  if (dir == nullptr) {
    problem = errno == ENOENT
                  ? "plug-in directory " + directory + " does not exist"
                  : "cannot read plug-in directory " + directory + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent *entry = readdir(dir))
    if (isLibraryName(entry->d_name))
      names.emplace_back(entry->d_name);
  closedir(dir);
  // readdir gives no fixed order; sorting makes the order of loading and registration within a
  // directory repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    const std::string path = directory + "/" + name;
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts. A directory of that name or
    // a dangling link is passed over without a problem text.
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      paths.push_back(path);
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
  // Both calls yield link maps: the one of the opened library and the one of the object that
  // defines the symbol. They differ when cnt1entd was found in a dependency, whose entry point
  // must not be run in this library's name.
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
  // RTLD_NOLOAD loads nothing and succeeds only if the library is still in the process. Success
  // adds a reference of its own, hence the second dlclose.
  void *still = dlopen(candidate.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (still == nullptr)
    return false;
  dlclose(still);
  return true;
}

} // namespace

PluginLoad loadPlugins(const std::vector<PluginDirectory> &directories) {
  PluginLoad load;
  std::vector<Candidate> candidates;
  std::set<std::string> seen;
  for (const PluginDirectory &directory : directories) {
    std::vector<std::string> paths;
    std::string problem;
    if (!listLibraries(directory.path, paths, problem)) {
      load.directoryMissing = true;
      load.problems.push_back(problem);
      continue;
    }
    for (const std::string &path : paths) {
      char resolved[PATH_MAX];
      // A file reached by two paths is taken once, and the first directory's shared flag holds for
      // it.
      const std::string key = realpath(path.c_str(), resolved) ? resolved : path;
      if (seen.insert(key).second)
        candidates.push_back({path, directory.shared});
    }
  }

  // Open everything first: whether a library is a plug-in's dependency is
  // only known once every plug-in is in.
  for (Candidate &candidate : candidates) {
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, where they can be reported, rather than at a
    // later call. RTLD_LOCAL keeps one plug-in's symbols from serving libraries loaded later.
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
    // neededByOthers must stay first in the condition, because it also closes the handle, in
    // shared directories too.
    if (!neededByOthers(candidate) && !candidate.shared)
      load.problems.push_back("no entry point cnt1entd in plug-in library " + candidate.path);
  }

  for (Candidate &candidate : candidates) {
    if (candidate.registration == nullptr)
      continue;
    // The entry point returns nothing, so growth of the registry is the only sign of success. A
    // library that adds no command is reported but still listed among the plug-ins.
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
