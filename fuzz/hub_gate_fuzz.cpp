/*
 * The statement gate of the PostgreSQL engine against the SQLite engine on
 * any statement text: whatever the SQLite engine refuses, the gate refuses
 * with the same fault for the same reason, and what the gate passes the SQLite engine does not
 * refuse.  The gate may refuse more (what PostgreSQL reads otherwise), never
 * less.
 */
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "hub_fixture.h"
#include "statement_gate.h"

namespace {

monhub::StatementGate &gate() {
  static monhub::StatementGate instance(fuzzing::HubFixture::instance().limits());
  return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::HubFixture::instance();
  gate();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  monhub::Reply sqlite;
  fuzzing::HubFixture::instance().runAndCheck("hub_gate", [&](monhub::Engine &engine) {
    sqlite = engine.execute(text);
    monhub::Reply copy(sqlite.httpStatus, sqlite.soap);
    copy.refusal = sqlite.refusal;
    return copy;
  });
  const monhub::GateVerdict verdict = gate().check(text);
  if (sqlite.httpStatus == 400 && (verdict.passed || verdict.fault.soap != sqlite.soap ||
                                   verdict.fault.refusal != sqlite.refusal)) {
    const auto reason = [](const monhub::Reply &reply) {
      return reply.refusal ? static_cast<int>(*reply.refusal) : -1;
    };
    std::fprintf(stderr,
                 "hub_gate: the SQLite engine refused what the gate %s:\n%s (reason %d)\n%s "
                 "(reason %d)\n",
                 verdict.passed ? "passed" : "refused otherwise", sqlite.soap.c_str(),
                 reason(sqlite), verdict.fault.soap.c_str(), reason(verdict.fault));
    std::abort();
  }
  return 0;
}
