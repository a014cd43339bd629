// The two documents rendered at start-up and their links opening through the
// window's UI services.
#include "GuiTestMain.h"
#include "TWindowHarness.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {
// Throws if the write fails or is short, so a missing document cannot pass unnoticed as a setup
// error.
void WriteDocument(const QString& AFolder, const QString& AName, const QByteArray& AText) {
    QDir().mkpath(AFolder + "/Docs");
    QFile File(AFolder + "/Docs/" + AName);
    if (!File.open(QIODevice::WriteOnly) || File.write(AText) != AText.size())
        throw std::runtime_error("Cannot write " + AName.toStdString());
}

// A viewport point over the character at APosition.
QPoint PointAt(QTextEdit* AView, int APosition) {
    // cursorRect is a thin caret at the position; moving 4 pixels right of its centre places the
    // point over the character itself.
    QTextCursor Cursor(AView->document());
    Cursor.setPosition(APosition);
    return AView->cursorRect(Cursor).center() + QPoint(4, 0);
}
} // namespace

class TDocumentationStartTest : public QObject {
    Q_OBJECT
private slots:
    // No documents are written, so both views show the path they looked for.
    void missingDocumentsShowTheirPathsAndLogNothing() {
        TWindowHarness Harness;
        const QString Docs = QDir(Harness.Folder()).filePath("Docs/");
        QCOMPARE(Harness.Find<QTextEdit>("reUserManual")->toPlainText().trimmed(),
                 "Documentation file not found: " + Docs + "User_Manual.md");
        QCOMPARE(Harness.Find<QTextEdit>("reManifestDoc")->toPlainText().trimmed(),
                 "Documentation file not found: " + Docs + "Varnel_ManifestSpecification.md");
        // Missing documents add nothing to the log, which keeps its single line.
        QCOMPARE(Harness.LogLines().size(), 1);
    }

    void documentsAreRenderedIntoTheirOwnViews() {
        TWindowHarness Harness([](const QString& AFolder) {
            // The heading marker is stripped when rendered, so the first block reads "Manual".
            WriteDocument(AFolder, "User_Manual.md", "# Manual\n\nSee https://example.org/m now\n");
            WriteDocument(AFolder, "Varnel_ManifestSpecification.md", "# Manifest\n");
        });
        auto* Manual = Harness.Find<QTextEdit>("reUserManual");
        auto* Manifest = Harness.Find<QTextEdit>("reManifestDoc");
        QVERIFY(Manual->isReadOnly());
        QCOMPARE(Manual->document()->firstBlock().text(), QStringLiteral("Manual"));
        QCOMPARE(Manifest->document()->firstBlock().text(), QStringLiteral("Manifest"));

        // The documentation tab is shown so that the view is visible and can receive the click.
        Harness.Window().pcMain->setCurrentWidget(Harness.Window().tsDocumentation);
        const int LinkStart = int(Manual->toPlainText().indexOf("https://"));
        QVERIFY(LinkStart > 0);
        // Three characters into the address places the click inside the link.
        QTest::mouseClick(Manual->viewport(), Qt::LeftButton, {}, PointAt(Manual, LinkStart + 3));
        // The link opens through the harness's UI services, which record the address instead of
        // opening it.
        QCOMPARE(Harness.Services.OpenedAddresses, std::vector<QString>{"https://example.org/m"});
    }
};

VARNEL_GUI_TEST(TDocumentationStartTest);

#include "DocumentationStartTest.moc"
