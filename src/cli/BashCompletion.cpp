#include "cli/BashCompletion.h"

#include "cli/CommandTable.h"

#include <string_view>
#include <vector>

namespace {

// What completes a value, by the placeholder the usage text shows for it.
enum class TValueKind { Folder, File, Container, Text };

TValueKind KindOf(std::string_view APlaceholder) {
    if (APlaceholder == "DIR")
        return TValueKind::Folder;
    if (APlaceholder == "CONTAINER")
        return TValueKind::Container;
    if (APlaceholder == "FILE" || APlaceholder == "CERT" || APlaceholder == "IDENTITY" ||
        APlaceholder == "INPUT" || APlaceholder == "OUTPUT" || APlaceholder == "PREFIX")
        return TValueKind::File;
    return TValueKind::Text;
}

// The shell statement that fills COMPREPLY for a value of that kind.
std::string CompleteValue(TValueKind AKind) {
    switch (AKind) {
    case TValueKind::Folder:
        return "_varnel_folders";
    case TValueKind::File:
        return "_varnel_files";
    case TValueKind::Container:
        return "_varnel_containers";
    case TValueKind::Text:
        break;
    }
    return "COMPREPLY=()";
}

std::string Joined(const std::vector<std::string>& AWords, std::string_view ASeparator) {
    std::string Text;
    for (const auto& Word : AWords)
        Text += (Text.empty() ? "" : std::string(ASeparator)) + Word;
    return Text;
}

std::vector<std::string> OptionWords(const TCommandSpec& ACommand) {
    std::vector<std::string> Words;
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options) {
            Words.emplace_back(Entry.Option->Name);
            if (!Entry.Option->Alias.empty())
                Words.emplace_back(Entry.Option->Alias);
        }
    Words.emplace_back("--help");
    return Words;
}

// "encrypt -o|encrypt --output) _varnel_files ;;" for every option that takes a value.
std::string OptionValueCases(const TCommandSpec& ACommand) {
    std::string Text;
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options) {
            const TOption& Option = *Entry.Option;
            if (Option.Argument.empty())
                continue;
            std::string Pattern =
                "\"" + std::string(ACommand.Name) + " " + std::string(Option.Name) + "\"";
            if (!Option.Alias.empty())
                Pattern +=
                    "|\"" + std::string(ACommand.Name) + " " + std::string(Option.Alias) + "\"";
            Text += "        " + Pattern + ") " + CompleteValue(KindOf(Option.Argument)) +
                    "; return ;;\n";
        }
    return Text;
}

} // namespace

std::string BashCompletionScript() {
    std::vector<std::string> Commands;
    std::string OptionLists, ValueCases, OperandCases;
    for (const auto& Command : CommandTable()) {
        const std::string Name(Command.Name);
        Commands.push_back(Name);
        OptionLists +=
            "        " + Name + ") words=\"" + Joined(OptionWords(Command), " ") + "\" ;;\n";
        ValueCases += OptionValueCases(Command);
        OperandCases += "        " + Name + ") " +
                        (Command.Operand.empty() ? std::string("COMPREPLY=()")
                                                 : CompleteValue(KindOf(Command.Operand))) +
                        " ;;\n";
    }
    const std::string CommandWords = Joined(Commands, " ");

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
           "_varnel() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command=${COMP_WORDS[1]} words\n"
           "    # \"--option=value\": bash splits the word at \"=\".\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=\n"
           "    elif [[ $prev == = ]] && ((COMP_CWORD > 2)); then\n"
           "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    fi\n"
           "    COMPREPLY=()\n"
           "\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        mapfile -t COMPREPLY < <(compgen -W \"" +
           CommandWords +
           " help version --help --version\" -- \"$cur\")\n"
           "        return\n"
           "    fi\n"
           "    if [[ $command == help || $command == -h || $command == --help ]]; then\n"
           "        ((COMP_CWORD == 2)) && mapfile -t COMPREPLY < <(compgen -W \"" +
           CommandWords +
           "\" -- \"$cur\")\n"
           "        return\n"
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
           "        mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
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
