// The Documentation tab: two read-only rich-text views filled at start-up
// from the "Docs" folder beside the program.
#include "app/TFormVarnelGenerator.h"
#include "app/UiFonts.h"
#include "app/WidgetFactory.h"

#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "docs/TMarkdownRenderer.h"

namespace {
// Pixel size, not point size, of the documentation views' font.
constexpr int DocumentFontPixelSize = 13;
// File names handed to the renderers' LoadDocumentation.
const QString UserManualFile = QStringLiteral("User_Manual.md");
const QString ManifestDocFile = QStringLiteral("Varnel_ManifestSpecification.md");
} // namespace

QWidget* TFormVarnelGenerator::BuildDocumentationTab() {
    reUserManual = MakeDocumentView(QStringLiteral("reUserManual"));
    reManifestDoc = MakeDocumentView(QStringLiteral("reManifestDoc"));
    tsDocManual = MakePage(QStringLiteral("tsDocManual"));
    (new QVBoxLayout(tsDocManual))->addWidget(reUserManual);
    tsDocManifest = MakePage(QStringLiteral("tsDocManifest"));
    (new QVBoxLayout(tsDocManifest))->addWidget(reManifestDoc);

    pcDocs = new QTabWidget;
    pcDocs->setObjectName(QStringLiteral("pcDocs"));
    pcDocs->addTab(tsDocManual, QStringLiteral("User Manual"));
    pcDocs->addTab(tsDocManifest, QStringLiteral("Manifest Structure"));
    pcDocs->setCurrentWidget(tsDocManual);

    // Both renderers share these hooks: a link address goes to FServices.OpenWebAddress, and a
    // message goes to the activity log.
    const TDocViewerHooks Hooks{
        [this](const QString& AAddress) { FServices.OpenWebAddress(AAddress); },
        [this](const QString& AText) { LogMessage(AText); }};
    // The renderers are created here but fill their views only when LoadDocumentation runs.
    FUserManualRenderer = new TMarkdownRenderer(reUserManual, Hooks);
    FManifestRenderer = new TMarkdownRenderer(reManifestDoc, Hooks);

    QWidget* Page = MakePage(QStringLiteral("tsDocumentation"));
    (new QVBoxLayout(Page))->addWidget(pcDocs);
    return Page;
}

// The views are read-only, so their text comes from the renderers alone.
QTextEdit* TFormVarnelGenerator::MakeDocumentView(const QString& AName) {
    auto* View = new QTextEdit;
    View->setObjectName(AName);
    View->setReadOnly(true);
    View->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    View->setFont(InterfaceFont(DocumentFontPixelSize));
    return View;
}

// Each view is rendered once, at start-up; its renderer keeps the view's
// link list for the clicks.
void TFormVarnelGenerator::LoadDocumentation() {
    FUserManualRenderer->LoadDocumentation(UserManualFile);
    FManifestRenderer->LoadDocumentation(ManifestDocFile);
}
