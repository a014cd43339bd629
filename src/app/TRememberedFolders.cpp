/*
 * Keeps one last-used folder per chooser group in an INI file. StartFolder reads that file and
 * Remember writes it, each through its own QSettings object.
 */
#include "app/TRememberedFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString TRememberedFolders::SettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/varnel/varnel.conf");
}

QString TRememberedFolders::KeyFor(const QString& ADefaultFolder) {
    // Only the last path component names the group, so "/a/Data" and "/b/Data" share the key
    // "LastFolder/Data".
    return QStringLiteral("LastFolder/") + QFileInfo(ADefaultFolder).fileName();
}

QString TRememberedFolders::StartFolder(const QString& ADefaultFolder) const {
    const QSettings Settings(SettingsFile(), QSettings::IniFormat);
    const QString Remembered = Settings.value(KeyFor(ADefaultFolder)).toString();
    return !Remembered.isEmpty() && QFileInfo(Remembered).isDir() ? Remembered : ADefaultFolder;
}

void TRememberedFolders::Remember(const QString& ADefaultFolder, const QString& AChosenPath) {
    QSettings Settings(SettingsFile(), QSettings::IniFormat);
    // The folder of the chosen file is stored: "/a/Data/x.txt" gives "/a/Data".
    Settings.setValue(KeyFor(ADefaultFolder), QFileInfo(AChosenPath).absolutePath());
}
