// Descriptions of the library's result codes.
#include "cry_status.h"

namespace cry {

// Maps each result code to a fixed English phrase through one switch, which crykeygen uses to
// explain a missing key path. The phrases are string literals, so a caller neither frees nor
// changes them, and a number outside the enumeration gets the default phrase rather than a null
// pointer.
const char *statusText(int code) {
  switch (code) {
  case CRY_OK:
    return "success";
  case CRY_E_ARGUMENT:
    return "invalid argument";
  case CRY_E_NO_KEY:
    return "no key file (set CRY_KEY_FILE or create the default key file with crykeygen)";
  case CRY_E_KEY_EXPOSED:
    return "key file is accessible to group or others (chmod 600 it)";
  case CRY_E_KEY_INVALID:
    return "key file is not a regular file holding 64 hexadecimal digits";
  case CRY_E_UNKNOWN_KEY:
    return "unknown key selection";
  case CRY_E_MALFORMED:
    return "text is not in the encrypted form";
  case CRY_E_TRUNCATED:
    return "encrypted text is truncated";
  case CRY_E_WRONG_KEY:
    return "text was encrypted with another key";
  case CRY_E_TAMPERED:
    return "encrypted text was altered";
  case CRY_E_NO_MEMORY:
    return "out of memory";
  case CRY_E_INTERNAL:
    return "cipher or random source failure";
  default:
    return "unknown result code";
  }
}

} // namespace cry
