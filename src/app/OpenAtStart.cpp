// The file named on the command line, taken as a dropped file would be.
#include "app/TFormVarnelGenerator.h"

#include <QDir>
#include <QFileInfo>

void TFormVarnelGenerator::OpenFileAtStart(const QString& APath) {
    const QString Path = QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
    RunGuarded([this, &Path] { OpenFileByType(Path); });
}
