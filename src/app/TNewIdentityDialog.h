#pragma once

#include "crypto/SelfSignedIdentity.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;

// "New Identity": name, e-mail address, key type and the key's password,
// typed twice. OK closes it only when AcceptCheck agrees, so a mistake is
// mended in place instead of typed again.
class TNewIdentityDialog : public QDialog {
    Q_OBJECT
public:
    explicit TNewIdentityDialog(QWidget* AOwner);

    // Told before the dialog closes with OK; answers whether it may.
    std::function<bool()> AcceptCheck;

    TIdentityRequest Request() const;
    QString Password() const;
    QString PasswordRepeat() const;

    void accept() override;

    QLineEdit* edtIdentityName;
    QLineEdit* edtIdentityEmail;
    QComboBox* cbIdentityKeyType;
    QLineEdit* edtIdentityPassword;
    QLineEdit* edtIdentityPasswordRepeat;
};
