/*
 * monhub user add|passwd|delete|list
 */
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "credential_store.h"
#include "exit_codes.h"
#include "password_reader.h"
#include "pg_credentials.h"
#include "pg_store_layout.h"
#include "store_argument.h"
#include "user_store.h"

namespace monhub {

// Adds, changes, removes and lists the users kept beside a hub store. runUser picks the action
// from the first word, checks the positionals and hands a lambda to withUsers, which opens the
// credentials for the kind of store and builds a UserStore on them. runAction then calls the
// lambda and turns a UserError into an exit status.
const char kUserHelp[] =
    "usage: monhub user add DB NAME\n"
    "       monhub user passwd DB NAME\n"
    "       monhub user delete DB NAME\n"
    "       monhub user list DB\n\n"
    "Manages who may log in to a remote hub (monhub serve).  add and passwd read\n"
    "the password from the terminal without echo (twice), or as one line of\n"
    "standard input when that is not a terminal:\n"
    "  printf '%s\\n' \"$PASSWORD\" | monhub user add hub.db alice\n"
    "Passwords are stored as salted PBKDF2-SHA-256 hashes in DB.credentials,\n"
    "beside the store and readable by its owner only (on a PostgreSQL store,\n"
    "DB a connection string: in its schema monhub_credentials).  passwd and delete\n"
    "end the user's sessions.  NAME: 1 to 64 letters, digits, '.', '_', '-' or\n"
    "'@', beginning with a letter or digit.\n";

namespace {

// Runs inside an action, so the UserError thrown for a failed read is caught by runAction and ends
// with kExitRejected, like a refused name.
std::string askPassword(const std::string &name) {
  terminal::PasswordRequest request;
  request.prompt = "Password for " + name + ": ";
  request.confirm = true;
  std::string password;
  std::string error;
  if (!terminal::readPassword(request, password, error))
    throw UserError(error);
  return password;
}

// Catches UserError alone. Other exceptions go on to dispatch in main.cpp, which chooses their
// status.
int runAction(UserStore &users, int (*action)(UserStore &, const std::string &),
              const std::string &name) {
  try {
    return action(users, name);
  } catch (const UserError &e) {
    std::fprintf(stderr, "monhub user: %s\n", e.what());
    return kExitRejected;
  }
}

// action is a plain function pointer, so the lambdas passed here cannot capture: what they need
// must come in through name. In both branches users is declared after the object it works on, and
// so is destroyed before it.
int withUsers(const std::string &db, int (*action)(UserStore &, const std::string &),
              const std::string &name) {
  const StoreAddress store = storeArgument(db);
  if (store.postgres()) {
    {
      // The inner block ends this connection before PgCredentials is made from the same address. A
      // store that fails the check throws here, before its credentials are touched.
      pg::Connection check = pg::Connection::open(store.text);
      pg::checkIsStore(check, storeName(store));
    }
    PgCredentials credentials(store.text);
    UserStore users(credentials);
    return runAction(users, action, name);
  }
  LockedConnection file(openCredentialsForWriting(db));
  UserStore users(file);
  return runAction(users, action, name);
}

} // namespace

int runUser(const Args &args) {
  if (args.empty())
    throw UsageError("missing action (add, passwd, delete or list)");
  const std::string &action = args[0];
  // With no options declared, a word such as --force is a usage error unless "--" comes before it.
  CommandLine line(Args(args.begin() + 1, args.end()), {});
  if (action == "list") {
    line.expectPositionals({"DB"});
    return withUsers(
        line.positional(0),
        [](UserStore &users, const std::string &) {
          for (const std::string &name : users.names())
            std::printf("%s\n", name.c_str());
          return int{kExitOk};
        },
        "");
  }
  // Comes before the action is recognised, so "monhub user foo" is reported as a missing DB, not
  // as an unknown action.
  line.expectPositionals({"DB", "NAME"});
  const std::string &db = line.positional(0);
  const std::string &name = line.positional(1);
  if (action == "add") {
    // Refuses a malformed name before the store is opened or a password is asked for.
    if (!isValidUserName(name))
      throw UsageError("\"" + name + "\" is not a valid user name");
    return withUsers(
        db,
        [](UserStore &users, const std::string &user) {
          // The password is read as an argument of the call, so a failed read throws before add is
          // entered and no user is added.
          users.add(user, askPassword(user));
          std::printf("added user %s\n", user.c_str());
          return int{kExitOk};
        },
        name);
  }
  if (action == "passwd")
    return withUsers(
        db,
        [](UserStore &users, const std::string &user) {
          users.setPassword(user, askPassword(user));
          std::printf("changed the password of %s\n", user.c_str());
          return int{kExitOk};
        },
        name);
  if (action == "delete")
    return withUsers(
        db,
        [](UserStore &users, const std::string &user) {
          users.remove(user);
          std::printf("removed user %s\n", user.c_str());
          return int{kExitOk};
        },
        name);
  throw UsageError("unknown action \"" + action + "\" (add, passwd, delete or list)");
}

} // namespace monhub
