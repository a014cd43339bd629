#pragma once

#include "app/IUIServices.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// One message box the window asked for.
struct TShownMessage {
    QString Kind; // "info", "warning", "error" or "confirm"
    QString Text;
    bool operator==(const TShownMessage&) const = default;
};

// UI services for the GUI tests: answers come from queues the test fills,
// and everything the window asked for is recorded. An empty queue answers
// like a cancelled dialog.
class TScriptedUIServices : public IUIServices {
public:
    // Answers of the file dialogs, in order; std::nullopt cancels.
    std::deque<std::optional<QString>> FileAnswers;
    std::deque<bool> ConfirmAnswers;
    std::deque<std::optional<QString>> PasswordAnswers;
    // Runs inside ExecuteModal, so a test can look into the dialog and use it.
    std::function<void(QDialog&)> OnModal;

    std::vector<TShownMessage> Messages;
    std::vector<TFileDialogState> OpenDialogs; // state as the window handed it over
    std::vector<TFileDialogState> SaveDialogs;
    std::vector<QString> PasswordPrompts; // "caption|file|pre-filled password"
    std::vector<QString> OpenedAddresses;
    std::vector<QString> ModalDialogs; // window titles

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
    bool AnswerFileDialog(TFileDialogState& AState);
};
