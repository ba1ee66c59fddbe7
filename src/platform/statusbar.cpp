#include "platform/statusbar.h"

#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>

namespace platform {

StatusBar::StatusBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("状态条1"));
    m_texts = {QStringLiteral("状态："), QStringLiteral("当前函数："),
               QStringLiteral("是否保存：")};
    updateAccessibleText();
}

void StatusBar::updateAccessibleText() {
    // The parts are painted, so screen readers get their texts from here.
    setAccessibleDescription(
        QStringList(m_texts.begin(), m_texts.end()).join(QStringLiteral("  ")));
}

void StatusBar::setPartWidth(int part, int width) {
    if (part < 0 || part >= kParts)
        return;
    m_widths[part] = width;
    update();
}

void StatusBar::setPartText(int part, const QString &text) {
    if (part < 0 || part >= kParts)
        return;
    m_texts[part] = text;
    updateAccessibleText();
    update();
}

void StatusBar::setPartIcon(int part, const QIcon &icon) {
    if (part < 0 || part >= kParts)
        return;
    m_icons[part] = icon;
    update();
}

QRect StatusBar::partRect(int part) const {
    int left = 0;
    for (int i = 0; i < part; ++i)
        left += std::max(0, m_widths[i]);
    const int w = m_widths[part] < 0 ? std::max(0, width() - left) : m_widths[part];
    return QRect(left, 0, w, height());
}

int StatusBar::minimumPartWidth() const {
    // Room for the picture and a few characters, so a part can always be read.
    return kTextLeft + kMinimumChars * fontMetrics().horizontalAdvance(QChar(0x4E2D));
}

void StatusBar::set_status(int part, const QString &text) {
    // NOTE: the division is read from the window at call time and kept until the next one, so
    // a width read while the window is momentarily narrow (being framed or mapped by a window
    // manager) would hide parts 0 and 1 for good; a part never gets narrower than its minimum.
    const int w = window()->frameGeometry().width();
    const int third = std::max(minimumPartWidth(), static_cast<int>(w / 3.0));
    m_widths[0] = third;
    m_widths[1] = third;
    m_widths[2] = -1;
    if (part >= 0 && part < kParts)
        m_texts[part] = text;
    updateAccessibleText();
    update();
}

void StatusBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int i = 0; i < kParts; ++i) {
        const QRect r = partRect(i).intersected(rect());
        if (r.isEmpty())
            continue;
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 1, -2, -1));
        int x = r.left() + kIconLeft;
        if (!m_icons[i].isNull()) {
            m_icons[i].paint(
                &p, QRect(x, r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize));
            x = r.left() + kTextLeft;
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(x, r.top(), r.right() - x - 2, r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_texts[i]);
    }
}

} // namespace platform
