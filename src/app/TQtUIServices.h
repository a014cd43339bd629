#pragma once

#include "app/IUIServices.h"

#include <QPointer>
#include <QWidget>

// The UI services of the running program: Qt message boxes, file dialogs and
// desktop services. Boxes and dialogs are owned by, and centred on, the owner
// window once one is set.
class TQtUIServices : public IUIServices {
public:
    void SetOwner(QWidget* AOwner) { FOwner = AOwner; }

    void ShowInfo(const QString& AText) override;
    void ShowWarning(const QString& AText) override;
    void ShowError(const QString& AText) override;
    bool Confirm(const QString& AText) override;
    bool ExecuteOpenDialog(TFileDialogState& AState) override;
    bool ExecuteSaveDialog(TFileDialogState& AState) override;
    bool PromptForKeyPassword(const QString& ACaption, const QString& AFileName,
                              QString& APassword) override;
    void OpenWebAddress(const QString& AAddress) override;
    void ExecuteModal(QDialog& ADialog) override;

private:
    bool ExecuteFileDialog(TFileDialogState& AState, bool ASave);

    QPointer<QWidget> FOwner;
};
