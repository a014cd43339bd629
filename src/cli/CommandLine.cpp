/*
 * Parses a command line against CommandTable into a TCommandLine. The first one or two words
 * choose the command; the rest are options, option values and at most one operand. Any mismatch
 * throws TUsageError naming the command. The accessors read options by their canonical names, so
 * aliases and inline values look the same to callers.
 */
#include "cli/CommandLine.h"

namespace {

// The command's entry for an option written as ASpelling (its name or alias).
const TOption* FindOption(const TCommandSpec& ACommand, const std::string& ASpelling) {
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options)
            if (Entry.Option->Name == ASpelling || Entry.Option->Alias == ASpelling)
                return Entry.Option;
    return nullptr;
}

// "identity" in "identity new": the first word of subcommands.
bool IsCommandGroup(const std::string& AWord) {
    for (const auto& Command : CommandTable())
        if (Command.Name.starts_with(AWord + " "))
            return true;
    return false;
}

} // namespace

bool TCommandLine::Has(const TOption& AOption) const {
    return Options.find(AOption.Name) != Options.end();
}

std::optional<std::string> TCommandLine::Value(const TOption& AOption) const {
    auto It = Options.find(AOption.Name);
    // A flag is stored with an empty value list, so Value reports it as having no value.
    if (It == Options.end() || It->second.empty())
        return std::nullopt;
    return It->second.back();
}

std::string TCommandLine::ValueOrDefault(const TOption& AOption) const {
    return Value(AOption).value_or(OptionDefault(AOption));
}

const std::vector<std::string>& TCommandLine::Values(const TOption& AOption) const {
    static const std::vector<std::string> None;
    auto It = Options.find(AOption.Name);
    return It == Options.end() ? None : It->second;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs) {
    TCommandLine Result;
    if (AArgs.empty())
        throw TUsageError("", "no command given");
    const std::string& First = AArgs[0];
    if (First == "-h" || First == "--help" || First == "help") {
        Result.Command = "help";
        // Every word after help is joined with spaces into one operand naming the command to
        // describe.
        for (std::size_t I = 1; I < AArgs.size(); ++I) // "help identity new"
            Result.Operand += (I > 1 ? " " : "") + AArgs[I];
        return Result;
    }
    if (First == "--version" || First == "version") {
        Result.Command = "version";
        return Result;
    }
    std::size_t Next = 1;
    const TCommandSpec* Command = FindCommand(First);
    // A one-word command with the same name takes precedence over a group.
    if (!Command && IsCommandGroup(First)) {
        if (AArgs.size() < 2)
            throw TUsageError("", "missing what to do with \"" + First + "\"");
        // An unknown subcommand leaves Command null, and the group word is then reported as
        // unknown.
        Command = FindCommand(First + " " + AArgs[1]);
        Next = 2;
    }
    if (!Command)
        throw TUsageError("", "unknown command \"" + First + "\"");
    Result.Command = Command->Name;
    const bool NeedsOperand = !Command->Operand.empty();

    bool OptionsEnded = false;
    for (std::size_t I = Next; I < AArgs.size(); ++I) {
        const std::string& Arg = AArgs[I];
        // Help anywhere before "--" ends parsing at once, so errors later in the line are not
        // reported.
        if (!OptionsEnded && (Arg == "-h" || Arg == "--help")) {
            Result.Help = true;
            return Result;
        }
        if (!OptionsEnded && Arg == "--") {
            OptionsEnded = true;
        } else if (!OptionsEnded && Arg.size() > 1 && Arg[0] == '-') {
            std::string Name = Arg, InlineValue;
            bool HasInline = false;
            // Only long options take "=value"; "-o=x" is looked up whole and fails as an unknown
            // option.
            if (auto Eq = Arg.find('='); Arg.rfind("--", 0) == 0 && Eq != std::string::npos) {
                Name = Arg.substr(0, Eq);
                InlineValue = Arg.substr(Eq + 1);
                HasInline = true;
            }
            const TOption* Option = FindOption(*Command, Name);
            // A flag written with "=value" falls through to the unknown-option error.
            if (Option && Option->Argument.empty() && !HasInline) {
                // operator[] creates an empty entry, which is how Has sees the flag.
                Result.Options[std::string(Option->Name)];
            } else if (Option && !Option->Argument.empty()) {
                if (!HasInline && I + 1 >= AArgs.size())
                    throw TUsageError(Result.Command, "option " + Name + " needs a value");
                // Values are filed under the option's Name even when written by alias, so lookups
                // by name find them.
                Result.Options[std::string(Option->Name)].push_back(HasInline ? InlineValue
                                                                              : AArgs[++I]);
            } else {
                throw TUsageError(Result.Command, "unknown option " + Name);
            }
        } else if (Result.Operand.empty() && NeedsOperand) {
            Result.Operand = Arg;
        } else {
            throw TUsageError(Result.Command, "unexpected argument \"" + Arg + "\"");
        }
    }
    if (NeedsOperand && Result.Operand.empty())
        throw TUsageError(Result.Command,
                          "missing the " + std::string(Command->OperandRole) + " to work on");
    // Required options are checked after the whole line is read, so their position on it does not
    // matter.
    for (const auto& Section : Command->Sections)
        for (const auto& Entry : Section.Options)
            if (Entry.Use == TOptionUse::Required && !Result.Has(*Entry.Option))
                throw TUsageError(Result.Command, "missing " + OptionSynopsis(*Entry.Option));
    return Result;
}
