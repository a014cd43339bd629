/*
 * Builds help text from the command table: either one command's page, with its synopsis,
 * description and option sections, or an overview of every command with its summary. Entries
 * marked Required appear only on the usage line. OnUsageLine entries appear there in brackets and
 * in the lists. Listed entries appear only in the lists, and they alone add "[options]".
 */
#include "cli/UsageText.h"

#include "cli/CommandTable.h"

#include <algorithm>

namespace {

// Gap between the widest left column and the text beside it.
constexpr std::size_t OptionGap = 3, CommandGap = 1;

std::string Padded(const std::string& AText, std::size_t AWidth) {
    // No padding is added when the text already reaches the width.
    return AText + std::string(AWidth > AText.size() ? AWidth - AText.size() : 0, ' ');
}

// "encrypt INPUT -o OUTPUT", "inspect CONTAINER [--json]".
std::string Synopsis(const TCommandSpec& ACommand) {
    std::string Text(ACommand.Name);
    if (!ACommand.Operand.empty())
        Text += " " + std::string(ACommand.Operand);
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options)
            if (Entry.Use == TOptionUse::Required)
                Text += " " + OptionSynopsis(*Entry.Option);
            else if (Entry.Use == TOptionUse::OnUsageLine)
                Text += " [" + OptionSynopsis(*Entry.Option) + "]";
    return Text;
}

bool IsListed(const TCommandOption& AEntry) {
    return AEntry.Use != TOptionUse::Required;
}

bool HasOtherOptions(const TCommandSpec& ACommand) {
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options)
            if (Entry.Use == TOptionUse::Listed)
                return true;
    return false;
}

// Each help line after the first is indented to the column of the first.
std::string OptionLines(const TCommandOption& AEntry, std::size_t AColumn) {
    // The column includes the two-space indent, so the synopsis is padded to AColumn - 2 and the
    // help text starts at AColumn. Each newline in the help is followed by AColumn spaces.
    std::string Text = "  " + Padded(OptionSynopsis(*AEntry.Option), AColumn - 2);
    for (char C : OptionHelp(AEntry))
        Text += C == '\n' ? "\n" + std::string(AColumn, ' ') : std::string(1, C);
    return Text + "\n";
}

std::string CommandUsage(const TCommandSpec& ACommand) {
    std::size_t Widest = 0;
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options)
            if (IsListed(Entry))
                Widest = std::max(Widest, OptionSynopsis(*Entry.Option).size());
    // For example, a widest listed synopsis of 10 characters puts the help text at column 2 + 10 +
    // 3 = 15.
    const std::size_t Column = 2 + Widest + OptionGap;

    std::string Text = "Usage: varnel " + Synopsis(ACommand) +
                       (HasOtherOptions(ACommand) ? " [options]" : "") + "\n\n" +
                       std::string(ACommand.Description) + "\n";
    for (const auto& Section : ACommand.Sections) {
        std::string Lines;
        for (const auto& Entry : Section.Options)
            if (IsListed(Entry))
                Lines += OptionLines(Entry, Column);
        // A section with no listed entries is skipped whole, heading included.
        if (Lines.empty())
            continue;
        Text += "\n";
        if (!Section.Heading.empty())
            Text += std::string(Section.Heading) + ":\n";
        Text += Lines;
    }
    return Text;
}

std::string Overview() {
    std::size_t Widest = 0;
    for (const auto& Command : CommandTable())
        Widest = std::max(Widest, Synopsis(Command).size());
    std::string Text = "Usage: varnel COMMAND [options]\n\nCommands:\n";
    for (const auto& Command : CommandTable())
        Text += "  " + Padded(Synopsis(Command), Widest + CommandGap) +
                std::string(Command.Summary) + "\n";
    return Text + "\nRun \"varnel COMMAND --help\" for a command's options.\n"
                  "Exit status: 0 success, 1 failure (last line of standard error says why), "
                  "2 usage error.\n";
}

} // namespace

std::string UsageText(const std::string& ACommand) {
    const TCommandSpec* Command = FindCommand(ACommand);
    // FindCommand gives null for an empty or unknown name, which falls back to the overview.
    return Command ? CommandUsage(*Command) : Overview();
}
