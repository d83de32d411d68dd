/*
 * Whether a contents record handed to the registry can be used as it is:
 * names terminated within their fields, entries present and callable.
 */
#ifndef PLATFORM_BFH_BFH_CONTENTS_CHECK_H
#define PLATFORM_BFH_BFH_CONTENTS_CHECK_H

#include "bfh.h"

namespace bfh {

bool isWellFormed(const CNT1_Contents *contents);

} // namespace bfh

#endif
