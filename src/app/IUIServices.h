#pragma once

#include <QString>

class QDialog;

// What one use of a shared file dialog needs and what it leaves behind.
// The filter is "Description|pattern;pattern|Description|pattern...".
struct TFileDialogState {
    QString Filter;
    QString InitialDir;
    QString DefaultExt; // appended to a name typed without extension; empty for none
    QString FileName;   // proposed on entry, the chosen path on return
};

// Everything the window asks of the user or the desktop besides its own
// controls. The window receives one; the program passes the Qt one, the GUI
// tests a scripted one.
class IUIServices {
public:
    virtual ~IUIServices() = default;

    virtual void ShowInfo(const QString& AText) = 0;
    virtual void ShowWarning(const QString& AText) = 0;
    virtual void ShowError(const QString& AText) = 0;
    virtual bool Confirm(const QString& AText) = 0;

    // True when the user chose a file; AState.FileName then holds its path.
    virtual bool ExecuteOpenDialog(TFileDialogState& AState) = 0;
    virtual bool ExecuteSaveDialog(TFileDialogState& AState) = 0;

    // The modal "password for private key" prompt, pre-filled with APassword.
    // On OK, APassword receives the typed text and the result is true.
    virtual bool PromptForKeyPassword(const QString& ACaption, const QString& AFileName,
                                      QString& APassword) = 0;

    // Opens a web address with the desktop's default handler; the result is
    // deliberately not reported.
    virtual void OpenWebAddress(const QString& AAddress) = 0;

    // Runs a dialog the window built (the About box) modally.
    virtual void ExecuteModal(QDialog& ADialog) = 0;
};
