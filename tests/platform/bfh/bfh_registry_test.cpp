/*
 * Tests how the command registry accepts, finds, lists and forgets modules. A test builds
 * ModuleRecords, hands them to bfhcnmnt, which answers 0 for accepted and 1 for refused, and then
 * checks what findCommand and listing report. The registry is state shared by the whole process,
 * so the Registry fixture clears it around each test.
 */
#include "bfh.h"
#include "bfh_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The tests tell these routines apart by address and never call them. The different return values
// keep the bodies distinct, so a linker that folds identical functions cannot give two of them one
// address.
int alpha(int, char **, char **, const char *, int, int *, char *, char *) { return 1; }
int beta(int, char **, char **, const char *, int, int *, char *, char *) { return 2; }
int gamma(int, char **, char **, const char *, int, int *, char *, char *) { return 3; }

struct Command {
  const char *name;
  CNT1_CommandEntry routine;
};

// A module's contents as a module lays them out: a record pointing at its
// entry list, both living as long as the object.
class ModuleRecord {
public:
  // Both members start zeroed and the copies stop one byte short of each field, so names end in a
  // terminator; a longer name is cut.
  ModuleRecord(const char *moduleName, std::initializer_list<Command> commands)
      : m_entries(commands.size()), m_contents() {
    std::strncpy(m_contents.moduleName, moduleName, sizeof m_contents.moduleName - 1);
    std::size_t i = 0;
    for (const Command &command : commands) {
      std::strncpy(m_entries[i].commandName, command.name, sizeof m_entries[i].commandName - 1);
      m_entries[i].routine = command.routine;
      ++i;
    }
    // A module without commands gets a null list with a count of 0, a combination the registry has
    // to accept.
    m_contents.entries = m_entries.empty() ? nullptr : m_entries.data();
    m_contents.entryCount = m_entries.size();
  }
  // A copy's contents would still point at the entries of the original.
  ModuleRecord(const ModuleRecord &) = delete;
  ModuleRecord &operator=(const ModuleRecord &) = delete;

  const CNT1_Contents *get() const { return &m_contents; }
  CNT1_Contents &contents() { return m_contents; }
  // The contents point at these same entries, so a change made here shows in the record passed to
  // bfhcnmnt.
  CNT1_Entry &entry(std::size_t i) { return m_entries[i]; }

private:
  std::vector<CNT1_Entry> m_entries;
  CNT1_Contents m_contents;
};

class Registry : public ::testing::Test {
protected:
  void SetUp() override { bfh::clearRegistry(); }
  void TearDown() override { bfh::clearRegistry(); }

  // "module/command" for each listed entry, with "(hidden by M)" after the
  // hidden ones.
  static std::vector<std::string> listing() {
    std::vector<std::string> lines;
    for (const bfh::RegisteredCommand &c : bfh::registeredCommands()) {
      std::string line = std::string(c.moduleName) + "/" + c.commandName;
      // A null hiddenBy marks the entry that a lookup of its name finds.
      if (c.hiddenBy != nullptr)
        line += std::string(" (hidden by ") + c.hiddenBy + ")";
      lines.push_back(line);
    }
    return lines;
  }
};

using Lines = std::vector<std::string>;

TEST_F(Registry, FindsEachCommandOfARegisteredModule) {
  ModuleRecord module("tools", {{"listnodes", alpha}, {"viewnode", beta}});
  EXPECT_EQ(bfhcnmnt(module.get(), nullptr), 0);
  EXPECT_EQ(bfh::findCommand("listnodes"), &alpha);
  EXPECT_EQ(bfh::findCommand("viewnode"), &beta);
}

TEST_F(Registry, UnknownCommandsAreNotFound) {
  EXPECT_EQ(bfh::findCommand("listnodes"), nullptr);
  ModuleRecord module("tools", {{"listnodes", alpha}});
  ASSERT_EQ(bfhcnmnt(module.get(), nullptr), 0);
  // Lookup is by the exact name: a prefix, a longer name, other case, a leading blank and the
  // empty name all miss.
  for (const char *name : {"viewnode", "list", "listnodesx", "LISTNODES", " listnodes", ""})
    EXPECT_EQ(bfh::findCommand(name), nullptr) << '"' << name << '"';
  EXPECT_EQ(bfh::findCommand(nullptr), nullptr);
}

