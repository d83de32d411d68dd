// encryptString and decryptString, against the real cryptographic library
// and against scripted answers, with every library call recorded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "cry_recorder.h"
#include "plugin_fixture.h"
#include "temporary_key_files.h"

using testing::ElementsAre;
using testing::StartsWith;
using testing_support::CryRecorder;
using testing_support::RecordingTrace;
using testing_support::TemporaryKeyFiles;
using testing_support::TraceRecord;

namespace {

using Routine = int (*)(const WPT::String &, WPT::String &, char **);

// What differs between the two routines, so that one failure test body serves both. The trace
// label is built from name, as in "encrypt" + "String".
struct Direction {
  const char *name;
  Routine routine;
  const char *libraryCall;
  const char *errorRecord; // with the code 5
};

// GoogleTest finds this by argument lookup and prints the short name in place of the raw bytes of
// the struct.
void PrintTo(const Direction &d, std::ostream *os) { *os << d.name; }

const Direction kEncrypt{"encrypt", encryptString, "CRY_Encrypt",
                         "ERROR - CRY_Encrypt returned [5]"};
const Direction kDecrypt{"decrypt", decryptString, "CRY_Decrypt",
                         "ERROR - CRY_Decrypt returned [5]"};

// Gives each test an empty recorder and a fresh key, so that calls and freed hold nothing from an
// earlier test and the real library can answer when no script is set.
class CryptTest : public PluginTest {
protected:
  void SetUp() override {
    PluginTest::SetUp();
    CryRecorder::reset();
    keys.useNewKey();
  }
  void TearDown() override {
    // Releases scripted buffers the test left over and removes its script, before the base fixture
    // is taken down.
    CryRecorder::reset();
    PluginTest::TearDown();
  }

  CryRecorder &cry() { return CryRecorder::get(); }
  // Stops at the first NUL byte, as it builds the string from a C string pointer.
  static std::string text(const WPT::String &s) { return s.c_str().get(); }

