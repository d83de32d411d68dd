/*
 * Property validation: whether every property text of one group names a
 * property that the group knows.
 *
 * A property text reads GROUP.NAME=value.  Texts are compared in upper case
 * after trimming, the group is upper-cased, the known names are used as the
 * caller gives them (so a known name in lower case never matches).  A known
 * name must be followed by "=" or a blank: PORTS does not pass for PORT, and
 * a bare GROUP.NAME, its trailing blanks trimmed away, does not pass either.
 * Environment settings (WPTQMC.ENV_...) pass for the WPTQMC group, but only
 * while there are known names to walk.
 */
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_properties.cpp", "1.0");

namespace {

const char kEnvironmentPrefix[] = "WPTQMC.ENV_";

bool beginsWith(const WPT::String &text, const WPT::String &start) {
  return text.find(start, 0) == 0;
}

// Whether text (upper-cased and trimmed, of the group) names one of the
// known names, or, while walking them, is an environment setting.
bool namesKnownProperty(const WPT::String &text, const WPT::String &prefix,
                        const WPT::String *knownNames, int knownCount) {
  const WPT::String environment(kEnvironmentPrefix);
  for (int k = 0; k < knownCount; ++k) {
    WPT::String withBlank(prefix);
    withBlank.append(knownNames[k]).append(WPT::String(" "));
    WPT::String withValue(prefix);
    withValue.append(knownNames[k]).append(WPT::String("="));
    if (beginsWith(text, withBlank) || beginsWith(text, withValue))
      return true;
    if (beginsWith(text, environment))
      return true;
  }
  return false;
}

} // namespace

/*
 * 0 when every one of the propertyCount texts that belongs to group names
 * one of its knownCount names (or there are no texts); 1 at the first that
 * does not, and the rest are not looked at.  No argument is changed.
 */
extern "C" int validateProperties(const WPT::String &group, const WPT::String *knownNames,
                                  int knownCount, const WPT::String *properties,
                                  int propertyCount) {
  WPT_TRACE_ENTRY("validateProperties");
  WPT::String prefix(group);
  prefix.toUpper().append(WPT::String("."));

  int result = 0;
  for (int p = 0; p < propertyCount && result == 0; ++p) {
    WPT::String text(properties[p]);
    text.toUpper().trim();
    // Texts of other groups are not this routine's to judge.
    if (!beginsWith(text, prefix))
      continue;
    if (!namesKnownProperty(text, prefix, knownNames, knownCount))
      result = 1;
  }
  WPT_TRACE_EXIT_VALUE(result);
  return result;
}
