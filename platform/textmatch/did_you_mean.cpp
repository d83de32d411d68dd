// "Did you mean" (see did_you_mean.h).
#include "did_you_mean.h"

#include <algorithm>
#include <cctype>

namespace textmatch {
namespace {

// Suggests the known word closest to a mistyped one. didYouMean puts nearestWord's answer into a
// message suffix, and nearestWord ranks the candidates by editDistance, which ignores case through
// folded.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

} // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Optimal string alignment over three rows of the table.
  const std::size_t columns = b.size() + 1;
  // before is read only from the second row on, after the swaps have filled it.
  std::vector<std::size_t> before(columns), previous(columns), current(columns);
  for (std::size_t j = 0; j < columns; ++j)
    previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j < columns; ++j) {
      const bool same = folded(a[i - 1]) == folded(b[j - 1]);
      current[j] =
          std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      // Two swapped neighbours cost one edit, counted from two rows back: "ab" against "ba" gives
      // 1, not 2.
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
          folded(a[i - 2]) == folded(b[j - 1]))
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

std::string nearestWord(std::string_view word, const std::vector<std::string> &candidates) {
  // Dashes are not letters: "-x" is not one edit away from "-o".
  const auto letters = static_cast<std::size_t>(
      std::count_if(word.begin(), word.end(), [](char c) { return c != '-'; }));
  std::string best;
  // Starting at 3 allows at most two edits.
  std::size_t bestDistance = 3;
  for (const std::string &candidate : candidates) {
    if (candidate == word)
      continue;
    const std::size_t distance = editDistance(word, candidate);
    // The strict comparison keeps the first of equally near candidates. Edits must stay below half
    // the letters: "-xy" has two, so one edit is too many, while five letters allow two.
    if (distance < bestDistance && 2 * distance < letters) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

std::string didYouMean(std::string_view word, const std::vector<std::string> &candidates) {
  const std::string nearest = nearestWord(word, candidates);
  return nearest.empty() ? "" : " (did you mean " + nearest + "?)";
}

} // namespace textmatch
