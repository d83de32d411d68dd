/*
 * "Did you mean": the known word nearest to a mistyped one, by edit
 * distance (insertions, deletions, substitutions and swaps of two
 * neighbours each count one), so that "lisnodes" finds listnodes and
 * "--outptu" finds --output.
 */
#ifndef PLATFORM_TEXTMATCH_DID_YOU_MEAN_H
#define PLATFORM_TEXTMATCH_DID_YOU_MEAN_H

#include <string>
#include <string_view>
#include <vector>

namespace textmatch {

// The edit distance of a and b, letters compared without regard to case.
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidate nearest to word when it is near enough to be a typing
// slip (at most 2 edits, and fewer than half of the letters of word; a
// difference of case alone counts none), else "".
// Of two at the same distance the first wins.
std::string nearestWord(std::string_view word, const std::vector<std::string> &candidates);

// " (did you mean X?)" for the nearest candidate, else "".
std::string didYouMean(std::string_view word, const std::vector<std::string> &candidates);

} // namespace textmatch

#endif
