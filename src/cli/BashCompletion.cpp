/*
 * Generates a bash completion script from CommandTable as one string. A loop over the commands
 * collects case arms for option lists, option values and operands, plus the first words and the
 * command groups. These fragments are spliced into a fixed script template. CompleteValue maps
 * each value placeholder to a shell helper defined in that template. The generated _varnel
 * completes the first word from command names, the second from a group's subcommands, and then
 * values, options or the operand.
 */
#include "cli/BashCompletion.h"

#include "cli/CommandTable.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The shell statement that fills COMPREPLY for a value shown as APlaceholder
// in the usage text: a folder, a file, a container, one of the choices of
// "a|b", or free text.
std::string CompleteValue(std::string_view APlaceholder) {
    if (APlaceholder == "DIR")
        return "_varnel_folders";
    if (APlaceholder == "CONTAINER")
        return "_varnel_containers";
    if (APlaceholder == "FILE" || APlaceholder == "CERT" || APlaceholder == "IDENTITY" ||
        APlaceholder == "INPUT" || APlaceholder == "OUTPUT" || APlaceholder == "PREFIX")
        return "_varnel_files";
    // A placeholder "a|b" becomes _varnel_words "a b", which offers each choice as a word.
    if (APlaceholder.find('|') != std::string_view::npos) {
        std::string Choices(APlaceholder);
        std::replace(Choices.begin(), Choices.end(), '|', ' ');
        return "_varnel_words \"" + Choices + "\"";
    }
    // Any other placeholder offers nothing and leaves the user to type free text.
    return "COMPREPLY=()";
}

std::string Joined(const std::vector<std::string>& AWords) {
    std::string Text;
    for (const auto& Word : AWords)
        Text += (Text.empty() ? "" : " ") + Word;
    return Text;
}

void AddOnce(std::vector<std::string>& AWords, std::string_view AWord) {
    // The linear search keeps first-seen order, which sets the order in which words are offered.
    if (std::find(AWords.begin(), AWords.end(), AWord) == AWords.end())
        AWords.emplace_back(AWord);
}

std::string FirstWord(std::string_view AName) {
    // With no space, find returns npos and substr takes the whole name: "encrypt" stays "encrypt",
    // while "identity new" gives "identity".
    return std::string(AName.substr(0, AName.find(' ')));
}

std::vector<std::string> OptionWords(const TCommandSpec& ACommand) {
    std::vector<std::string> Words;
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options) {
            Words.emplace_back(Entry.Option->Name);
            if (!Entry.Option->Alias.empty())
                Words.emplace_back(Entry.Option->Alias);
        }
    // --help is offered for every command because the parser accepts it before "--" for any
    // command.
    Words.emplace_back("--help");
    return Words;
}

// "\"encrypt -o\"|\"encrypt --output\") _varnel_files; return ;;" for every
// option that takes a value.
std::string OptionValueCases(const TCommandSpec& ACommand) {
    const std::string Name(ACommand.Name);
    std::string Text;
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options) {
            const TOption& Option = *Entry.Option;
            // Options that take no argument get no case arm, since no value follows them.
            if (Option.Argument.empty())
                continue;
            // The pattern is matched against "$command $prev" in _varnel, so the arm fires when
            // the word before the cursor is this option.
            std::string Pattern = "\"" + Name + " " + std::string(Option.Name) + "\"";
            if (!Option.Alias.empty())
                Pattern += "|\"" + Name + " " + std::string(Option.Alias) + "\"";
            // The return inside the arm ends _varnel once the value is completed, so options and
            // operands are not offered in its place.
            Text += "    " + Pattern + ") " + CompleteValue(Option.Argument) + "; return ;;\n";
        }
    return Text;
}

} // namespace

