// Reading message references, including inserts that hold "@".
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message_reference.h"

namespace {

// For an invalid case only text and valid are used; the test returns before it reads the rest. A
// valid case needs an id of at least four characters, since the severity is taken from id[3].
struct Case {
  const char *text;
  bool valid;
  const char *id;
  std::vector<std::string> inserts;
};

// A failure names the case (and gtest reads no padding bytes of it).
void PrintTo(const Case &c, std::ostream *out) { *out << c.text; }

class MessageReferenceCases : public testing::TestWithParam<Case> {};

TEST_P(MessageReferenceCases, Reads) {
  const Case &c = GetParam();
  const std::optional<moncli::MessageReference> reference = moncli::parseMessageReference(c.text);
  // Must be an ASSERT: going on after a mismatch could dereference an empty optional.
  ASSERT_EQ(reference.has_value(), c.valid) << c.text;
  if (!c.valid)
    return;
  EXPECT_EQ(reference->id, c.id);
  EXPECT_EQ(reference->severity, c.id[3]);
  EXPECT_EQ(reference->inserts, c.inserts);
}

// The number after S counts the inserts plus the closing HP, so 1 means no inserts and 3 means
// two. With 3 and x@y@z, the first insert ends at the first "@" and the last takes the remainder,
// giving x and y@z. A count of 2 followed by HP alone is malformed because its insert is missing,
// while 2 followed by an empty piece and HP holds one empty insert.
INSTANTIATE_TEST_SUITE_P(
    References, MessageReferenceCases,
    testing::Values(
        // The forms commands leave
        Case{"001E@S", true, "001E", {}}, Case{"099E@S", true, "099E", {}},
        Case{"002I@S@1@HP", true, "002I", {}},
        Case{"005E@S@2@Primary:web01:NT@HP", true, "005E", {"Primary:web01:NT"}},
        Case{"013E@S@2@hw@HP", true, "013E", {"hw"}},
        // Inserts holding "@": the count decides
        Case{"005E@S@2@a@b@c@HP", true, "005E", {"a@b@c"}},
        Case{"005E@S@2@@HP", true, "005E", {""}},
        Case{"123E@S@3@x@y@z@HP", true, "123E", {"x", "y@z"}},
        // Malformed
        Case{"", false, "", {}}, Case{"SELECT NODE FROM Q7SRV.INODESTS", false, "", {}},
        Case{"01E@S", false, "", {}}, Case{"001X@S", false, "", {}}, Case{"001E", false, "", {}},
        Case{"001E@T", false, "", {}}, Case{"001E@Sx", false, "", {}},
        Case{"001E@S@", false, "", {}}, Case{"001E@S@1", false, "", {}},
        Case{"001E@S@0@HP", false, "", {}}, Case{"001E@S@2@HP", false, "", {}},
        Case{"001E@S@1@x@HP", false, "", {}}, Case{"005E@S@2@x", false, "", {}},
        Case{"005E@S@x@y@HP", false, "", {}}, Case{"005E@S@4@a@HP", false, "", {}},
        Case{"005E@S@9999@a@HP", false, "", {}}));

} // namespace
