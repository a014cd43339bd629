#pragma once

#include <QDialog>

class QLineEdit;

// Modal prompt for the password of one private key file.
class TPasswordPromptDialog : public QDialog {
    Q_OBJECT
public:
    TPasswordPromptDialog(QWidget* AOwner, const QString& ACaption, const QString& AFileName,
                          const QString& APassword);

    QString Password() const;

private:
    QLineEdit* FPassword;
};
