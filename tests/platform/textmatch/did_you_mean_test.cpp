// "Did you mean": near words are found, far ones and exact ones are not.
#include <gtest/gtest.h>

#include "did_you_mean.h"

namespace {

TEST(DidYouMean, EditDistanceCountsEachEditOnce) {
  EXPECT_EQ(textmatch::editDistance("output", "output"), 0u);
  EXPECT_EQ(textmatch::editDistance("outptu", "output"), 1u); // two neighbours swapped
  EXPECT_EQ(textmatch::editDistance("lisnodes", "listnodes"), 1u);
  EXPECT_EQ(textmatch::editDistance("LISTNODES", "listnodes"), 0u);
  EXPECT_EQ(textmatch::editDistance("", "abc"), 3u);
  EXPECT_EQ(textmatch::editDistance("kitten", "sitting"), 3u);
}

TEST(DidYouMean, SuggestsOnlyWhatIsNearEnough) {
  const std::vector<std::string> words = {"--hub",     "--output", "-o",    "--no-headers",
                                          "listnodes", "login",    "logout"};
  struct Case {
    const char *word;
    const char *nearest;
  };
  const Case cases[] = {
      {"--outptu", "--output"},
      {"--ouput", "--output"},
      {"lisnodes", "listnodes"},
      {"logot", "logout"},
      {"-O", "-o"},
      {"--no-header", "--no-headers"},
      {"--hbu", "--hub"},
      // Too far, or too short to tell.
      {"--frobnicate", ""},
      {"-x", ""},
      {"ls", ""},
      // What is known is no slip.
      {"listnodes", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(textmatch::nearestWord(c.word, words), c.nearest) << c.word;
  EXPECT_EQ(textmatch::didYouMean("lisnodes", words), " (did you mean listnodes?)");
  EXPECT_EQ(textmatch::didYouMean("zzz", words), "");
}

} // namespace
