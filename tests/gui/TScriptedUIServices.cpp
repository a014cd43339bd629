/*
 * Records every request the window makes of its UI services in public vectors, and answers the
 * requests that need an answer from queues the test fills beforehand. Message boxes only append a
 * kind and text to Messages. Confirm, the two file dialogs and the password prompt each take one
 * answer from the front of their queue, and act as cancelled once it is empty. ExecuteModal
 * records the dialog's title and then hands the dialog to OnModal, if one is set.
 */
#include "TScriptedUIServices.h"

#include <QDialog>

namespace {
// An empty queue gives nullopt, and callers treat that the same as a queued nullopt, as a cancel.
template <typename T> std::optional<T> Next(std::deque<std::optional<T>>& AQueue) {
    if (AQueue.empty())
        return std::nullopt;
    std::optional<T> Answer = AQueue.front();
    AQueue.pop_front();
    return Answer;
}
} // namespace

void TScriptedUIServices::ShowInfo(const QString& AText) {
    Messages.push_back({QStringLiteral("info"), AText});
}

void TScriptedUIServices::ShowWarning(const QString& AText) {
    Messages.push_back({QStringLiteral("warning"), AText});
}

void TScriptedUIServices::ShowError(const QString& AText) {
    Messages.push_back({QStringLiteral("error"), AText});
}

bool TScriptedUIServices::Confirm(const QString& AText) {
    Messages.push_back({QStringLiteral("confirm"), AText});
    if (ConfirmAnswers.empty())
        return false;
    const bool Answer = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return Answer;
}

bool TScriptedUIServices::ExecuteOpenDialog(TFileDialogState& AState) {
    // The state is recorded before AnswerFileDialog writes FileName, so it shows what the window
    // handed in.
    OpenDialogs.push_back(AState);
    return AnswerFileDialog(AState);
}

bool TScriptedUIServices::ExecuteSaveDialog(TFileDialogState& AState) {
    SaveDialogs.push_back(AState);
    return AnswerFileDialog(AState);
}

bool TScriptedUIServices::AnswerFileDialog(TFileDialogState& AState) {
    const std::optional<QString> Answer = Next(FileAnswers);
    if (!Answer)
        return false;
    AState.FileName = *Answer;
    return true;
}

bool TScriptedUIServices::PromptForKeyPassword(const QString& ACaption, const QString& AFileName,
                                               QString& APassword) {
    // The password is recorded before the answer overwrites it, so the third part is the
    // pre-filled value.
    PasswordPrompts.push_back(ACaption + u'|' + AFileName + u'|' + APassword);
    const std::optional<QString> Answer = Next(PasswordAnswers);
    if (!Answer)
        return false;
    APassword = *Answer;
    return true;
}

void TScriptedUIServices::OpenWebAddress(const QString& AAddress) {
    OpenedAddresses.push_back(AAddress);
}

void TScriptedUIServices::ExecuteModal(QDialog& ADialog) {
    ModalDialogs.push_back(ADialog.windowTitle());
    if (OnModal)
        OnModal(ADialog);
}
