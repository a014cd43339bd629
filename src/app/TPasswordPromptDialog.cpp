/*
 * Shows a fixed-size prompt laid out by absolute coordinates: a label naming the key file, a
 * masked edit prefilled with APassword, and OK and Cancel buttons; Password() reads the edit once
 * exec() has returned.
 */
#include "app/TPasswordPromptDialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TPasswordPromptDialog::TPasswordPromptDialog(QWidget* AOwner, const QString& ACaption,
                                             const QString& AFileName, const QString& APassword)
    : QDialog(AOwner) {
    setWindowTitle(ACaption);
    setFixedSize(420, 120);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // Only the file's own name is shown: "/keys/me.key" gives "me.key".
    auto* Prompt = new QLabel(
        QStringLiteral("Password for private key: ") + QFileInfo(AFileName).fileName(), this);
    Prompt->setGeometry(12, 12, 396, Prompt->sizeHint().height());

    FPassword = new QLineEdit(APassword, this);
    FPassword->setObjectName(QStringLiteral("edtPromptPassword"));
    FPassword->setEchoMode(QLineEdit::Password);
    FPassword->setGeometry(12, 40, 396, FPassword->sizeHint().height());

    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setDefault(true);
    // The buttons end at the edit's right edge: 252+75 = 327, then a 6-pixel gap, then 333+75 =
    // 408 = 12+396, which leaves the same 12-pixel margin on the right of the 420-pixel window as
    // on the left.
    Ok->setGeometry(252, 78, 75, Ok->sizeHint().height());
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);

    // Escape already rejects a QDialog; the button offers the same by mouse.
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setGeometry(333, 78, 75, Cancel->sizeHint().height());
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TPasswordPromptDialog::Password() const {
    return FPassword->text();
}
