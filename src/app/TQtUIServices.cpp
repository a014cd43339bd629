/*
 * Implements IUIServices with Qt: message boxes sharing one caption, open and save dialogs through
 * one QFileDialog routine, the key-password prompt and URL opening. Every box and dialog gets
 * FOwner as its parent. Being a QPointer, FOwner reads null once the owner widget is destroyed,
 * and the dialogs then open without a parent.
 */
#include "app/TQtUIServices.h"

#include "app/FileFilter.h"
#include "app/TPasswordPromptDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {
const QString& Title() {
    static const QString Caption = QStringLiteral("Varnel");
    return Caption;
}
} // namespace

void TQtUIServices::ShowInfo(const QString& AText) {
    QMessageBox::information(FOwner, Title(), AText);
}

void TQtUIServices::ShowWarning(const QString& AText) {
    QMessageBox::warning(FOwner, Title(), AText);
}

void TQtUIServices::ShowError(const QString& AText) {
    QMessageBox::critical(FOwner, Title(), AText);
}

bool TQtUIServices::Confirm(const QString& AText) {
    // Any answer other than Yes, including closing the box, counts as no.
    return QMessageBox::question(FOwner, Title(), AText) == QMessageBox::Yes;
}

bool TQtUIServices::ExecuteOpenDialog(TFileDialogState& AState) {
    return ExecuteFileDialog(AState, false);
}

bool TQtUIServices::ExecuteSaveDialog(TFileDialogState& AState) {
    return ExecuteFileDialog(AState, true);
}

bool TQtUIServices::ExecuteFileDialog(TFileDialogState& AState, bool ASave) {
    QFileDialog Dialog(FOwner);
    Dialog.setAcceptMode(ASave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening accepts only an existing file; saving also takes a new name.
    Dialog.setFileMode(ASave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Choosing an existing target is the user's decision; no second question.
    Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    Dialog.setNameFilters(ToQtNameFilters(AState.Filter));
    Dialog.setDirectory(AState.InitialDir);
    // Appended when the user types a name without an extension.
    Dialog.setDefaultSuffix(AState.DefaultExt);
    if (!AState.FileName.isEmpty())
        Dialog.selectFile(AState.FileName);
    // On cancel or an empty selection, AState.FileName stays as it was.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return false;
    AState.FileName = Dialog.selectedFiles().constFirst();
    return true;
}

bool TQtUIServices::PromptForKeyPassword(const QString& ACaption, const QString& AFileName,
                                         QString& APassword) {
    TPasswordPromptDialog Dialog(FOwner, ACaption, AFileName, APassword);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's APassword is replaced only on OK; on Cancel it keeps the value passed in.
    APassword = Dialog.Password();
    return true;
}

void TQtUIServices::OpenWebAddress(const QString& AAddress) {
    QDesktopServices::openUrl(QUrl(AAddress));
}

void TQtUIServices::ExecuteModal(QDialog& ADialog) {
    ADialog.exec();
}