TEST_F(Registry, ARecordRegisteredTwiceIsKeptOnce) {
  ModuleRecord module("tools", {{"listnodes", alpha}, {"viewnode", beta}});
  EXPECT_EQ(bfhcnmnt(module.get(), nullptr), 0);
  // Repeating a registration is a success, not an error, though it adds nothing.
  EXPECT_EQ(bfhcnmnt(module.get(), nullptr), 0);
  EXPECT_EQ(listing(), (Lines{"tools/listnodes", "tools/viewnode"}));
}

// Neither the modules nor the commands of "alpha" are registered in alphabetical order, so a
// sorted listing would fail. The empty module adds no line, and registering "zeta" again does not
// move it to the end.
TEST_F(Registry, ListsCommandsInRegistrationOrder) {
  ModuleRecord second("zeta", {{"zcmd", gamma}});
  ModuleRecord first("alpha", {{"bcmd", beta}, {"acmd", alpha}});
  ModuleRecord empty("nothing", {});
  ASSERT_EQ(bfhcnmnt(second.get(), nullptr), 0);
  ASSERT_EQ(bfhcnmnt(empty.get(), nullptr), 0);
  ASSERT_EQ(bfhcnmnt(first.get(), nullptr), 0);
  ASSERT_EQ(bfhcnmnt(second.get(), nullptr), 0);
  EXPECT_EQ(listing(), (Lines{"zeta/zcmd", "alpha/bcmd", "alpha/acmd"}));

  const std::vector<bfh::RegisteredCommand> commands = bfh::registeredCommands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].routine, &gamma);
  EXPECT_EQ(commands[1].routine, &beta);
  EXPECT_EQ(commands[2].routine, &alpha);
}

// Hiding works command by command: "late" loses listnodes to "early" but still supplies other, and
// its hidden entry stays in the listing.
TEST_F(Registry, TheFirstRegisteredOfTwoSameNamedCommandsWins) {
  ModuleRecord early("early", {{"listnodes", alpha}});
  ModuleRecord late("late", {{"other", gamma}, {"listnodes", beta}});
  ASSERT_EQ(bfhcnmnt(early.get(), nullptr), 0);
  ASSERT_EQ(bfhcnmnt(late.get(), nullptr), 0);
  EXPECT_EQ(bfh::findCommand("listnodes"), &alpha);
  EXPECT_EQ(bfh::findCommand("other"), &gamma);
  EXPECT_EQ(listing(),
            (Lines{"early/listnodes", "late/other", "late/listnodes (hidden by early)"}));

  // The same rule holds inside one record: the earlier entry wins, and the module is named as
  // hiding its own command.
  ModuleRecord twice("twice", {{"dup", alpha}, {"dup", beta}});
  ASSERT_EQ(bfhcnmnt(twice.get(), nullptr), 0);
  EXPECT_EQ(bfh::findCommand("dup"), &alpha);
  EXPECT_EQ(listing().back(), "twice/dup (hidden by twice)");
}

TEST_F(Registry, ClearingForgetsEveryRecord) {
  ModuleRecord early("early", {{"listnodes", alpha}});
  ModuleRecord late("late", {{"listnodes", beta}});
  ASSERT_EQ(bfhcnmnt(early.get(), nullptr), 0);
  bfh::clearRegistry();
  EXPECT_EQ(bfh::findCommand("listnodes"), nullptr);
  EXPECT_TRUE(listing().empty());

  // With "early" forgotten, the same command name from "late" is found and no longer listed as
  // hidden.
  ASSERT_EQ(bfhcnmnt(late.get(), nullptr), 0);
  EXPECT_EQ(bfh::findCommand("listnodes"), &beta);
  EXPECT_EQ(listing(), (Lines{"late/listnodes"}));
}

