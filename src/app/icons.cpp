#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app::icons {

namespace {

void page(QPainter &p, QColor fill = QColor(255, 255, 240)) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(fill);
    QPolygon poly({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)});
    p.drawPolygon(poly);
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
}

void lines(QPainter &p, int from, int to, QColor c = QColor(120, 120, 160)) {
    p.setPen(QPen(c, 1));
    for (int y = from; y <= to; y += 2)
        p.drawLine(5, y, 11, y);
}

void arrow(QPainter &p, QPoint from, QPoint to, QColor c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = QPointF(to - from) / std::max(1.0, QLineF(from, to).length());
    const QPointF n(-d.y(), d.x());
    p.drawLine(QPointF(to), QPointF(to) - d * 4 + n * 3);
    p.drawLine(QPointF(to), QPointF(to) - d * 4 - n * 3);
}

void floppy(QPainter &p, QColor body) {
    p.setPen(QPen(QColor(40, 40, 80), 1));
    p.setBrush(body);
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(4, 9, 7, 5);
}

void panel(QPainter &p, bool bottom) {
    p.setPen(QPen(QColor(60, 60, 100), 1));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 13, 13);
    p.setBrush(QColor(70, 110, 200));
    if (bottom)
        p.drawRect(1, 10, 13, 4);
    else
        p.drawRect(1, 1, 4, 13);
}

void curvedArrow(QPainter &p, bool redo) {
    p.setPen(QPen(QColor(30, 100, 200), 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (redo) {
        path.moveTo(3, 12);
        path.cubicTo(3, 4, 10, 4, 12, 8);
        p.drawPath(path);
        p.drawLine(12, 8, 13, 3);
        p.drawLine(12, 8, 8, 7);
    } else {
        path.moveTo(13, 12);
        path.cubicTo(13, 4, 6, 4, 4, 8);
        p.drawPath(path);
        p.drawLine(4, 8, 3, 3);
        p.drawLine(4, 8, 8, 7);
    }
}

void magnifier(QPainter &p, QColor lens) {
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(lens);
    p.drawEllipse(2, 2, 8, 8);
    p.drawLine(9, 9, 14, 14);
}

void paint(QPainter &p, Glyph g) {
    switch (g) {
    case Glyph::NewFile:
        page(p);
        p.setPen(QPen(QColor(230, 170, 0), 2));
        p.drawLine(11, 9, 11, 15);
        p.drawLine(8, 12, 14, 12);
        break;
    case Glyph::OpenFile:
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(250, 210, 90));
        p.drawRect(1, 5, 13, 9);
        p.drawRect(1, 3, 5, 2);
        arrow(p, QPoint(8, 10), QPoint(12, 1), QColor(30, 140, 40));
        break;
    case Glyph::SaveFile:
        floppy(p, QColor(60, 90, 190));
        break;
    case Glyph::SaveAs:
        floppy(p, QColor(60, 150, 120));
        p.setPen(QPen(QColor(200, 60, 30), 2));
        p.drawLine(9, 14, 15, 8);
        break;
    case Glyph::OutputPanel:
        panel(p, true);
        break;
    case Glyph::FunctionPanel:
        panel(p, false);
        break;
    case Glyph::Undo:
        curvedArrow(p, false);
        break;
    case Glyph::Redo:
        curvedArrow(p, true);
        break;
    case Glyph::FirstLine:
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.drawLine(2, 2, 14, 2);
        arrow(p, QPoint(8, 14), QPoint(8, 5), QColor(30, 100, 200));
        break;
    case Glyph::LastLine:
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.drawLine(2, 14, 14, 14);
        arrow(p, QPoint(8, 2), QPoint(8, 11), QColor(30, 100, 200));
        break;
    case Glyph::TimeStamp:
        p.setPen(QPen(QColor(50, 50, 50), 1));
        p.setBrush(QColor(255, 250, 220));
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(QPen(QColor(200, 30, 30), 2));
        p.drawLine(8, 8, 8, 4);
        p.drawLine(8, 8, 11, 10);
        break;
    case Glyph::SendMail:
        p.setPen(QPen(QColor(80, 80, 80), 1));
        p.setBrush(QColor(250, 245, 225));
        p.drawRect(1, 4, 14, 10);
        p.drawLine(1, 4, 8, 10);
        p.drawLine(15, 4, 8, 10);
        break;
    case Glyph::FindText:
        page(p);
        lines(p, 4, 8);
        magnifier(p, QColor(170, 210, 255, 200));
        break;
    case Glyph::FindFunction:
        p.setPen(QPen(QColor(0, 110, 0), 1));
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("f"));
        magnifier(p, QColor(200, 255, 200, 200));
        break;
    case Glyph::Run:
        p.setPen(QPen(QColor(20, 110, 20), 1));
        p.setBrush(QColor(40, 170, 40));
        p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(14, 8), QPoint(4, 14)}));
        break;
    case Glyph::Contact:
        p.setPen(QPen(QColor(80, 60, 40), 1));
        p.setBrush(QColor(250, 210, 160));
        p.drawEllipse(5, 1, 6, 6);
        p.setBrush(QColor(70, 110, 200));
        p.drawRoundedRect(2, 8, 12, 7, 3, 3);
        break;
    case Glyph::StatusSaved:
        floppy(p, QColor(60, 90, 190));
        break;
    case Glyph::StatusFunction:
        page(p);
        lines(p, 4, 12, QColor(0, 128, 0));
        break;
    case Glyph::StatusState:
        p.setPen(QPen(QColor(30, 80, 160), 1));
        p.setBrush(QColor(120, 170, 240));
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(8, 7, 8, 12);
        p.drawPoint(8, 4);
        break;
    }
}

} // namespace

QIcon icon(Glyph glyph) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, glyph);
    p.end();
    return QIcon(pm);
}

} // namespace app::icons
