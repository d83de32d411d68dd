// Catalogue files: what is read, what is refused, where inserts go.
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fd_capture.h"
#include "message_catalog.h"
#include "test_directory.h"

namespace {

using moncli::Catalogue;
using moncli::placeInserts;

// The expected values show what loading does to a text: white space at both ends is trimmed, &amp;
// is decoded, and %1 is kept as it is, since inserts are placed later by placeInserts.
TEST(Catalogue, ReadsTextsByKey) {
  Catalogue catalogue;
  std::string problem;
  ASSERT_TRUE(catalogue.load("<?xml version=\"1.0\"?><catalogue>"
                             "<text key=\"001U\">  Node\n</text>"
                             "<text key=\"005E\">System %1 &amp; more</text>"
                             "<!-- a comment --></catalogue>",
                             problem))
      << problem;
  ASSERT_NE(catalogue.find("001U"), nullptr);
  EXPECT_EQ(*catalogue.find("001U"), "Node");
  EXPECT_EQ(*catalogue.find("005E"), "System %1 & more");
  // An unknown key gives a null pointer, so a caller must test the result before it reads the
  // text.
  EXPECT_EQ(catalogue.find("002U"), nullptr);
}

TEST(Catalogue, RefusesBadFiles) {
  const char *const bad[] = {
      "<catalogue><text key=\"a\">x</text>", // cut short
      "<!DOCTYPE c [<!ENTITY e \"x\">]><catalogue><text key=\"a\">&e;</text></catalogue>", // DTD
      "<messages><text key=\"a\">x</text></messages>",                                     // root
      "<catalogue><text>x</text></catalogue>",                                             // no key
      "<catalogue><text key=\"a\">x</text><text key=\"a\">y</text></catalogue>",           // twice
  };
  for (const char *text : bad) {
    // A fresh catalogue and problem for each file, so that neither a key nor a message left by one
    // case can decide the next.
    Catalogue catalogue;
    std::string problem;
    EXPECT_FALSE(catalogue.load(text, problem)) << text;
    EXPECT_FALSE(problem.empty());
  }
}

TEST(Catalogue, PlacesInserts) {
  EXPECT_EQ(placeInserts("Managed system %1 not found", {"web01", "HP"}),
            "Managed system web01 not found");
  EXPECT_EQ(placeInserts("%2 before %1", {"a", "b"}), "b before a");
  EXPECT_EQ(placeInserts("100%% of %1", {"x"}), "100% of x");
  // A number beyond the inserts given is replaced by nothing, which leaves the two spaces that
  // stood around it.
  EXPECT_EQ(placeInserts("missing %3 here", {"a"}), "missing  here");
  // The doubled sign is used up as one plain "%", so the 1 after it is ordinary text and not an
  // insert number.
  EXPECT_EQ(placeInserts("%1 is %%1", {"%2"}), "%2 is %1"); // an insert is not read again
  EXPECT_EQ(placeInserts("trailing %", {}), "trailing %");
}

TEST(CatalogueStore, SearchesDirectoriesInOrderAndReportsMissingFiles) {
  // Both directories hold a.xml with different texts, which shows that the first one listed wins;
  // b.xml is only in the second, which shows that the search goes on.
  TestDirectory first, second;
  first.write("a.xml", "<catalogue><text key=\"k\">first</text></catalogue>");
  second.write("a.xml", "<catalogue><text key=\"k\">second</text></catalogue>");
  second.write("b.xml", "<catalogue><text key=\"k\">only second</text></catalogue>");
  second.write("bad.xml", "<catalogue>");
  moncli::CatalogueStore store;
  store.setDirectories({first.path(), second.path()});
  EXPECT_EQ(*store.get("a.xml")->find("k"), "first");
  EXPECT_EQ(*store.get("b.xml")->find("k"), "only second");

  // Captures standard error only around the lookups that must fail; finish() puts it back before
  // the checks below.
  FdCapture errors(2);
  EXPECT_EQ(store.get("missing.xml"), nullptr);
  EXPECT_EQ(store.get("missing.xml"), nullptr); // reported once
  EXPECT_EQ(store.get("bad.xml"), nullptr);
  // A name with a path in it is refused for its form, with a message of its own, and not looked up
  // relative to a directory.
  EXPECT_EQ(store.get("../a.xml"), nullptr);
  const std::string text = errors.finish();
  EXPECT_NE(text.find("resource file missing.xml not found in " + first.path()), std::string::npos)
      << text;
  // The first and the last occurrence are at the same place, so two requests made one report. The
  // check above must come first: without it, two searches that find nothing would also compare
  // equal.
  EXPECT_EQ(text.find("missing.xml"), text.rfind("missing.xml"));
  EXPECT_NE(text.find("bad.xml refused"), std::string::npos) << text;
  EXPECT_NE(text.find("must be a plain file name"), std::string::npos) << text;
}

} // namespace
