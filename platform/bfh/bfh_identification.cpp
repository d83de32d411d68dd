// Modules keep the address of this text; a look at the loaded image also
// tells which support library they were bound to.
#include "bfh.h"

extern "C" const char bfhcnt1h[] =
    "bfh general support library " BFH_VERSION ", command contents layout CNT1";
