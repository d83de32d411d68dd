/*
 * libcurl, loaded at the first HTTP exchange.
 *
 * Most runs of moncli ask the embedded hub and never speak HTTP.  Linked
 * in, libcurl and the thirty-odd libraries it stands on (TLS, Kerberos,
 * LDAP, IDN, ...) were loaded and relocated by every run: 8 ms of a start
 * that takes 3 without them.  The entry points keep libcurl's own types.
 */
#ifndef MONCLI_CURL_LIBRARY_H
#define MONCLI_CURL_LIBRARY_H

#include <string>

#include <curl/curl.h>

namespace moncli {

struct CurlLibrary {
  decltype(&curl_easy_init) easyInit;
  decltype(&curl_easy_cleanup) easyCleanup;
  decltype(&curl_easy_setopt) easySetopt;
  decltype(&curl_easy_perform) easyPerform;
  decltype(&curl_easy_getinfo) easyGetinfo;
  decltype(&curl_easy_strerror) easyStrerror;
  decltype(&curl_slist_append) slistAppend;
  decltype(&curl_slist_free_all) slistFreeAll;
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) urlCleanup;
  decltype(&curl_url_set) urlSet;
  decltype(&curl_url_get) urlGet;
  decltype(&curl_free) free;
};

// libcurl, loaded and initialised once per process; null, with problem
// saying why, when it cannot be loaded (and on every later call).
const CurlLibrary *curlLibrary(std::string &problem);

} // namespace moncli

#endif
