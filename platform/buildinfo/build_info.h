/*
 * What a program says of its build: the project's version, the short hash
 * of the commit it was built from, and that commit's date (ISO 8601, UTC),
 * or SOURCE_DATE_EPOCH's when the build set it.  Commit and date are
 * "unknown" for a build outside a checkout.  The texts live as long as the
 * program.
 */
#ifndef BUILDINFO_BUILD_INFO_H
#define BUILDINFO_BUILD_INFO_H

namespace buildinfo {

const char *version(); // "1.0.0"
const char *commit();  // "e3d1f09" or "unknown"
const char *date();    // "2026-12-25T06:30:12Z" or "unknown"

} // namespace buildinfo

#endif
