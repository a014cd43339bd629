// The bash completion made from the command table, run in bash: what each
// kind of word completes to.
#include "cli/BashCompletion.h"
#include "cli/CommandTable.h"
#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using TWords = std::set<std::string>;

// A folder with a container, a plain file and a sub-folder to complete from.
class BashCompletion : public ::testing::Test {
protected:
    // Each test gets its own folder, which is also where completion runs. SetUp fills it with the
    // three names that ExpectedValues counts on: a.tdf, b.txt and the sub-folder d.
    TTestFolder Folder;
    void SetUp() override {
        WriteFileText(Folder / "a.tdf", "");
        WriteFileText(Folder / "b.txt", "");
        fs::create_directories(Folder / "d");
    }

    // COMPREPLY for the command line AWords with the cursor on its last word.
    TWords Complete(const std::vector<std::string>& AWords) {
        // The script defines the completion, then changes into the test folder so file completion
        // lists only the fixture's names. If the cd fails the script ends with 9 instead of
        // completing from another folder, and the exit-code check below reports it.
        std::string Line = BashCompletionScript() + "\ncd " + ShellQuoted(Folder.Path().string()) +
                           " || exit 9\nCOMP_WORDS=(";
        // Each word is quoted, so an empty last word (the cursor on a fresh word) stays an element
        // of COMP_WORDS.
        for (const std::string& Word : AWords)
            Line += ShellQuoted(Word) + " ";
        // COMP_CWORD is the index of the last word. For {"varnel", "dec"} it is 1. AWords must not
        // be empty, or size() - 1 wraps around.
        Line += ")\nCOMP_CWORD=" + std::to_string(AWords.size() - 1) +
                "\n_varnel\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        // --norc keeps a user's startup file from changing what completes.
        const TProcessResult R = RunProcess("/bin/bash", {"--norc", "-c", Line});
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        // printf with an empty COMPREPLY still prints one blank line. Empty lines are therefore
        // dropped, so "no completion" compares equal to an empty set. The set also ignores order
        // and duplicates.
        TWords Words;
        std::istringstream Lines(R.Out);
        for (std::string Word; std::getline(Lines, Word);)
            if (!Word.empty())
                Words.insert(Word);
        return Words;
    }
};

// What a value shown as APlaceholder completes to in the folder above.
TWords ExpectedValues(std::string_view APlaceholder) {
    if (APlaceholder == "DIR")
        return {"d"};
    if (APlaceholder == "CONTAINER")
        return {"a.tdf", "d"};
    if (APlaceholder == "ec|rsa")
        return {"ec", "rsa"};
    if (APlaceholder == "TEXT" || APlaceholder == "TYPE" || APlaceholder == "NAME" ||
        APlaceholder == "ADDR")
        return {};                  // free text, and a name to record rather than a file to read
    // Any other placeholder completes to every entry, the sub-folder included.
    return {"a.tdf", "b.txt", "d"}; // every file (INPUT, OUTPUT, FILE, CERT, IDENTITY, PREFIX)
}

// "identity new" -> {"identity", "new"}: the words that name a command.
std::vector<std::string> CommandWords(std::string_view AName) {
    // The result starts with "varnel", so index 1 is the first command word. For "identity new"
    // the loop pushes "identity" (End 8), then "new" (End = size 12), then stops at Start 13.
    // Because the test is <=, an empty name still yields one empty word.
    std::vector<std::string> Words{"varnel"};
    for (std::size_t Start = 0; Start <= AName.size();) {
        const std::size_t End = std::min(AName.find(' ', Start), AName.size());
        Words.emplace_back(AName.substr(Start, End - Start));
        Start = End + 1;
    }
    return Words;
}

std::vector<std::string> Plus(std::vector<std::string> AWords,
                              const std::vector<std::string>& AMore) {
    AWords.insert(AWords.end(), AMore.begin(), AMore.end());
    return AWords;
}

} // namespace

TEST_F(BashCompletion, CommandsAtTheStart) {
    // help, version and their option forms are offered beside the table's commands. Group names
    // such as "identity" appear once, as the set collapses them.
    TWords Commands{"help", "version", "--help", "--version"};
    for (const auto& Command : CommandTable())
        Commands.insert(CommandWords(Command.Name)[1]);
    EXPECT_EQ(Complete({"varnel", ""}), Commands);
    EXPECT_EQ(Complete({"varnel", "dec"}), TWords{"decrypt"});
    // After "help", the command names complete the same way.
    EXPECT_EQ(Complete({"varnel", "help", "in"}), TWords{"inspect"});
}

TEST_F(BashCompletion, SubcommandsOfAGroup) {
    TWords Identity;
    for (const auto& Command : CommandTable())
        if (Command.Name.starts_with("identity "))
            Identity.insert(CommandWords(Command.Name)[2]);
    // Guards against the comparisons passing with no identity subcommands at all.
    ASSERT_FALSE(Identity.empty());
    EXPECT_EQ(Complete({"varnel", "identity", ""}), Identity);
    EXPECT_EQ(Complete({"varnel", "help", "identity", ""}), Identity);
    EXPECT_EQ(Complete({"varnel", "identity", "l"}), TWords{"list"});
}

TEST_F(BashCompletion, EveryCommandOffersExactlyItsOptions) {
    for (const auto& Command : CommandTable()) {
        // --help is expected for every command even when no section lists it.
        TWords Options{"--help"};
        for (const auto& Section : Command.Sections)
            for (const auto& Entry : Section.Options) {
                Options.emplace(Entry.Option->Name);
                if (!Entry.Option->Alias.empty())
                    Options.emplace(Entry.Option->Alias);
            }
        // "x" stands as an operand, so the cursor word "-" lies past the command words. It matches
        // every option name and alias.
        EXPECT_EQ(Complete(Plus(CommandWords(Command.Name), {"x", "-"})), Options) << Command.Name;
    }
    EXPECT_EQ(Complete({"varnel", "encrypt", "--pass"}), TWords{"--password-file"});
}

TEST_F(BashCompletion, EveryValueAndOperandCompletesByItsKind) {
    for (const auto& Command : CommandTable()) {
        const std::vector<std::string> Words = CommandWords(Command.Name);
        // An empty word right after the command words completes as the command's operand, or to
        // nothing if it takes none.
        EXPECT_EQ(Complete(Plus(Words, {""})),
                  Command.Operand.empty() ? TWords{} : ExpectedValues(Command.Operand))
            << Command.Name;
        for (const auto& Section : Command.Sections)
            for (const auto& Entry : Section.Options) {
                const TOption& Option = *Entry.Option;
                if (Option.Argument.empty())
                    continue;
                const TWords Expected = ExpectedValues(Option.Argument);
                EXPECT_EQ(Complete(Plus(Words, {"x", std::string(Option.Name), ""})), Expected)
                    << Command.Name << " " << Option.Name;
                // "--option=value": bash hands the value over as a word after "=".
                if (Option.Name.starts_with("--")) {
                    EXPECT_EQ(Complete(Plus(Words, {"x", std::string(Option.Name), "=", ""})),
                              Expected)
                        << Command.Name << " " << Option.Name << "=";
                }
            }
    }
    // A partial value narrows directory completion: "d" names only the sub-folder.
    EXPECT_EQ(Complete({"varnel", "decrypt", "x", "--trust-dir", "d"}), TWords{"d"});
}