// One way to break a good record; name becomes part of the test's name and spoil edits the record
// in place.
struct Malformation {
  const char *name;
  std::function<void(ModuleRecord &)> spoil;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the bytes
// of the struct.
void PrintTo(const Malformation &m, std::ostream *os) { *os << m.name; }

class MalformedRecord : public Registry, public ::testing::WithParamInterface<Malformation> {};

// Some cases spoil only the second entry, yet the sound first one, listnodes, must not be found
// either: a record is taken whole or not at all.
TEST_P(MalformedRecord, IsRefusedAndNothingOfItIsKept) {
  ModuleRecord module("tools", {{"listnodes", alpha}, {"viewnode", beta}});
  GetParam().spoil(module);
  EXPECT_EQ(bfhcnmnt(module.get(), nullptr), 1);
  EXPECT_EQ(bfh::findCommand("listnodes"), nullptr);
  EXPECT_TRUE(listing().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRecord,
    ::testing::Values(
        Malformation{"UnterminatedModuleName",
                     [](ModuleRecord &m) {
                       // Fills the field to its last byte, leaving no room for a terminator.
                       std::memset(m.contents().moduleName, 'm', CNT1_MODULE_NAME_SIZE);
                     }},
        Malformation{"UnterminatedCommandName",
                     [](ModuleRecord &m) {
                       std::memset(m.entry(1).commandName, 'c', CNT1_COMMAND_NAME_SIZE);
                     }},
        Malformation{"NullEntriesWithCount",
                     [](ModuleRecord &m) { m.contents().entries = nullptr; }},
        Malformation{"NullRoutine", [](ModuleRecord &m) { m.entry(1).routine = nullptr; }}),
    [](const ::testing::TestParamInfo<Malformation> &pinfo) {
      // GoogleTest needs these suffixes to be unique and free of blanks and punctuation.
      return std::string(pinfo.param.name);
    });

TEST_F(Registry, ANullRecordIsRefused) { EXPECT_EQ(bfhcnmnt(nullptr, nullptr), 1); }

// Covers the boundary next to the unterminated cases: a name of the field's size less one still
// leaves room for its terminator.
TEST_F(Registry, NamesFillingTheirFieldsUpToTheTerminatorAreAccepted) {
  const std::string longestModule(CNT1_MODULE_NAME_SIZE - 1, 'm');
  const std::string longestCommand(CNT1_COMMAND_NAME_SIZE - 1, 'c');
  ModuleRecord module(longestModule.c_str(), {{longestCommand.c_str(), alpha}});
  ASSERT_EQ(bfhcnmnt(module.get(), nullptr), 0);
  EXPECT_EQ(bfh::findCommand(longestCommand.c_str()), &alpha);
  // One character more than the stored name must miss, which a comparison limited to the field's
  // length could get wrong.
  EXPECT_EQ(bfh::findCommand((longestCommand + "c").c_str()), nullptr);
  EXPECT_EQ(listing(), (Lines{longestModule + "/" + longestCommand}));

  ModuleRecord noCommands("empty", {});
  // Makes sure the record really has the null list, so that the next check shows it is accepted
  // when the count is 0.
  EXPECT_EQ(noCommands.get()->entries, nullptr);
  EXPECT_EQ(bfhcnmnt(noCommands.get(), nullptr), 0);
}

// Eight threads register their own modules over and over while looking up and listing those of
// others; at the end each command must be there exactly once.
TEST_F(Registry, ConcurrentRegistrationsAndLookupsAllTakeEffect) {
  constexpr std::size_t threadCount = 8;
  std::vector<std::string> names;
  for (std::size_t t = 0; t < threadCount; ++t)
    names.push_back("command" + std::to_string(t));
  // Held by pointer because a ModuleRecord can be neither copied nor moved.
  std::vector<std::unique_ptr<ModuleRecord>> modules;
  for (std::size_t t = 0; t < threadCount; ++t)
    modules.push_back(
        std::make_unique<ModuleRecord>(("module" + std::to_string(t)).c_str(),
                                       std::initializer_list<Command>{{names[t].c_str(), alpha}}));

  std::vector<std::thread> threads;
  // Starts at -2, which is neither accepted nor refused, so a thread that never registered would
  // show. Each thread writes only its own element, so the vector needs no lock.
  std::vector<int> results(threadCount, -2);
  for (std::size_t t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 100; ++round) {
        // Only the last round's result remains. The lookup below asks for the next thread's
        // command, with thread 7 wrapping round to command0; it may not be registered yet, so the
        // answer is ignored.
        results[t] = bfhcnmnt(modules[t]->get(), nullptr);
        (void)bfh::findCommand(names[(t + 1) % threadCount].c_str());
        (void)bfh::registeredCommands();
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();

  EXPECT_EQ(results, std::vector<int>(threadCount, 0));
  // 800 registrations leave 8 commands, since repeats of a record are kept once.
  EXPECT_EQ(bfh::registeredCommands().size(), static_cast<std::size_t>(threadCount));
  for (const std::string &name : names)
    EXPECT_EQ(bfh::findCommand(name.c_str()), &alpha) << name;
}

} // namespace
