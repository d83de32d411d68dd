// Loading libcurl at its first use (see curl_library.h).
#include "curl_library.h"

#include <mutex>

#include <dlfcn.h>

#ifndef MONCLI_CURL_SONAME
#define MONCLI_CURL_SONAME "libcurl.so.4"
#endif

namespace moncli {
namespace {

// The outcome of the one load. library is fit for use only when ok is true; after a failure it may
// be partly filled, and problem holds the reason.
struct Loaded {
  CurlLibrary library{};
  bool ok = false;
  std::string problem;
};

// Function is deduced from entry, so the cast gives the symbol the signature that curl's own
// header declares. A missing symbol leaves entry null and is named in problem.
template <typename Function>
bool resolve(void *handle, const char *name, Function &entry, std::string &problem) {
  entry = reinterpret_cast<Function>(dlsym(handle, name));
  if (entry == nullptr)
    problem = std::string("no ") + name + " in " MONCLI_CURL_SONAME;
  return entry != nullptr;
}

Loaded load() {
  Loaded loaded;
  // Kept for the life of the process: curl keeps global state.
  void *handle = dlopen(MONCLI_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *reason = dlerror();
    loaded.problem = std::string("cannot load " MONCLI_CURL_SONAME ", which HTTP needs: ") +
                     (reason != nullptr ? reason : "unknown reason");
    return loaded;
  }
  CurlLibrary &l = loaded.library;
  decltype(&curl_global_init) globalInit = nullptr;
  std::string &problem = loaded.problem;
  // The chain stops at the first symbol that is missing, so problem names that one and ok stays
  // false.
  if (!resolve(handle, "curl_global_init", globalInit, problem) ||
      !resolve(handle, "curl_easy_init", l.easyInit, problem) ||
      !resolve(handle, "curl_easy_cleanup", l.easyCleanup, problem) ||
      !resolve(handle, "curl_easy_setopt", l.easySetopt, problem) ||
      !resolve(handle, "curl_easy_perform", l.easyPerform, problem) ||
      !resolve(handle, "curl_easy_getinfo", l.easyGetinfo, problem) ||
      !resolve(handle, "curl_easy_strerror", l.easyStrerror, problem) ||
      !resolve(handle, "curl_slist_append", l.slistAppend, problem) ||
      !resolve(handle, "curl_slist_free_all", l.slistFreeAll, problem) ||
      !resolve(handle, "curl_url", l.url, problem) ||
      !resolve(handle, "curl_url_cleanup", l.urlCleanup, problem) ||
      !resolve(handle, "curl_url_set", l.urlSet, problem) ||
      !resolve(handle, "curl_url_get", l.urlGet, problem) ||
      !resolve(handle, "curl_free", l.free, problem))
    return loaded;
  // Called only after every symbol is found, so a failure here can already be put into words with
  // easyStrerror.
  const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    problem = std::string("cannot initialise libcurl: ") + l.easyStrerror(code);
    return loaded;
  }
  loaded.ok = true;
  return loaded;
}

} // namespace

const CurlLibrary *curlLibrary(std::string &problem) {
  static std::once_flag once;
  static Loaded loaded;
  // Threads that arrive during the first load wait for it to end. A failure that load() returns
  // counts as done, so it is kept and not tried again.
  std::call_once(once, [] { loaded = load(); });
  if (!loaded.ok) {
    problem = loaded.problem;
    return nullptr;
  }
  return &loaded.library;
}

} // namespace moncli
