/*
 * Turns a label into a click source: a left-button release inside the label emits clicked, and a
 * left double-click emits doubleClicked. Both events still reach QLabel.
 */
#include "app/TClickableLabel.h"

#include <QMouseEvent>

TClickableLabel::TClickableLabel(QWidget* AParent) : QLabel(AParent) {
    setCursor(Qt::PointingHandCursor);
}

void TClickableLabel::mouseReleaseEvent(QMouseEvent* AEvent) {
    if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(AEvent);
}

void TClickableLabel::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    if (AEvent->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(AEvent);
}