  TemporaryKeyFiles keys;
};

// No script is set, so both calls pass through the recorder to the real library, and the log shows
// what the plug-in handed over.
TEST_F(CryptTest, RoundTripThroughTheLibrary) {
  const WPT::String plain("s3cr3t passw0rd");
  // Starts with old content to show that the result replaces it and is not added to it.
  WPT::String encrypted("old");
  ASSERT_EQ(encryptString(plain, encrypted, &request_), 0);
  EXPECT_THAT(text(encrypted), StartsWith("CRY1:"));
  WPT::String decrypted;
  ASSERT_EQ(decryptString(encrypted, decrypted, &request_), 0);
  EXPECT_EQ(text(decrypted), "s3cr3t passw0rd");
  EXPECT_EQ(text(plain), "s3cr3t passw0rd");
  // Success leaves the request buffer alone.
  EXPECT_EQ(request(), "stale text from an earlier step");

  ASSERT_EQ(cry().calls.size(), 2u);
  const auto &enc = cry().calls[0];
  EXPECT_EQ(enc.routine, "CRY_Encrypt");
  EXPECT_EQ(enc.input, "s3cr3t passw0rd");
  // Six characters, a blank and eight more make 15; the terminator is not counted.
  EXPECT_EQ(enc.length, 15);
  EXPECT_TRUE(enc.resultEmptyOnEntry);
  // Both selections name the default key.
  EXPECT_TRUE(!enc.keySelection || enc.keySelection->empty());
  // Null and the empty string are both accepted here, so the routine may pass either.
  EXPECT_TRUE(!enc.keyQualifier || enc.keyQualifier->empty());
  const auto &dec = cry().calls[1];
  EXPECT_EQ(dec.routine, "CRY_Decrypt");
  EXPECT_EQ(dec.input, text(encrypted));
  EXPECT_TRUE(dec.resultEmptyOnEntry);
  // Each buffer handed over is released once, after its success.
  EXPECT_THAT(cry().freed, ElementsAre(enc.handedOver, dec.handedOver));
}

// With one object as both input and output, the result must not be stored before the input has
// been used. The recorded input shows that the library still saw the old text.
TEST_F(CryptTest, SameStringAsInputAndOutput) {
  WPT::String s("both ways");
  ASSERT_EQ(encryptString(s, s, &request_), 0);
  EXPECT_THAT(text(s), StartsWith("CRY1:"));
  EXPECT_EQ(cry().calls[0].input, "both ways");
  ASSERT_EQ(decryptString(s, s, &request_), 0);
  EXPECT_EQ(text(s), "both ways");
}

TEST_F(CryptTest, EmptyInputGoesToTheLibraryWithLengthZero) {
  WPT::String encrypted;
  ASSERT_EQ(encryptString(WPT::String(""), encrypted, &request_), 0);
  EXPECT_EQ(cry().calls[0].length, 0);
  // Filled beforehand, so that an empty result proves the output was written.
  WPT::String decrypted("not yet");
  ASSERT_EQ(decryptString(encrypted, decrypted, &request_), 0);
  EXPECT_EQ(text(decrypted), "");
}

TEST_F(CryptTest, ResultIsTakenByItsCountAndEndsAtANulByte) {
  // Handed over without a terminator: only the counted bytes may be read.
  cry().succeedWith = std::string("exactly");
  WPT::String out;
  ASSERT_EQ(decryptString(WPT::String("x"), out, &request_), 0);
  EXPECT_EQ(text(out), "exactly");
  // The explicit count 5 is needed, since a string built from the bare literal would end after
  // "ab". All five bytes are handed over, and the result still ends at the NUL byte.
  cry().succeedWith = std::string("ab\0cd", 5);
  ASSERT_EQ(encryptString(WPT::String("x"), out, &request_), 0);
  EXPECT_EQ(text(out), "ab");
  EXPECT_EQ(cry().freed.size(), 2u);
}

class CryptFailureTest : public CryptTest, public testing::WithParamInterface<Direction> {};

// Runs once for each direction. The scripted 5 must appear in the trace record, while the caller
// gets 8 whatever the library's own code was.
TEST_P(CryptFailureTest, LibraryErrorGivesEightAndTheMessageReference) {
  cry().failWith = 5;
  WPT::String output("keep me");
  EXPECT_EQ(GetParam().routine(WPT::String("input"), output, &request_), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(text(output), "keep me");
  // The pointer the library left behind is not released.
  EXPECT_TRUE(cry().freed.empty());
  ASSERT_EQ(cry().calls.size(), 1u);
  EXPECT_EQ(cry().calls[0].routine, GetParam().libraryCall);
  EXPECT_EQ(RecordingTrace::texts(GetParam().name + std::string("String")),
            std::vector<std::string>{GetParam().errorRecord});
}

// Without the error class the failure record is missing, but the return code and the message
// reference must be the same as with it.
TEST_P(CryptFailureTest, ErrorRecordOnlyWithTheErrorClass) {
  RecordingTrace::setLevel(RAS1_FLOW | RAS1_DETAIL);
  cry().failWith = 5;
  WPT::String output("keep me");
  EXPECT_EQ(GetParam().routine(WPT::String("input"), output, &request_), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_TRUE(RecordingTrace::texts(GetParam().name + std::string("String")).empty());
}

// Covers a failing and a successful run, since both have to leave through an exit event that
// carries the returned status.
TEST_P(CryptFailureTest, FlowEventsCarryTheStatus) {
  WPT::String output;
  const std::string label = GetParam().name + std::string("String");
  cry().failWith = 5;
  GetParam().routine(WPT::String("input"), output, &request_);
  auto records = RecordingTrace::of(label);
  // The failing run may have its error record between entry and exit, so only a lower bound is
  // checked; the successful run below must have exactly the two flow events.
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front().kind, TraceRecord::Entry);
  EXPECT_EQ(records.back().kind, TraceRecord::ExitValue);
  EXPECT_EQ(records.back().value, 8);

  // Without this the second query would also return the records of the failing run.
  RecordingTrace::clear();
  // The recorder looks at failWith first, so succeedWith would have no effect while it is set.
  cry().failWith.reset();
  cry().succeedWith = std::string("fine");
  EXPECT_EQ(GetParam().routine(WPT::String("input"), output, &request_), 0);
  records = RecordingTrace::of(label);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.back().kind, TraceRecord::ExitValue);
  EXPECT_EQ(records.back().value, 0);
}

// The last argument makes the direction's name the suffix of the test name, in place of an index.
INSTANTIATE_TEST_SUITE_P(Directions, CryptFailureTest, testing::Values(kEncrypt, kDecrypt),
                         [](const auto &pinfo) { return std::string(pinfo.param.name); });

TEST_F(CryptTest, RealLibraryWithoutAKeyFails) {
  WPT::String encrypted;
  // Encrypts while the key is still there, so that the decryption below gets text in the proper
  // form and fails for want of the key alone.
  ASSERT_EQ(encryptString(WPT::String("text"), encrypted, &request_), 0);
  TemporaryKeyFiles::use(keys.dir() + "/missing.key");
  WPT::String output("keep me");
  EXPECT_EQ(encryptString(WPT::String("text"), output, &request_), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(text(output), "keep me");
  // Overwrites the message of the failed encryption; otherwise the next check would pass even if
  // decryptString wrote nothing.
  strcpy(buffer, "stale");
  EXPECT_EQ(decryptString(encrypted, output, &request_), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(text(output), "keep me");
  EXPECT_THAT(RecordingTrace::texts(),
              ElementsAre("ERROR - CRY_Encrypt returned [2]", "ERROR - CRY_Decrypt returned [2]"));
  // Only the one success released a buffer.
  EXPECT_EQ(cry().freed.size(), 1u);
}

// The key is in place here, so the refusal comes from the input itself, which lacks the form that
// encryption gives. The code differs from the one for a missing key, 6 against 2, but the message
// reference is the same.
TEST_F(CryptTest, RealLibraryRefusesTextNotInItsForm) {
  WPT::String output("keep me");
  EXPECT_EQ(decryptString(WPT::String("plain words"), output, &request_), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(text(output), "keep me");
  EXPECT_TRUE(RecordingTrace::hasText("ERROR - CRY_Decrypt returned [6]"));
  EXPECT_TRUE(cry().freed.empty());
}

} // namespace
