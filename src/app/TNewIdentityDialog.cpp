/*
 * Builds the new-identity form: name and e-mail edits, a key-type combo box and two password
 * edits, stacked above a note and OK/Cancel. Request() gathers the trimmed name and e-mail with
 * the chosen key kind. Password() and PasswordRepeat() return the raw texts for the caller to
 * compare. OK reaches the overridden accept(), which closes only when AcceptCheck is empty or
 * returns true, so the fields stay filled when the caller refuses.
 */
#include "app/TNewIdentityDialog.h"

#include "app/WidgetFactory.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Minimum width in pixels, applied at the end of the constructor; the layout may still make the
// dialog wider.
constexpr int DialogWidth = 440;
}

TNewIdentityDialog::TNewIdentityDialog(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("dlgNewIdentity"));
    setWindowTitle(QStringLiteral("New Identity"));
    edtIdentityName = MakeEdit(QStringLiteral("edtIdentityName"), QStringLiteral("Your name"));
    edtIdentityEmail =
        MakeEdit(QStringLiteral("edtIdentityEmail"), QStringLiteral("name@example.org (optional)"));
    cbIdentityKeyType = new QComboBox;
    cbIdentityKeyType->setObjectName(QStringLiteral("cbIdentityKeyType"));
    // Each item carries its enum value as an int, and Request() casts currentData().toInt() back,
    // so every item added here must hold a valid TIdentityKeyKind. The first item added, EC P-256,
    // is the initial choice.
    cbIdentityKeyType->addItem(QStringLiteral("EC P-256"),
                               QVariant::fromValue(int(TIdentityKeyKind::EcP256)));
    cbIdentityKeyType->addItem(QStringLiteral("RSA 3072"),
                               QVariant::fromValue(int(TIdentityKeyKind::Rsa3072)));
    edtIdentityPassword = MakeMaskedEdit(QStringLiteral("edtIdentityPassword"),
                                         QStringLiteral("Protects the private key"));
    edtIdentityPasswordRepeat =
        MakeMaskedEdit(QStringLiteral("edtIdentityPasswordRepeat"), QStringLiteral("Once more"));

    auto* Note = new QLabel(QStringLiteral(
        "The private key (NAME.key) and its certificate (NAME.crt, valid for two years) are "
        "written to the Certificates folder. Send the certificate to the people who encrypt "
        "for you; keep the key to yourself."));
    Note->setWordWrap(true);

    auto* Fields = new QFormLayout;
    Fields->addRow(QStringLiteral("Name:"), edtIdentityName);
    Fields->addRow(QStringLiteral("E-mail:"), edtIdentityEmail);
    Fields->addRow(QStringLiteral("Key type:"), cbIdentityKeyType);
    Fields->addRow(QStringLiteral("Password:"), edtIdentityPassword);
    Fields->addRow(QStringLiteral("Repeat password:"), edtIdentityPasswordRepeat);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->setObjectName(QStringLiteral("btnsNewIdentity"));
    // QDialog::accept is virtual, so this connection calls the override below, and OK always
    // passes through AcceptCheck.
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Fields);
    Layout->addWidget(Note);
    Layout->addWidget(Buttons);
    setMinimumWidth(DialogWidth);
}

TIdentityRequest TNewIdentityDialog::Request() const {
    // Only name and e-mail are trimmed: "  ab " becomes "ab", while Password() keeps any spaces
    // the user typed.
    return {edtIdentityName->text().trimmed().toStdString(),
            edtIdentityEmail->text().trimmed().toStdString(),
            static_cast<TIdentityKeyKind>(cbIdentityKeyType->currentData().toInt())};
}

QString TNewIdentityDialog::Password() const {
    return edtIdentityPassword->text();
}

QString TNewIdentityDialog::PasswordRepeat() const {
    return edtIdentityPasswordRepeat->text();
}

// An empty AcceptCheck means there is no check, so OK closes at once.
void TNewIdentityDialog::accept() {
    if (!AcceptCheck || AcceptCheck())
        QDialog::accept();
}
