/*
 * Result codes of the cryptographic library.
 *
 * CRY_Encrypt and CRY_Decrypt return 0 or one of these.  Each cause has its
 * own code so that a caller (or a person reading a trace record) can tell a
 * set-up problem from damaged text; docs/crypto.md lists what to do about
 * each.
 */
#ifndef PLATFORM_CRY_CRY_STATUS_H
#define PLATFORM_CRY_CRY_STATUS_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CRY_OK = 0,
  CRY_E_ARGUMENT = 1,    /* a null pointer, a negative length, or a result not empty on entry */
  CRY_E_NO_KEY = 2,      /* no key file: none named, or it cannot be opened */
  CRY_E_KEY_EXPOSED = 3, /* the key file's group or others have access to it */
  CRY_E_KEY_INVALID = 4, /* the key file is not a regular file of 64 hex digits */
  CRY_E_UNKNOWN_KEY = 5, /* a key selection that names no key of the library */
  CRY_E_MALFORMED = 6,   /* the text is not in the encrypted form */
  CRY_E_TRUNCATED = 7,   /* the text ends before a complete encrypted form */
  CRY_E_WRONG_KEY = 8,   /* the text was encrypted with another key */
  CRY_E_TAMPERED = 9,    /* the text was altered after encryption */
  CRY_E_NO_MEMORY = 10,  /* no memory for the result or a working buffer */
  CRY_E_INTERNAL = 11    /* the cipher or the random source failed */
};

#ifdef __cplusplus
}

namespace cry {
// A short English description of a result code, for tools and tests.
const char *statusText(int code);
} // namespace cry
#endif

#endif
