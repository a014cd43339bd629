// The Documentation tab: two read-only rich-text views filled at start-up
// from the "Docs" folder beside the program.
#include "app/TFormVarnelGenerator.h"
#include "app/UiFonts.h"
#include "app/WidgetFactory.h"

#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#ifdef VARNEL_HAVE_DOCS
#include "docs/TMarkdownRenderer.h"
#else
#include "platform/ProgramFolder.h"

#include <QFile>
#endif

namespace {
constexpr int DocumentFontPixelSize = 13;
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

#ifdef VARNEL_HAVE_DOCS
    const TDocViewerHooks Hooks{
        [this](const QString& AAddress) { FServices.OpenWebAddress(AAddress); },
        [this](const QString& AText) { LogMessage(AText); }};
    FUserManualRenderer = new TMarkdownRenderer(reUserManual, Hooks);
    FManifestRenderer = new TMarkdownRenderer(reManifestDoc, Hooks);
#endif

    QWidget* Page = MakePage(QStringLiteral("tsDocumentation"));
    (new QVBoxLayout(Page))->addWidget(pcDocs);
    return Page;
}

QTextEdit* TFormVarnelGenerator::MakeDocumentView(const QString& AName) {
    auto* View = new QTextEdit;
    View->setObjectName(AName);
    View->setReadOnly(true);
    View->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    View->setFont(InterfaceFont(DocumentFontPixelSize));
    return View;
}

#ifdef VARNEL_HAVE_DOCS
void TFormVarnelGenerator::LoadDocumentation() {
    FUserManualRenderer->LoadDocumentation(UserManualFile);
    FManifestRenderer->LoadDocumentation(ManifestDocFile);
}
#else
namespace {
// Stand-in until the Markdown renderer is built in: the source text, or the
// same not-found line the renderer shows.
void ShowDocumentSource(QTextEdit* AView, const QString& AFileName) {
    const QString Path =
        QString::fromStdString((ProgramFolder() / "Docs").string()) + u'/' + AFileName;
    QFile File(Path);
    if (File.open(QIODevice::ReadOnly))
        AView->setPlainText(QString::fromUtf8(File.readAll()));
    else
        AView->setPlainText(QStringLiteral("Documentation file not found: ") + Path);
}
} // namespace

void TFormVarnelGenerator::LoadDocumentation() {
    ShowDocumentSource(reUserManual, UserManualFile);
    ShowDocumentSource(reManifestDoc, ManifestDocFile);
}
#endif
