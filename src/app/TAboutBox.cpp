/*
 * Builds a fixed-size About dialog in code, with every control at an absolute position: an empty,
 * centred image label that callers fill through Image(), the web address as a clickable label, and
 * a default OK button that accepts the dialog. A click on the address only re-emits linkClicked,
 * so the caller decides what opening it means.
 */
#include "app/TAboutBox.h"

#include "app/TClickableLabel.h"

#include <QPushButton>

namespace {
constexpr int ClientWidth = 400;
constexpr int ClientHeight = 526;
constexpr int ImageLeft = 20, ImageTop = 16, ImageWidth = 360, ImageHeight = 426;
constexpr int ButtonWidth = 75;
} // namespace

TAboutBox::TAboutBox(QWidget* AOwner, const QString& AWebAddress) : QDialog(AOwner) {
    setWindowTitle(QStringLiteral("About Varnel"));
    setFixedSize(ClientWidth, ClientHeight);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    FImage = new QLabel(this);
    FImage->setObjectName(QStringLiteral("imgAbout"));
    FImage->setGeometry(ImageLeft, ImageTop, ImageWidth, ImageHeight);
    FImage->setAlignment(Qt::AlignCenter);

    auto* Link = new TClickableLabel(this);
    Link->setObjectName(QStringLiteral("lblAboutLink"));
    Link->setText(AWebAddress);
    Link->setAlignment(Qt::AlignCenter);
    // The link sits 12 pixels under the image and spans the image's width: its top is 16 + 426 +
    // 12 = 454.
    Link->setGeometry(ImageLeft, ImageTop + ImageHeight + 12, ImageWidth,
                      Link->sizeHint().height());
    QPalette LinkPalette = Link->palette();
    // The link text takes the window palette's Highlight colour so that it reads as a link.
    LinkPalette.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    Link->setPalette(LinkPalette);
    connect(Link, &TClickableLabel::clicked, this, &TAboutBox::linkClicked);

    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName(QStringLiteral("btnAboutOK"));
    Ok->setDefault(true);
    // The button's x is 400 - 95 = 305, so the 75-pixel button ends 20 pixels from the right edge,
    // in line with the image.
    Ok->setGeometry(ClientWidth - 95, ClientHeight - 45, ButtonWidth, Ok->sizeHint().height());
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
}
