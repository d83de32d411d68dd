// The bash, zsh and fish scripts (see completion_script.h).
#include "completion_script.h"

#include <algorithm>

namespace completion {
namespace {

// What all three scripts need, plain words only.
struct Words {
  std::string functionName;              // "moncli" -> "moncli", "mon-x" -> "mon_x"
  // The three lists cover all commands together, because the scripts must step over option values
  // before they know which command is being typed.
  std::vector<std::string> valueOptions; // options that take a value, of any command
  // File and directory options are in valueOptions too, so the scripts test these narrower lists
  // first.
  std::vector<std::string> fileOptions;
  std::vector<std::string> directoryOptions;
  // The pointers lead into the Program given to wordsOf, which must outlive this struct.
  std::vector<const Command *> commands;
};

// The filter for option names: whatever is not a plain word starting with a dash never reaches a
// script. isPlainWord refuses the empty word, so name[0] exists.
std::vector<std::string> plainNames(const Option &option) {
  std::vector<std::string> names;
  for (const std::string &name : option.names)
    if (isPlainWord(name) && name[0] == '-')
      names.push_back(name);
  return names;
}

// Keeps the order of first appearance; an option such as --hub that several commands share is
// listed once.
void addUnique(std::vector<std::string> &to, const std::string &word) {
  if (std::find(to.begin(), to.end(), word) == to.end())
    to.push_back(word);
}

void noteValues(Words &words, const Option &option) {
  if (option.value == ValueKind::None)
    return;
  for (const std::string &name : plainNames(option)) {
    addUnique(words.valueOptions, name);
    if (option.value == ValueKind::File)
      addUnique(words.fileOptions, name);
    if (option.value == ValueKind::Directory)
      addUnique(words.directoryOptions, name);
  }
}

Words wordsOf(const Program &program) {
  Words words;
  // A plain word may hold characters that do not suit a function name in all three shells, so
  // these become '_'. Only the function's name changes; the scripts still register under
  // program.name.
  words.functionName = program.name;
  for (char &c : words.functionName)
    if (c == '-' || c == '.' || c == '+' || c == ':' || c == '=')
      c = '_';
  for (const Option &option : program.options)
    noteValues(words, option);
  for (const Command &command : program.commands) {
    // A command with an unusual name is left out whole: its options do not enter the value lists
    // either.
    if (!isPlainWord(command.name))
      continue;
    words.commands.push_back(&command);
    for (const Option &option : command.options)
      noteValues(words, option);
  }
  return words;
}

std::string joined(const std::vector<std::string> &list, const char *separator = " ") {
  std::string out;
  for (const std::string &word : list)
    out += (out.empty() ? "" : separator) + word;
  return out;
}

std::vector<std::string> optionWords(const std::vector<Option> &options) {
  std::vector<std::string> out;
  for (const Option &option : options)
    for (const std::string &name : plainNames(option))
      out.push_back(name);
  return out;
}

std::vector<std::string> commandWords(const Words &words) {
  std::vector<std::string> out;
  for (const Command *command : words.commands)
    out.push_back(command->name);
  return out;
}

// commandFromHelp adds only plain subcommands, but a Command can also be filled by hand, so they
// are filtered again before they become shell text.
std::vector<std::string> plainSubcommands(const Command &command) {
  std::vector<std::string> out;
  for (const std::string &word : command.subcommands)
    if (isPlainWord(word))
      out.push_back(word);
  return out;
}

// The bash and zsh templates compare $arguments with these very words, so both sides must change
// together. None and Text share the default, which matches none of them and so offers nothing.
const char *kindWord(ValueKind kind) {
  switch (kind) {
  case ValueKind::File:
    return "file";
  case ValueKind::Directory:
    return "directory";
  case ValueKind::Command:
    return "command";
  default:
    return "";
  }
}

// A one-line description: controls become blanks.
std::string oneLine(const std::string &text) {
  // A newline in a help text would end the generated line early. The cast keeps bytes from 0x80
  // up, as in UTF-8 text, from counting as negative and being blanked.
  std::string out;
  for (char c : text)
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  return out;
}

// 'text' for sh-like shells: ' becomes '\''.
std::string singleQuoted(const std::string &text) {
  // Inside single quotes sh has no escape, so the quote is closed, an escaped one written and a
  // new one opened: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// load is written into a comment line, so it must not hold a newline.
std::string header(const Program &program, const char *shell, const char *load) {
  return std::string("# ") + shell + " completion for " + program.name + ", made by \"" +
         program.name + " completion " + shell + "\" from its tables.\n" +
         "# Load it with: " + load + "\n";
}

// --- bash -------------------------------------------------------------------

std::string bashScript(const Program &program, const Words &w) {
  // The script is fixed text with the tables spliced in between. It first settles $prev and $cur,
  // then scans the line for the command and subcommand, then completes an option's value, and last
  // offers options, commands, subcommands or arguments.
  const std::string f = "_" + w.functionName + "_completion";
  const std::string commands = joined(commandWords(w));
  std::string s =
      header(program, "bash", ("source <(" + program.name + " completion bash)").c_str());
  s += f + "() {\n";
  // "--db=FI" arrives as the three words "--db", "=" and "FI". With the cursor on "FI" the word
  // before is "=", so $prev is taken two words back; with the cursor on "=" itself, $prev is
  // "--db" and $cur is emptied so that all files match.
  s += R"(    local cur="${COMP_WORDS[COMP_CWORD]}" prev="" cword=$COMP_CWORD
    local -a words=("${COMP_WORDS[@]}")
    # bash splits "--db=FILE" at the "=" (COMP_WORDBREAKS).
    if [[ $cur == "=" ]]; then
        prev="${words[cword-1]}"
        cur=""
    elif (( cword > 1 )) && [[ ${words[cword-1]} == "=" ]]; then
        prev="${words[cword-2]}"
    elif (( cword > 0 )); then
        prev="${words[cword-1]}"
    fi
)";
  // The blanks at both ends let the script match whole words with *" $prev "*; without them "--db"
  // would also be found inside "--db-dir".
  s += "    local value_options=\" " + joined(w.valueOptions) + " \"\n";
  s += "    local file_options=\" " + joined(w.fileOptions) + " \"\n";
  s += "    local directory_options=\" " + joined(w.directoryOptions) + " \"\n";
  s += "    local commands=\"" + commands + "\"\n";
  // The scan stops before the word at the cursor. In "moncli --hub URL login" it steps over URL
  // and takes login as the command; for "--db = FILE" it steps over two words. After "--" words
  // starting with a dash count as command or subcommand too, and $prev no longer asks for a value.
  s += R"(    local command="" subcommand="" ended="" word i
    for (( i = 1; i < cword; i++ )); do
        word="${words[i]}"
        if [[ -z $ended && $word == "--" ]]; then
            ended=1
        elif [[ -z $ended && $word == -* ]]; then
            if [[ $value_options == *" $word "* ]]; then
                if [[ ${words[i+1]} == "=" ]]; then (( i += 2 )); else (( i += 1 )); fi
            fi
        elif [[ -z $command ]]; then
            command=$word
        elif [[ -z $subcommand ]]; then
            subcommand=$word
        fi
    done
    if [[ -z $ended ]]; then
        if [[ $file_options == *" $prev "* ]]; then
            COMPREPLY=($(compgen -f -- "$cur"))
            return
        elif [[ $directory_options == *" $prev "* ]]; then
            COMPREPLY=($(compgen -d -- "$cur"))
            return
        elif [[ $value_options == *" $prev "* ]]; then
            COMPREPLY=()
            return
        fi
    fi
)";
  // Starts from the program's own options, so they are offered before a command is typed and after
  // it.
  s += "    local options=\"" + joined(optionWords(program.options)) + "\"";
  s += " subcommands=\"\" arguments=\"\"\n";
  s += "    case $command in\n";
  for (const Command *command : w.commands) {
    s += "        " + command->name + ")";
    std::vector<std::string> own;
    // A command may list options the program has too; these are already in $options and would be
    // added twice.
    const std::vector<std::string> global = optionWords(program.options);
    for (const std::string &name : optionWords(command->options))
      if (std::find(global.begin(), global.end(), name) == global.end())
        own.push_back(name);
    if (!own.empty())
      s += " options+=\" " + joined(own) + "\";";
    // A non-empty list makes the script ask for a subcommand before it offers arguments.
    const std::vector<std::string> subs = plainSubcommands(*command);
    if (!subs.empty())
      s += " subcommands=\"" + joined(subs) + "\";";
    s += std::string(" arguments=\"") + kindWord(command->arguments) + "\" ;;\n";
  }
  s += "    esac\n";
  // The order of the tests matters: a dash asks for options wherever it stands before "--"; then
  // the first missing word is offered, command before subcommand; arguments come only when both
  // are settled.
  s += R"(    if [[ -z $ended && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    elif [[ -n $subcommands && -z $subcommand ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
    elif [[ $arguments == file ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    elif [[ $arguments == directory ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
    elif [[ $arguments == command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        COMPREPLY=()
    fi
}
)";
  // "-o filenames" has readline treat the results as file names, so blanks in them are escaped and
  // directories get a slash.
  s += "complete -o filenames -F " + f + " " + program.name + "\n";
  return s;
}

// --- zsh --------------------------------------------------------------------

// 'name:description' for _describe.
std::string zshDescribed(const std::string &name, const std::string &help) {
  // _describe splits at the first colon that is not escaped, and a plain word may contain one: the
  // name "a:b" with the help "text" becomes 'a\:b:text'. Without help no colon is added.
  std::string escapedName;
  for (char c : name)
    escapedName += c == ':' ? std::string("\\:") : std::string(1, c);
  return singleQuoted(help.empty() ? escapedName : escapedName + ":" + oneLine(help));
}

// Names of one option get an entry apiece with the same help. The blank before an entry lets the
// result follow an opening "(" or other entries directly.
std::string zshOptionEntries(const std::vector<Option> &options) {
  std::string out;
  for (const Option &option : options)
    for (const std::string &name : plainNames(option))
      out += " " + zshDescribed(name, option.help);
  return out;
}

// The words are written without quotes, so callers must pass only names that went through
// isPlainWord. The opening "(" makes the size 1, hence the test for more than 1 before a blank is
// added.
std::string zshArray(const std::vector<std::string> &list) {
  std::string out = "(";
  for (const std::string &word : list)
    out += (out.size() > 1 ? " " : "") + word;
  return out + ")";
}

std::string zshScript(const Program &program, const Words &w) {
  const std::string f = "_" + w.functionName;
  // compinit looks for "#compdef" in a file's first line, so this goes before the header.
  std::string s = "#compdef " + program.name + "\n";
  s += header(program, "zsh",
              ("source <(" + program.name + " completion zsh), after compinit").c_str());
  s += f + "() {\n";
  s += "    local -a value_options=" + zshArray(w.valueOptions) + "\n";
  s += "    local -a file_options=" + zshArray(w.fileOptions) + "\n";
  s += "    local -a directory_options=" + zshArray(w.directoryOptions) + "\n";
  s += "    local -a commands=(";
  for (const Command *command : w.commands)
    s += " " + zshDescribed(command->name, command->summary);
  s += " )\n";
  // zsh counts words from 1 and the first is the program, so the scan starts at 2. The (Ie)
  // subscript gives the index of an exact match or 0, which serves as the condition. zsh keeps
  // "--db=FI" as one word: $prev is cut out as "--db", and compset moves the part up to "=" out of
  // the way so that files match "FI". A word with a dash but no "=" clears $prev, so options are
  // offered.
  s += R"(    local command="" subcommand="" ended="" word prev
    local -i i=2
    while (( i < CURRENT )); do
        word=${words[i]}
        if [[ -z $ended && $word == -- ]]; then
            ended=1
        elif [[ -z $ended && $word == -* ]]; then
            (( ${value_options[(Ie)$word]} )) && (( i++ ))
        elif [[ -z $command ]]; then
            command=$word
        elif [[ -z $subcommand ]]; then
            subcommand=$word
        fi
        (( i++ ))
    done
    prev=${words[CURRENT-1]}
    if [[ -z $ended && $PREFIX == -*=* ]]; then
        prev=${PREFIX%%=*}
        compset -P '*='
    elif [[ -z $ended && $PREFIX == -* ]]; then
        prev=""
    fi
    if [[ -z $ended ]]; then
        if (( ${file_options[(Ie)$prev]} )); then
            _files
            return
        elif (( ${directory_options[(Ie)$prev]} )); then
            _files -/
            return
        elif (( ${value_options[(Ie)$prev]} )); then
            _message -e values "a value for $prev"
            return
        fi
    fi
)";
  s += "    local -a options=(" + zshOptionEntries(program.options) + " ) subcommands=()\n";
  s += "    local arguments=\"\"\n";
  s += "    case $command in\n";
  for (const Command *command : w.commands) {
    s += "        (" + command->name + ")";
    if (!command->options.empty())
      s += " options+=(" + zshOptionEntries(command->options) + " );";
    const std::vector<std::string> subs = plainSubcommands(*command);
    if (!subs.empty())
      s += " subcommands=" + zshArray(subs) + ";";
    s += std::string(" arguments=\"") + kindWord(command->arguments) + "\" ;;\n";
  }
  s += "    esac\n";
  // _describe is given the names of the arrays, not their contents, so "options" and "commands"
  // must stay the names declared above.
  s += R"(    if [[ -z $ended && $PREFIX == -* ]]; then
        _describe -t options option options
    elif [[ -z $command ]]; then
        _describe -t commands command commands
    elif (( ${#subcommands} )) && [[ -z $subcommand ]]; then
        _describe -t subcommands subcommand subcommands
    elif [[ $arguments == file ]]; then
        _files
    elif [[ $arguments == directory ]]; then
        _files -/
    elif [[ $arguments == command ]]; then
        _describe -t commands command commands
    fi
}
)";
  // Sourced, it registers itself; autoloaded from a file _NAME in $fpath,
  // its body is this function's first call.
  s += "if [[ ${funcstack[1]} == " + f + " ]]; then\n    " + f + " \"$@\"\nelse\n    compdef " + f +
       " " + program.name + "\nfi\n";
  return s;
}

// --- fish -------------------------------------------------------------------

// 'text' for fish, where \ and ' are escaped inside single quotes.
std::string fishQuoted(const std::string &text) {
  std::string out = "'";
  // oneLine runs first, so a newline in the text is already a blank when the quoting is done.
  for (char c : oneLine(text)) {
    if (c == '\'' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "'";
}

std::string fishOption(const std::string &program, const std::string &condition,
                       const Option &option) {
  std::string line = "complete -c " + program;
  if (!condition.empty())
    line += " -n " + fishQuoted(condition);
  bool any = false;
  // Names of one option share a single line: "--output" is written as "-l output", "-o" as "-s o",
  // and a longer name with one dash, such as "-name", as "-o name".
  for (const std::string &name : plainNames(option)) {
    any = true;
    if (name.compare(0, 2, "--") == 0)
      line += " -l " + name.substr(2);
    else if (name.size() == 2)
      line += " -s " + name.substr(1);
    else
      line += " -o " + name.substr(1);
  }
  // Without a name the line would describe plain arguments instead of an option, so nothing is
  // written.
  if (!any)
    return "";
  // "-r" says that a value must follow, and "-F" turns file names back on after the script's
  // general "-f". "-x" means a value is needed but no files are offered, which suits Text and
  // Command.
  if (option.value == ValueKind::File)
    line += " -r -F";
  else if (option.value == ValueKind::Directory)
    line += " -r -a '(__fish_complete_directories)'";
  else if (option.value != ValueKind::None)
    line += " -x";
  if (!option.help.empty())
    line += " -d " + fishQuoted(option.help);
  return line + "\n";
}

std::string fishScript(const Program &program, const Words &w) {
  const std::string p = program.name;
  const std::string f = "__" + w.functionName;
  std::string s = header(program, "fish", (p + " completion fish | source").c_str());
  s += "# The words that are neither options nor their values: the command, its\n"
       "# subcommand, its arguments.\n";
  s += "function " + f + "_words\n";
  // commandline gives the finished tokens before the cursor, and the first, the program, is
  // dropped. In "moncli --hub URL login" --hub sets skip, URL clears it, and login is printed.
  // "--db=FILE" is one token that is not in value_options, so the next word is not skipped. The x
  // before $t keeps test from reading a dash word as its own operator.
  s += "    set -l value_options " + joined(w.valueOptions) + "\n";
  s += R"(    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l skip 0
    set -l ended 0
    for t in $tokens
        if test $skip = 1
            set skip 0
        else if test $ended = 0; and test "x$t" = x--
            set ended 1
        else if test $ended = 0; and string match -q -- '-*' $t
            if contains -- $t $value_options
                set skip 1
            end
        else
            echo $t
        end
    end
end
)";
  // These helpers are the conditions for "-n" below. They look at the list that _words prints, one
  // word a line: none means a command is needed, exactly one that its subcommand is, two or more
  // that the arguments have begun.
  s += "function " + f + "_needs_command\n    set -l w (" + f +
       "_words)\n    not set -q w[1]\nend\n";
  s += "function " + f + "_using -a name\n    set -l w (" + f +
       "_words)\n    set -q w[1]; and test \"$w[1]\" = $name\nend\n";
  s += "function " + f + "_needs_subcommand -a name\n    set -l w (" + f +
       "_words)\n    set -q w[1]; and not set -q w[2]; and test \"$w[1]\" = $name\nend\n";
  s += "function " + f + "_has_subcommand -a name\n    set -l w (" + f +
       "_words)\n    set -q w[2]; and test \"$w[1]\" = $name\nend\n";
  // Turns file names off for the whole program; the lines below bring them back just where a value
  // or an argument is a file.
  s += "complete -c " + p + " -f\n";
  // An empty condition writes no "-n", so the program's options are offered before and after the
  // command.
  for (const Option &option : program.options)
    s += fishOption(p, "", option);
  for (const Command *command : w.commands)
    s += "complete -c " + p + " -n " + f + "_needs_command -a " + command->name +
         (command->summary.empty() ? "" : " -d " + fishQuoted(command->summary)) + "\n";
  for (const Command *command : w.commands) {
    // Two words, so wherever it goes after "-n" it must be quoted as one argument.
    const std::string using_ = f + "_using " + command->name;
    for (const Option &option : command->options)
      s += fishOption(p, using_, option);
    const std::vector<std::string> subs = plainSubcommands(*command);
    if (!subs.empty())
      s += "complete -c " + p + " -n " + fishQuoted(f + "_needs_subcommand " + command->name) +
           " -a " + fishQuoted(joined(subs)) + "\n";
    // For a command with subcommands, say "repo" with "add", arguments are offered only once a
    // second word stands there: after "repo" come the subcommands, after "repo add" the arguments.
    // Without subcommands the command's name is enough.
    const std::string argumentsCondition =
        subs.empty() ? using_ : f + "_has_subcommand " + command->name;
    // None and Text write no line here, and the general "-f" then leaves nothing to offer.
    if (command->arguments == ValueKind::File)
      s += "complete -c " + p + " -n " + fishQuoted(argumentsCondition) + " -F\n";
    else if (command->arguments == ValueKind::Directory)
      s += "complete -c " + p + " -n " + fishQuoted(argumentsCondition) +
           " -a '(__fish_complete_directories)'\n";
    else if (command->arguments == ValueKind::Command)
      s += "complete -c " + p + " -n " + fishQuoted(argumentsCondition) + " -a " +
           fishQuoted(joined(commandWords(w))) + "\n";
  }
  return s;
}

} // namespace

// The match is exact and in lower case; for other names the caller gets nullopt and must deal with
// it.
std::optional<Shell> shellNamed(std::string_view name) {
  if (name == "bash")
    return Shell::Bash;
  if (name == "zsh")
    return Shell::Zsh;
  if (name == "fish")
    return Shell::Fish;
  return std::nullopt;
}

// Must name the same shells as shellNamed accepts.
const char *shellNames() { return "bash|zsh|fish"; }

std::string completionScript(const Program &program, Shell shell) {
  // words points into program, which the caller's reference keeps alive until the script text is
  // returned.
  const Words words = wordsOf(program);
  switch (shell) {
  case Shell::Bash:
    return bashScript(program, words);
  case Shell::Zsh:
    return zshScript(program, words);
  case Shell::Fish:
    return fishScript(program, words);
  }
  // Reached only by a Shell value that no case above names.
  return "";
}

} // namespace completion
