#pragma once

#include <QString>

// The folders the file dialogs start in, remembered from one run of the
// program to the next in the user's settings file ("varnel/varnel.conf"
// under $XDG_CONFIG_HOME). Choosers are grouped by the folder they start in
// at first ("Data" for plaintexts and containers, "Certificates" for keys and
// certificates); until a group has been used, its first folder stays.
class TRememberedFolders {
public:
    // The folder to start in, for choosers that start in ADefaultFolder when
    // nothing was remembered, or when the remembered folder is gone.
    QString StartFolder(const QString& ADefaultFolder) const;
    // Remembers the folder of AChosenPath for that group.
    void Remember(const QString& ADefaultFolder, const QString& AChosenPath);

private:
    static QString SettingsFile();
    static QString KeyFor(const QString& ADefaultFolder);
};
