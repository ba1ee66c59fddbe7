/*
 * Turns a left-button drag on the bar into one dragged signal and leaves the bar itself where it
 * is. The press records the start and shows a rubber band, moves shift that band alone, and the
 * release hides it and emits. The parent supplies the coordinates and holds the band, so the bar
 * needs one before it is pressed.
 */
#include "platform/splitterbar.h"

#include <QMouseEvent>

namespace platform {

SplitterBar::SplitterBar(Qt::Orientation orientation, QWidget *parent)
    : QFrame(parent), m_orientation(orientation) {
    setFrameShape(QFrame::NoFrame);
    setCursor(orientation == Qt::Horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    setAutoFillBackground(true);
}

int SplitterBar::positionFor(const QPoint &globalPos) const {
    const QPoint inParent = parentWidget()->mapFromGlobal(globalPos);
    // Taking off the grab offset keeps the grabbed point under the mouse: a vertical bar gripped 2
    // pixels in and released at parent x 150 gives 148.
    return (m_orientation == Qt::Horizontal ? inParent.y() : inParent.x()) - m_grabOffset;
}

void SplitterBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_start = m_orientation == Qt::Horizontal ? y() : x();
    m_grabOffset = m_orientation == Qt::Horizontal ? event->position().toPoint().y()
                                                   : event->position().toPoint().x();
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Line, parentWidget());
    m_band->setGeometry(geometry());
    m_band->show();
}

void SplitterBar::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging)
        return;
    const int pos = positionFor(event->globalPosition().toPoint());
    QRect r = geometry();
    if (m_orientation == Qt::Horizontal)
        r.moveTop(pos);
    else
        r.moveLeft(pos);
    m_band->setGeometry(r);
}

void SplitterBar::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    if (m_band)
        m_band->hide();
    const int destination = positionFor(event->globalPosition().toPoint());
    if (destination != m_start)
        emit dragged(m_start, destination);
}

} // namespace platform
