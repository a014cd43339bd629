/*
 * Builds the window on scripted services in the order it needs: temporary program folder,
 * configuration location and test preparation first, the window last. Teardown undoes this in
 * reverse.
 */
#include "TWindowHarness.h"

#include "platform/ProgramFolder.h"

TWindowHarness::TWindowHarness(const std::function<void(const QString& AFolder)>& APrepare) {
    if (!FFolder.isValid())
        throw std::runtime_error("Cannot create a temporary program folder");
    SetProgramFolderForTesting(FFolder.path().toStdString());
    // Every window starts as on its very first run: no remembered folders.
    qputenv("XDG_CONFIG_HOME", FFolder.filePath(QStringLiteral(".config")).toUtf8());
    if (APrepare)
        APrepare(FFolder.path());
    FWindow = std::make_unique<TFormVarnelGenerator>(Services);
    FWindow->show();
}

TWindowHarness::~TWindowHarness() {
    // The window goes before the program-folder override it was created against is cleared.
    FWindow.reset();
    SetProgramFolderForTesting({});
}

QStringList TWindowHarness::LogLines() const {
    const QString Text = FWindow->memLog->toPlainText();
    return Text.isEmpty() ? QStringList() : Text.split(u'\n');
}
