// The command table against what is made from it: every option a command
// lists is shown in its usage text and taken by the parser, and no other.

#include "cli/CommandTable.h"
#include "cli/CommandLine.h"
#include "cli/UsageText.h"
#include "container/manifest/LabelText.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Flattens a command's option sections into one list in section order, so each test walks every
// option without caring how they are grouped.
std::vector<const TCommandOption*> EntriesOf(const TCommandSpec& ACommand) {
    std::vector<const TCommandOption*> Entries;
    for (const auto& Section : ACommand.Sections)
        for (const auto& Entry : Section.Options)
            Entries.push_back(&Entry);
    return Entries;
}

// A command line with the operand and every required option, and AExtra.
std::vector<std::string> MinimalLine(const TCommandSpec& ACommand,
                                     const std::vector<std::string>& AExtra) {
    // The command name comes first, then the word "operand" only when the command takes an
    // operand, so the line lacks nothing the command demands.
    std::vector<std::string> Args{std::string(ACommand.Name)};
    if (!ACommand.Operand.empty())
        Args.push_back("operand");
    // Each required option is appended as its name followed by the value "required"; the test that
    // drops a required option relies on this name-then-value pairing.
    for (const auto* Entry : EntriesOf(ACommand))
        if (Entry->Use == TOptionUse::Required)
            Args.insert(Args.end(), {std::string(Entry->Option->Name), "required"});
    // AExtra goes after everything else, so it is the only part of the line under test.
    Args.insert(Args.end(), AExtra.begin(), AExtra.end());
    return Args;
}

// Returns the message of a TUsageError thrown by the parser; any other exception escapes and fails
// the test.
std::string UsageErrorOf(const std::vector<std::string>& AArgs) {
    try {
        ParseCommandLine(AArgs);
    } catch (const TUsageError& E) {
        return E.what();
    }
    // An empty string means the line was accepted.
    return "";
}

// When there is no newline, find gives npos, which as a length takes the whole text.
std::string FirstLine(const std::string& AText) {
    return AText.substr(0, AText.find('\n'));
}

} // namespace

// Checks each command's own usage text against its table entries, one option at a time.
TEST(CommandTable, EveryOptionIsShownInTheUsageText) {
    for (const auto& Command : CommandTable()) {
        const std::string Usage = UsageText(std::string(Command.Name));
        for (const auto* Entry : EntriesOf(Command)) {
            const std::string Synopsis = OptionSynopsis(*Entry->Option);
            const std::string Help = OptionHelp(*Entry);
            SCOPED_TRACE(std::string(Command.Name) + " " + Synopsis);
            // Every use except Listed must show in the synopsis, the first line of the usage text;
            // Listed options appear only in the option list below it.
            if (Entry->Use != TOptionUse::Listed) {
                EXPECT_NE(FirstLine(Usage).find(Synopsis), std::string::npos) << Usage;
            }
            // Required options are checked in the synopsis only and need no line of their own.
            if (Entry->Use == TOptionUse::Required)
                continue;
            // Its line: the option, then the first line of its help.
            EXPECT_NE(Usage.find("\n  " + Synopsis + " "), std::string::npos) << Usage;
            // Stops here on an empty help, since find of an empty first line would report position
            // 0 and the next check would pass for any usage text.
            ASSERT_FALSE(Help.empty());
            EXPECT_NE(Usage.find(FirstLine(Help)), std::string::npos) << Usage;
            // The help must not contain the text {default} as it stands.
            EXPECT_EQ(Help.find("{default}"), std::string::npos) << Help;
            // A help that names a default names the one the command uses.
            if (!Entry->Option->Default.empty()) {
                // The default must appear in double quotes; a default of 3, for example, requires
                // "3" in the help.
                EXPECT_NE(Help.find("\"" + std::string(Entry->Option->Default) + "\""),
                          std::string::npos)
                    << Help;
            }
        }
    }
}