std::string BashCompletionScript() {
    // Commands are one word ("encrypt") or a group and a subcommand
    // ("identity new").
    std::vector<std::string> FirstWords, Groups;
    std::string SubcommandCases, OptionLists, ValueCases, OperandCases;
    for (const auto& Command : CommandTable()) {
        const std::string Name(Command.Name), First = FirstWord(Name);
        AddOnce(FirstWords, First);
        // Only multi-word names make their first word a group; a one-word command goes into
        // FirstWords alone.
        if (First != Name)
            AddOnce(Groups, First);
        OptionLists += "    \"" + Name + "\") words=\"" + Joined(OptionWords(Command)) + "\" ;;\n";
        ValueCases += OptionValueCases(Command);
        // A command with no operand completes nothing after its options.
        OperandCases += "    \"" + Name + "\") " +
                        (Command.Operand.empty() ? std::string("COMPREPLY=()")
                                                 : CompleteValue(Command.Operand)) +
                        " ;;\n";
    }
    // A second pass over the table is needed because a group's subcommands may appear anywhere in
    // it.
    for (const std::string& Group : Groups) {
        std::vector<std::string> Subcommands;
        for (const auto& Command : CommandTable())
            if (FirstWord(Command.Name) == Group && Command.Name != Group)
                Subcommands.emplace_back(Command.Name.substr(Group.size() + 1));
        SubcommandCases += "    " + Group + ") echo \"" + Joined(Subcommands) + "\" ;;\n";
    }

    // The fragments are joined into the template as they are; each case arm ends with ";;" and a
    // newline, so arms can simply be appended one after another.
    return "# bash completion for varnel; generated from the command line's option table.\n"
           "\n"
           "_varnel_files() {\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "}\n"
           "\n"
           "_varnel_folders() {\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
           "}\n"
           "\n"
           "# Containers and the folders that may hold them.\n"
           "_varnel_containers() {\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    mapfile -t COMPREPLY < <(compgen -f -X '!*.[tT][dD][fF]' -- \"$cur\"; "
           "compgen -d -- \"$cur\")\n"
           "}\n"
           "\n"
           "_varnel_words() {\n"
           "    mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
           "}\n"
           "\n"
           "# The subcommands of a command group, or nothing.\n"
           "_varnel_subcommands() {\n"
           "    case $1 in\n" +
           SubcommandCases +
           "    esac\n"
           "}\n"
           "\n"
           "_varnel() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command=${COMP_WORDS[1]} words subcommands\n"
           "    # \"--option=value\": bash splits the word at \"=\".\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=\n"
           "    elif [[ $prev == = ]] && ((COMP_CWORD > 2)); then\n"
           "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    fi\n"
           "    COMPREPLY=()\n"
           "\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        _varnel_words \"" +
           Joined(FirstWords) +
           " help version --help --version\"\n"
           "        return\n"
           "    fi\n"
           "    if [[ $command == help || $command == -h || $command == --help ]]; then\n"
           "        if ((COMP_CWORD == 2)); then\n"
           "            _varnel_words \"" +
           Joined(FirstWords) +
           "\"\n"
           "        elif ((COMP_CWORD == 3)); then\n"
           "            _varnel_words \"$(_varnel_subcommands \"${COMP_WORDS[2]}\")\"\n"
           "        fi\n"
           "        return\n"
           "    fi\n"
           "    subcommands=$(_varnel_subcommands \"$command\")\n"
           "    if [[ -n $subcommands ]]; then\n"
           "        if ((COMP_CWORD == 2)); then\n"
           "            _varnel_words \"$subcommands\"\n"
           "            return\n"
           "        fi\n"
           "        command=\"$command ${COMP_WORDS[2]}\"\n"
           "    fi\n"
           "\n"
           "    case \"$command $prev\" in\n" +
           ValueCases +
           "    esac\n"
           "\n"
           "    if [[ $cur == -* ]]; then\n"
           "        case $command in\n" +
           OptionLists +
           "        *) return ;;\n"
           "        esac\n"
           "        _varnel_words \"$words\"\n"
           "        return\n"
           "    fi\n"
           "\n"
           "    case $command in\n" +
           OperandCases +
           "    esac\n"
           "}\n"
           "\n"
           "complete -F _varnel varnel\n";
}
