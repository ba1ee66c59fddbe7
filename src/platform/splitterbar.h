#pragma once
// A splitter bar that reports a drag as (start, destination): the bar's top edge for a horizontal
// bar, its left edge for a vertical one, in the parent's coordinates. The handler moves the bar.

#include <QFrame>
#include <QRubberBand>

namespace platform {

class SplitterBar : public QFrame {
    Q_OBJECT
public:
    SplitterBar(Qt::Orientation orientation, QWidget *parent = nullptr);
    Qt::Orientation orientation() const { return m_orientation; }

signals:
    void dragged(int start, int destination);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int positionFor(const QPoint &globalPos) const;

    Qt::Orientation m_orientation;
    bool m_dragging = false;
    int m_start = 0;
    int m_grabOffset = 0;
    QRubberBand *m_band = nullptr;
};

} // namespace platform
