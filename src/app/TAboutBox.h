#pragma once

#include <QDialog>

class QLabel;

// The "About Varnel" box: the badge, the maker's web address as a link and
// an OK button, at fixed positions in a fixed-size dialog.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(QWidget* AOwner, const QString& AWebAddress);

    QLabel* Image() const { return FImage; }

signals:
    void linkClicked();

private:
    QLabel* FImage;
};
