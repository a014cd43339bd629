#pragma once

#include <QLabel>

// A label that reacts to the mouse like a button: the badge and the About
// box's web address.
class TClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit TClickableLabel(QWidget* AParent = nullptr);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
};
