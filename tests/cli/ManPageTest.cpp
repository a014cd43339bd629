// varnel(1) is written by hand: every command and option of the command
// table must be in it.
#include "cli/CommandTable.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The page's text with roff's "\-" turned into plain hyphens.
std::string ManPageText() {
    std::ifstream In(VARNEL_MAN_PAGE);
    std::stringstream Buffer;
    Buffer << In.rdbuf();
    std::string Text = Buffer.str();
    for (std::size_t At = Text.find("\\-"); At != std::string::npos; At = Text.find("\\-", At))
        Text.erase(At, 1);
    return Text;
}

} // namespace

TEST(ManPage, NamesEveryCommandAndOption) {
    const std::string Page = ManPageText();
    ASSERT_FALSE(Page.empty()) << VARNEL_MAN_PAGE;
    // Options count only where they are described, not in the examples.
    const std::size_t OptionsAt = Page.find(".SH OPTIONS"), ExitAt = Page.find(".SH EXIT STATUS");
    ASSERT_LT(OptionsAt, ExitAt);
    const std::string Options = Page.substr(OptionsAt, ExitAt - OptionsAt);
    for (const auto& Command : CommandTable()) {
        EXPECT_NE(Page.find(".B varnel " + std::string(Command.Name)), std::string::npos)
            << "no synopsis line for " << Command.Name;
        for (const auto& Section : Command.Sections)
            for (const auto& Entry : Section.Options) {
                for (std::string_view Spelling : {Entry.Option->Name, Entry.Option->Alias}) {
                    if (!Spelling.empty()) {
                        EXPECT_NE(Options.find(std::string(Spelling)), std::string::npos)
                            << Command.Name << " " << Spelling;
                    }
                }
            }
    }
}
