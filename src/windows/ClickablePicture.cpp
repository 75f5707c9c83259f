/*
 * Turns a left-button release inside the label into clicked(); any other release goes to QLabel's
 * handling.
 */
#include "ClickablePicture.h"

#include <QMouseEvent>

void ClickablePicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
