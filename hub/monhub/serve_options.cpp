// The table of monhub serve's options (see serve_options.h).
#include "serve_options.h"

namespace monhub {
namespace {

// Keeps the options of monhub serve in one table, from which both the accepted names and the help
// text are made, so the two list the same options. Each row tells whether query takes the option
// too, and takes applies that mark for both functions. Values are neither read nor checked here:
// the defaults and ranges in the help are plain text, to be kept in step with the code that reads
// each option.
constexpr OptionUse kServe = OptionUse::Serve;
// The rows with this mark are the engine limits that limitsFrom reads for both commands.
constexpr OptionUse kBoth = OptionUse::ServeAndQuery;

// A new option is one row here and the line that reads its value.
const ServeOption kServeOptions[] = {
    {"config", "FILE",
     "read these options from FILE, \"name = value\" a line,\n"
     "and the store as \"store = DB\"; options given here\n"
     "override it (default " MONHUB_DEFAULT_CONFIG "\n"
     "when it exists)",
     kServe},
    {"listen", "HOST:PORT",
     "address to listen on (default 127.0.0.1:1920); port 0\n"
     "takes a free port.  Any address but loopback needs TLS.",
     kServe},
    {"tls-cert", "FILE", "PEM certificate (chain) for HTTPS", kServe},
    {"tls-key", "FILE", "PEM private key for HTTPS", kServe},
    {"max-connections", "N", "open connections served at once (default 64)", kServe},
    {"max-body", "BYTES", "largest request body (default 1048576)", kServe},
    {"idle-timeout", "S", "close a connection idle for S seconds (default 30)", kServe},
    {"request-timeout", "S",
     "close a connection whose request (headers and body)\n"
     "has not all arrived S seconds after it began\n"
     "(default 20)",
     kServe},
    {"max-connections-per-address", "N",
     "refuse connections from one address beyond N\n"
     "(default 0: no such limit)",
     kServe},
    {"session-ttl", "S",
     "a login lasts S seconds (default 28800; at least\n"
     "60, at most 2592000: 30 days)",
     kServe},
    {"max-rows", "N", "cut a rowset after N rows (default 5000000)", kBoth},
    {"query-timeout", "MS", "stop a statement after MS milliseconds (default 30000)", kBoth},
    {"max-statement", "BYTES", "refuse longer statements (default 16384)", kBoth},
    {"max-reply", "BYTES",
     "cut a rowset before its reply grows past BYTES\n"
     "(default 134217728)",
     kBoth},
    {"max-temp", "BYTES",
     "temporary files one statement may fill (sorts,\n"
     "DISTINCT, subqueries; default 1073741824)",
     kBoth},
    {"temp-storage", "BYTES",
     "temporary files all statements may fill together\n"
     "(default 4294967296)",
     kBoth},
    {"login-backoff-max", "S",
     "after 3 failed logins from one address, each further\n"
     "failure doubles its wait (1 s, 2 s, 4 s ...) up to S\n"
     "seconds (default 60); a waiting login is answered 429",
     kServe},
    {"login-user-backoff-max", "S",
     "the same for failures on one user name, from any\n"
     "address, up to S seconds (default 4)",
     kServe},
    {"max-concurrent-logins", "N",
     "passwords checked at once (default half the cores);\n"
     "a login that finds none free for 1 s is answered 503",
     kServe},
    {"reply-memory", "BYTES",
     "memory all replies may hold at once, built or waiting\n"
     "for their client; past it a query is answered 503\n"
     "(default: a quarter of the memory, at most 1 GiB,\n"
     "at least twice --max-reply)",
     kServe},
    {"metrics", "on|off",
     "serve GET /metrics for a metrics collector (default\n"
     "off); to loopback clients only, unless a token is set",
     kServe},
    {"metrics-token-file", "FILE",
     "with --metrics on: /metrics only for a client that\n"
     "sends \"Authorization: Bearer\" and the token in FILE\n"
     "(a file only its owner may read), from any address",
     kServe},
    {"log-format", "text|json",
     "one line per request on standard error, as text\n"
     "(default) or as one JSON object a line",
     kServe},
};

// Serve takes every row. For ServeAndQuery only the shared rows pass: max-rows does, listen does
// not.
bool takes(OptionUse command, const ServeOption &option) {
  return command == OptionUse::Serve || option.use == OptionUse::ServeAndQuery;
}

} // namespace

// Gives the names without dashes, the form in which CommandLine compares them and readServeConfig
// expects its keys. For Serve they include config, which readServeConfig itself leaves out of the
// keys a file may hold.
std::vector<std::string> serveOptionNames(OptionUse command) {
  std::vector<std::string> names;
  for (const ServeOption &option : kServeOptions)
    if (takes(command, option))
      names.emplace_back(option.name);
  return names;
}

std::string serveOptionsHelp(OptionUse command) {
  // Line breaks in the help texts are set by hand in the table, so a larger column makes the
  // printed lines longer and does not wrap them again.
  constexpr std::size_t kHelpColumn = 24;
  const std::string indent(kHelpColumn, ' ');
  std::string help;
  for (const ServeOption &option : kServeOptions) {
    if (!takes(command, option))
      continue;
    const std::string left = std::string("  --") + option.name + " " + option.value;
    help += left;
    // "  --listen HOST:PORT" has 20 characters and gets 4 blanks. "  --max-connections-per-address
    // N" has 33, so its help starts on the next line. A left part of exactly 24 also breaks, which
    // keeps at least one blank between the two parts.
    help += left.size() < kHelpColumn ? std::string(kHelpColumn - left.size(), ' ') : "\n" + indent;
    // Each newline inside a help text is followed by the indent, so the table's texts carry no
    // leading blanks of their own.
    for (const char *c = option.help; *c != '\0'; ++c) {
      help += *c;
      if (*c == '\n')
        help += indent;
    }
    // Ends the row, so a help text must not end in a newline itself, or a line of blanks would
    // follow it.
    help += '\n';
  }
  return help;
}

} // namespace monhub