// Parses each option of each command under both its name and its alias, on an otherwise minimal
// line.
TEST(CommandTable, EveryOptionIsTakenByTheParserUnderItsName) {
    for (const auto& Command : CommandTable())
        for (const auto* Entry : EntriesOf(Command)) {
            const TOption& Option = *Entry->Option;
            SCOPED_TRACE(std::string(Command.Name) + " " + std::string(Option.Name));
            std::vector<std::string> Spellings{std::string(Option.Name)};
            if (!Option.Alias.empty())
                Spellings.emplace_back(Option.Alias);
            for (const auto& Spelling : Spellings) {
                std::vector<std::string> Extra{Spelling};
                // An option that takes an argument gets the word "given" as its value.
                if (!Option.Argument.empty())
                    Extra.push_back("given");
                TCommandLine Line = ParseCommandLine(MinimalLine(Command, Extra));
                EXPECT_EQ(Line.Command, Command.Name);
                EXPECT_TRUE(Line.Has(Option)) << Spelling;
                if (Option.Argument.empty()) {
                    EXPECT_EQ(Line.Value(Option), std::nullopt);
                    // A flag written with "=x" appended is not a known spelling, so the whole word
                    // is reported as unknown.
                    EXPECT_EQ(UsageErrorOf(MinimalLine(Command, {Spelling + "=x"})),
                              "unknown option " + Spelling);
                } else {
                    EXPECT_EQ(Line.ValueOrDefault(Option), "given") << Spelling;
                    // rfind at position 0 is a starts-with test: only spellings beginning with
                    // "--" are tried with an inline "=value".
                    if (Spelling.rfind("--", 0) == 0) {
                        EXPECT_EQ(ParseCommandLine(MinimalLine(Command, {Spelling + "=inline"}))
                                      .Value(Option),
                                  "inline");
                    }
                    // Written as the last word, the option has nothing left to take as its value.
                    EXPECT_EQ(UsageErrorOf(MinimalLine(Command, {Spelling})),
                              "option " + Spelling + " needs a value");
                }
            }
            // Required options are removed to check the missing-option error; other options with
            // an argument are left out to check the default the parser reports.
            if (Entry->Use == TOptionUse::Required) {
                // The option and its value go; other required options stay.
                auto Without = MinimalLine(Command, {});
                const auto At = std::find(Without.begin(), Without.end(), Option.Name);
                // MinimalLine puts each required name right before its value, so erasing two words
                // from the name removes exactly that pair.
                Without.erase(At, At + 2);
                EXPECT_EQ(UsageErrorOf(Without), "missing " + OptionSynopsis(Option));
            } else if (!Option.Argument.empty()) {
                // The table's default, or the one known only at run time.
                EXPECT_EQ(ParseCommandLine(MinimalLine(Command, {})).ValueOrDefault(Option),
                          Option.CurrentDefault ? Option.CurrentDefault()
                                                : std::string(Option.Default));
            }
        }
}

// A spelling that some command lists must be refused as unknown by every command that does not
// list it; the "x" after it means a missing value is not what the parser can complain about.
TEST(CommandTable, OptionsOfOtherCommandsAreRejected) {
    auto SpellingsOf = [](const TCommandSpec& ACommand) {
        std::set<std::string_view> Names;
        for (const auto* Entry : EntriesOf(ACommand))
            for (std::string_view Name : {Entry->Option->Name, Entry->Option->Alias})
                if (!Name.empty())
                    Names.insert(Name);
        return Names;
    };
    // Union of all spellings over all commands; a name shared by two commands is kept once.
    std::set<std::string_view> AllNames;
    for (const auto& Command : CommandTable())
        AllNames.merge(SpellingsOf(Command));
    for (const auto& Command : CommandTable()) {
        // Own holds this command's names and aliases; only the others are tried.
        const std::set<std::string_view> Own = SpellingsOf(Command);
        for (std::string_view Name : AllNames)
            if (!Own.count(Name)) {
                EXPECT_EQ(UsageErrorOf(MinimalLine(Command, {std::string(Name), "x"})),
                          "unknown option " + std::string(Name))
                    << Command.Name;
            }
    }
}

// An empty command name gives the overview of all commands.
TEST(CommandTable, TheOverviewShowsEveryCommand) {
    const std::string Overview = UsageText("");
    for (const auto& Command : CommandTable()) {
        // Each command must start a line indented two spaces and be followed by a space, so a name
        // that is only a prefix of another does not count.
        EXPECT_NE(Overview.find("\n  " + std::string(Command.Name) + " "), std::string::npos)
            << Command.Name;
        // Each summary must end a line.
        EXPECT_NE(Overview.find(std::string(Command.Summary) + "\n"), std::string::npos);
        // Starts-with test: each command's own usage must open with "Usage: varnel ".
        EXPECT_EQ(FirstLine(UsageText(std::string(Command.Name))).rfind("Usage: varnel ", 0), 0u);
    }
}

// The classification help lists the words by hand; it must name every
// level a label can carry.
TEST(CommandTable, ClassificationHelpNamesEveryLevel) {
    // Builds an entry holding only the option, so the help is that of
    // EncryptOptions::Classification alone.
    const std::string Help = OptionHelp({&EncryptOptions::Classification});
    for (const char* Code : {"P", "O", "R", "C", "S", "T"}) {
        // An empty name would be found at position 0 in any help, so it must be ruled out before
        // the search.
        ASSERT_FALSE(ClassificationName(Code).empty()) << Code;
        EXPECT_NE(Help.find(ClassificationName(Code)), std::string::npos) << Code;
    }
}
