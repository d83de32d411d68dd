/*
 * Command-line option lookup: the values that follow the first occurrence
 * of an option, under any of its names, up to the next entry that begins
 * with a dash.
 *
 * Only entries 2 to argc - 2 can be the option: entries 0 and 1 are the
 * program and the command, and an option in the last entry would have no
 * values.  The scan knows no other option, so an entry among another
 * option's values is compared too.  Neither routine traces.
 */
#include <stdlib.h>
#include <strings.h>

#include "wptcliutil.h"

namespace {

const int kFirstCandidate = 2;

// Number of values after the option at index: the entries that exist and
// do not begin with a dash.
int countValues(int argc, char **argv, int index) {
  int count = 0;
  while (index + 1 + count < argc && argv[index + 1 + count][0] != '-')
    ++count;
  return count;
}

} // namespace

/*
 * Stores in *values a malloc'd array of the count values (pointers into
 * argv, not copies) and the count in *valueCount when one of the nameCount
 * optionNames matches, ignoring case.  *valueCount is 0 otherwise, and
 * *values is then left as it was; so too when the array cannot be
 * allocated, which looks like an absent option.  The caller frees the array,
 * never the entries.
 */
extern "C" void getCmdLineArgs(int argc, char **argv, char **optionNames, int nameCount,
                               char ***values, int *valueCount) {
  *valueCount = 0;
  for (int i = kFirstCandidate; i + 1 < argc; ++i) {
    for (int n = 0; n < nameCount; ++n) {
      if (strcasecmp(argv[i], optionNames[n]) != 0)
        continue;
      const int count = countValues(argc, argv, i);
      char **found = static_cast<char **>(malloc(static_cast<size_t>(count) * sizeof(char *)));
      if (found == nullptr && count > 0)
        return;
      for (int v = 0; v < count; ++v)
        found[v] = argv[i + 1 + v];
      *valueCount = count;
      *values = found;
      return;
    }
  }
}

/*
 * Appends a new string for each value of the option named by any of
 * optionNames to values, after what it already holds, upper-cased when
 * upperCase is set.  An exception from the string or the array passes on;
 * the values appended before it stay.
 */
extern "C" void getCmdLineArgsArray(int argc, char **argv,
                                    const WPT::Array<WPT::String> &optionNames,
                                    WPT::Array<WPT::String> &values, bool upperCase) {
  const unsigned nameCount = optionNames.getSize();
  for (int i = kFirstCandidate; i + 1 < argc; ++i) {
    for (unsigned n = 0; n < nameCount; ++n) {
      bool equal;
      {
        // One holder per comparison, gone before the outcome is acted on.
        const WPT::CharStar name = optionNames[n].c_str();
        equal = strcasecmp(argv[i], name) == 0;
      }
      if (!equal)
        continue;
      const int count = countValues(argc, argv, i);
      for (int v = 0; v < count; ++v) {
        WPT::String value(argv[i + 1 + v]);
        if (upperCase)
          value.toUpper();
        values.append(value);
      }
      return;
    }
  }
}
