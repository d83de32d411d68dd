// Module registration and build information, byte by byte.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "wptbldinfo.h"
#include "wptclimodule.h"
#include "wptcliutil.h"

namespace {

// Checks the text and then every byte behind it up to size. For "listnodes" in a field of 40 that
// is 9 characters and 31 NUL bytes. The text must not be longer than the field.
bool nulPaddedTo(const char *field, size_t size, const char *text) {
  const size_t n = strlen(text);
  if (memcmp(field, text, n) != 0)
    return false;
  for (size_t i = n; i < size; ++i)
    if (field[i] != '\0')
      return false;
  return true;
}

// The host finds the command through this record, so names, count and routine address are compared
// exactly.
TEST(ModuleContents, NamesTheModuleAndItsOneCommand) {
  EXPECT_TRUE(nulPaddedTo(CNT1_moduleContents.moduleName, 256, "listnodes"));
  EXPECT_EQ(CNT1_moduleContents.entryCount, 1u);
  // The record points to the library's own entry list (a program that reads
  // CNT1_entryList directly may hold a copy of it, so compare the contents).
  const CNT1_Entry *entries = CNT1_moduleContents.entries;
  ASSERT_NE(entries, nullptr);
  // Compares the whole entry as raw bytes, padding included.
  EXPECT_EQ(memcmp(entries, CNT1_entryList, sizeof(CNT1_Entry)), 0);
  EXPECT_TRUE(nulPaddedTo(entries[0].commandName, 40, "listnodes"));
  EXPECT_EQ(entries[0].routine, &listnodes);
  EXPECT_EQ(CNT1_ContentsHeader, static_cast<const void *>(bfhcnt1h));
}

// The two counts leave out the null pointer that closes each array, so index 18 and index 7 must
// exist and be null.
TEST(BuildInformation, RecordHoldsEighteenAndSevenTerminatedStrings) {
  const QZBLD_Record *first = nullptr;
  const QZBLD_Record *second = nullptr;
  qzbld00(&first);
  qzbld00(&second);
  ASSERT_NE(first, nullptr);
  // Both calls must give the same record, not a copy for each caller.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->infoCount, 18);
  EXPECT_EQ(first->commentCount, 7);
  for (int i = 0; i < 18; ++i)
    EXPECT_NE(first->info[i], nullptr) << i;
  EXPECT_EQ(first->info[18], nullptr);
  for (int i = 0; i < 7; ++i)
    EXPECT_NE(first->comments[i], nullptr) << i;
  EXPECT_EQ(first->comments[7], nullptr);

  // The platform name differs between builds, so it is read from the record and used to check the
  // entries that repeat it.
  const std::string platform = first->info[4];
  EXPECT_EQ(std::string(first->info[2]), "../../../bld/" + platform + "/wpt/qzbld00");
  EXPECT_EQ(std::string(first->info[3]), "");
  EXPECT_EQ(std::string(first->info[5]), platform);
  EXPECT_EQ(std::string(first->info[6]), "");
  EXPECT_EQ(std::string(first->info[12]), first->info[13]);
  EXPECT_EQ(std::string(first->info[15]), "wpt");
  // "Nov  9 2009" and "12:02:34" forms.
  EXPECT_EQ(strlen(first->info[0]), 11u);
  EXPECT_EQ(strlen(first->info[1]), 8u);
  EXPECT_EQ(first->info[1][2], ':');
  // Only the first five comments must have the form of an assignment; the last two need only be
  // there.
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(strchr(first->comments[i], '='), nullptr) << first->comments[i];
}

} // namespace
