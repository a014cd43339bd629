// Files dropped on the window: on the Encrypt tab a file becomes the source,
// on the Decrypt tab a container is selected and inspected; elsewhere, or
// when the file does not fit the tab it lands on, it goes to the tab its
// type fits. A container holds one file, so only the first is taken.
#include "app/TFormVarnelGenerator.h"
#include "app/TRunPanel.h"
#include "crypto/TCertLoader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>

namespace {
bool IsContainerFile(const QString& APath) {
    return LowerFileExtension(APath.toStdString()) == ".tdf";
}
} // namespace

QStringList TFormVarnelGenerator::DroppedFiles(const QMimeData* AData) const {
    QStringList Files;
    if (!AData || !AData->hasUrls())
        return Files;
    for (const QUrl& Url : AData->urls())
        if (Url.isLocalFile() && QFileInfo(Url.toLocalFile()).isFile())
            Files << Url.toLocalFile();
    return Files;
}

void TFormVarnelGenerator::dragEnterEvent(QDragEnterEvent* AEvent) {
    // Nothing new starts while an action runs.
    if (!pnlRun->Busy() && !DroppedFiles(AEvent->mimeData()).isEmpty())
        AEvent->acceptProposedAction();
}

void TFormVarnelGenerator::dropEvent(QDropEvent* AEvent) {
    const QStringList Files = DroppedFiles(AEvent->mimeData());
    if (pnlRun->Busy() || Files.isEmpty())
        return;
    AEvent->acceptProposedAction();
    const QPoint At = AEvent->position().toPoint();
    const auto LandedOn = [this, At](QWidget* APage) {
        return APage->isVisible() && APage->rect().contains(APage->mapFrom(this, At));
    };
    RunGuarded([&] {
        if (Files.size() > 1)
            LogMessage(QStringLiteral("One file per container: only ") + Files.first() +
                       QStringLiteral(" is taken of the ") + QString::number(Files.size()) +
                       QStringLiteral(" dropped files."));
        const QString& File = Files.first();
        if (LandedOn(tsEncrypt))
            UseSourceFile(File);
        else
            OpenFileByType(File);
    });
}

void TFormVarnelGenerator::OpenFileByType(const QString& APath) {
    if (IsContainerFile(APath)) {
        pcMain->setCurrentWidget(tsDecrypt);
        UseContainerFile(APath);
    } else {
        pcMain->setCurrentWidget(tsEncrypt);
        UseSourceFile(APath);
    }
}
