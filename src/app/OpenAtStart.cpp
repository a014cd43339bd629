// The file named on the command line, taken as the matching chooser would.
#include "app/TFormVarnelGenerator.h"

#include <QDir>
#include <QFileInfo>
#include <QTabWidget>

void TFormVarnelGenerator::OpenFileAtStart(const QString& APath) {
    const QString Path = QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
    RunGuarded([this, &Path] {
        if (Path.endsWith(QStringLiteral(".tdf"), Qt::CaseInsensitive)) {
            pcMain->setCurrentWidget(tsDecrypt);
            TakeDecryptInput(Path);
        } else {
            pcMain->setCurrentWidget(tsEncrypt);
            TakeEncryptInput(Path);
        }
    });
}
