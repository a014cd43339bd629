/*
 * Checks loading a named file from the Docs folder inside the program folder, which each test
 * points at its own test folder. A file that loads is decoded and rendered. A missing file, or a
 * folder standing in the file's place, gives a one-paragraph notice. TFailingRenderer renders in
 * full and then throws. With it, the last test checks that the raw source is shown unformatted,
 * that one log line is written, that links recorded before the throw remain, and that view updates
 * are enabled again.
 */
#include "DocViewFixture.h"

#include "platform/Error.h"
#include "platform/ProgramFolder.h"
#include "support/TestFolder.h"

#include <QTextCursor>

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// Renders fully, then fails, like a view that gives out at the very end.
class TFailingRenderer : public TMarkdownRenderer {
public:
    using TMarkdownRenderer::TMarkdownRenderer;
    void RenderMarkdown(const QString& AMarkdown) override {
        // Rendering finishes before the throw, so content and links exist when the failure is
        // handled.
        TMarkdownRenderer::RenderMarkdown(AMarkdown);
        throw EVarnelError("Simulated layout failure");
    }
};

class LoadDocumentation : public TDocViewFixture {
protected:
    void SetUp() override {
        TDocViewFixture::SetUp();
        // With the program folder redirected, GetDocumentPath resolves under the test folder.
        // TearDown clears the setting so no later test uses a folder that has been deleted.
        SetProgramFolderForTesting(Folder.Path());
    }
    void TearDown() override { SetProgramFolderForTesting({}); }

    void WriteDocument(const std::string& AName, const std::string& AContent) {
        // A fresh test folder has no Docs subfolder.
        fs::create_directories(Folder / "Docs");
        WriteFileText(Folder / "Docs" / AName, AContent);
    }
    QString DocumentPath(const char* AName) const {
        return QString::fromStdString((Folder.Path() / "Docs" / AName).string());
    }

    TTestFolder Folder;
};
} // namespace

TEST_F(LoadDocumentation, PathIsDocsBesideTheProgram) {
    EXPECT_EQ(TMarkdownRenderer::GetDocumentPath("User_Manual.md"), DocumentPath("User_Manual.md"));
}

TEST_F(LoadDocumentation, RendersFileWithoutByteOrderMark) {
    // The file starts with a UTF-8 byte order mark and uses CRLF breaks; neither appears in the
    // view. Link start: "Manual\n" is 7 characters and "See " is 4, so 11. The end is 11 + 17 =
    // 28.
    WriteDocument("User_Manual.md", "\xEF\xBB\xBF# Manual\r\nSee https://x.example\r\n");
    Renderer->LoadDocumentation("User_Manual.md");
    EXPECT_EQ(View->toPlainText(), "Manual\nSee https://x.example\n");
    EXPECT_EQ(Renderer->Links(), (TDocLinkList{{11, 28, "https://x.example"}}));
    EXPECT_TRUE(Logged.isEmpty());
}

TEST_F(LoadDocumentation, BadUtf8BytesAreReplaced) {
    // 0xFF is never valid in UTF-8, so it is shown as U+FFFD and nothing is logged.
    WriteDocument("User_Manual.md", "a\xFF b");
    Renderer->LoadDocumentation("User_Manual.md");
    EXPECT_EQ(View->toPlainText(), "a\uFFFD b\n");
    EXPECT_TRUE(Logged.isEmpty());
}

// A folder in the file's place counts as a missing file.
TEST_F(LoadDocumentation, MissingFileShowsNotFoundParagraph) {
    for (bool FolderInItsPlace : {false, true}) {
        // The second pass puts a folder where the file would be.
        if (FolderInItsPlace)
            fs::create_directories(Folder.Path() / "Docs" / "Varnel_ManifestSpecification.md");
        Renderer->LoadDocumentation("Varnel_ManifestSpecification.md");
        EXPECT_EQ(View->toPlainText(), "Documentation file not found: " +
                                           DocumentPath("Varnel_ManifestSpecification.md") + "\n");
        EXPECT_TRUE(Renderer->Links().isEmpty());
        EXPECT_TRUE(Logged.isEmpty());
    }
}

TEST_F(LoadDocumentation, FailedRenderingShowsSourceAndLogs) {
    const std::string Source = "# Manual\n**Bold** http://kept.example\n";
    WriteDocument("User_Manual.md", Source);
    // Built on the same view with the fixture's hooks, so its log line reaches Logged.
    auto* Failing = new TFailingRenderer(View.get(), Hooks());

    Failing->LoadDocumentation("User_Manual.md");

    EXPECT_EQ(View->toPlainText(), QString::fromStdString(Source));
    QTextCursor Cursor(View->document());
    // Position 3 is in the heading line, which would be bold if the markdown had been rendered.
    Cursor.setPosition(3);
    EXPECT_FALSE(Cursor.charFormat().fontWeight() >= QFont::Bold) << "source is shown unformatted";
    EXPECT_EQ(Logged, QStringList{"Documentation render failed for User_Manual.md: EVarnelError - "
                                  "Simulated layout failure"});
    EXPECT_EQ(Failing->Links().size(), 1) << "links recorded before the failure stay";
    EXPECT_TRUE(View->updatesEnabled());
}
