// Showing message references and the displayMsg / displayCliXmlMsg services.
#include <string>

#include <gtest/gtest.h>

#include "cli_host.h"
#include "fd_capture.h"
#include "host_resources.h"
#include "message_display.h"
#include "output_options.h"

namespace {

struct Shown {
  std::string out;
  std::string err;
};

// Runs the action with both descriptors redirected. If it throws, the destructors still restore
// them; after a normal run finish() has done so and the destructors have no effect. A failed
// EXPECT inside the action prints to standard output, so its message lands in shown.out.
template <class Action> Shown capture(Action action) {
  FdCapture err(2);
  FdCapture out(1);
  action();
  Shown shown;
  shown.out = out.finish();
  shown.err = err.finish();
  return shown;
}

TEST(MessageDisplay, ReferencesGoByTheirSeverity) {
  HostResources resources;
  Shown shown = capture([] { moncli::showMessageReference("001E@S"); });
  EXPECT_EQ(shown.err, "001E: Not authorised.\n");
  EXPECT_EQ(shown.out, "");
  shown = capture([] { moncli::showMessageReference("002I@S@1@HP"); });
  EXPECT_EQ(shown.out, "002I: No nodes were found.\n");
  EXPECT_EQ(shown.err, "");
  // The count, 2, covers the insert and the closing HP. Three pieces follow it (web, 01, HP), so
  // the extra "@" belongs to the insert, which is web@01.
  shown = capture([] { moncli::showMessageReference("005E@S@2@web@01@HP"); });
  EXPECT_EQ(shown.err, "005E: Managed system web@01 not found.\n");
  shown = capture([] { moncli::showMessageReference(""); });
  EXPECT_EQ(shown.out + shown.err, "");
}

// In a format for programs standard output holds the data alone: the
// informational messages and prompts go to standard error.
TEST(MessageDisplay, MachineFormatsKeepMessagesOffStandardOutput) {
  HostResources resources;
  for (const moncli::OutputFormat format :
       {moncli::OutputFormat::Csv, moncli::OutputFormat::Json, moncli::OutputFormat::JsonLines,
        moncli::OutputFormat::Yaml}) {
    // The options are shared by the whole process, so this setting outlasts the capture and must
    // be undone at the end of the test.
    moncli::outputOptions().format = format;
    Shown shown = capture([] { moncli::showMessageReference("002I@S@1@HP"); });
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, "002I: No nodes were found.\n");
    shown = capture([] { EXPECT_EQ(displayMsg("037U", nullptr, "usage.xml", 1, 0, 0), 0); });
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, "Enter r or u:");
  }
  // The loop ends with Yaml set. Going back to the defaults keeps later tests independent, and the
  // check below shows that the same message then returns to standard output.
  moncli::outputOptions() = moncli::OutputOptions{};
  EXPECT_EQ(capture([] { moncli::showMessageReference("002I@S@1@HP"); }).out,
            "002I: No nodes were found.\n");
}

TEST(MessageDisplay, MalformedAndUnknownReferencesAreShownAsSuch) {
  HostResources resources;
  // The reference is quoted back with its escape byte spelled out as four characters, so that
  // printing the complaint cannot clear the screen. The result is false.
  Shown shown = capture([] { EXPECT_FALSE(moncli::showMessageReference("SELECT 1\x1b[2J")); });
  EXPECT_EQ(shown.err, "moncli: the command left a message reference that cannot be read: "
                       "\"SELECT 1\\x1b[2J\"\n");
  // Well formed, but the catalogue has no such key: the id is shown with its inserts, so the
  // details are not lost.
  shown = capture([] { moncli::showMessageReference("123E@S@2@ins@HP"); });
  EXPECT_EQ(shown.err, "123E: (no text for this message in moncli_msg.xml) inserts: ins\n");
}

TEST(MessageDisplay, DisplayMsgStyleAndFlag) {
  HostResources resources;
  char insert[] = "the node";
  // Nothing marks the end of this array; the call below passes its length, 1, as the fifth
  // argument, between style and flag.
  char *inserts[] = {insert};
  // style 1: the text alone; flag 0: no line end (a prompt).
  Shown shown = capture([] { EXPECT_EQ(displayMsg("037U", nullptr, "usage.xml", 1, 0, 0), 0); });
  EXPECT_EQ(shown.out, "Enter r or u:");
  // style 0: with the key; flag 1: a whole line; W goes to standard error.
  shown = capture([&] { EXPECT_EQ(displayMsg("777W", inserts, "usage.xml", 0, 1, 1), 0); });
  EXPECT_EQ(shown.err, "777W: Careful with the node.\n");
  // Unknown key: still shown, and said so by the result.
  shown = capture([] { EXPECT_EQ(displayMsg("999U", nullptr, "usage.xml", 1, 0, 1), 1); });
  EXPECT_EQ(shown.out, "999U: (no text for this message in usage.xml)\n");
  // A null key gives 2, apart from 0 for a text that was found and 1 for an unknown key.
  EXPECT_EQ(displayMsg(nullptr, nullptr, "usage.xml", 1, 0, 1), 2);
}

TEST(MessageDisplay, DisplayCliXmlMsg) {
  HostResources resources;
  char a[] = "x";
  // This service is given no count, so the array ends with a null pointer.
  char *inserts[] = {a, nullptr};
  Shown shown =
      capture([&] { EXPECT_EQ(displayCliXmlMsg("005E", inserts, "moncli_msg.xml", 2, 0), 0); });
  EXPECT_EQ(shown.err, "005E: Managed system x not found.\n");
  shown = capture([&] { EXPECT_EQ(displayCliXmlMsg("002I", nullptr, "moncli_msg.xml", 0, 1), 0); });
  EXPECT_EQ(shown.out, "No nodes were found.\n");
}

} // namespace
