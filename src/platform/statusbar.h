#pragma once
// A status bar of three parts, each with an icon and a text. A part's width counts from the right
// edge of the part before it; -1 reaches the end of the bar.

#include <QIcon>
#include <QString>
#include <QWidget>
#include <array>

namespace platform {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);

    static constexpr int kParts = 3;
    int partWidth(int part) const { return m_widths.at(part); }
    void setPartWidth(int part, int width);
    QString partText(int part) const { return m_texts.at(part); }
    // A direct write: the widths stay as they are.
    void setPartText(int part, const QString &text);
    void setPartIcon(int part, const QIcon &icon);
    // Pixel rectangle of a part as drawn.
    QRect partRect(int part) const;

    // Re-divides the bar (W / 3, W / 3, rest, W the main window's outer width, each part at least
    // minimumPartWidth()), then writes one part's text; a part outside 0..2 changes no text.
    void set_status(int part, const QString &text);
    int minimumPartWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleText();
    static constexpr int kIconLeft = 3;
    static constexpr int kIconSize = 16;
    static constexpr int kTextLeft = kIconLeft + kIconSize + 3;
    static constexpr int kMinimumChars = 5;

    std::array<int, kParts> m_widths{150, 200, -1};
    std::array<QString, kParts> m_texts;
    std::array<QIcon, kParts> m_icons;
};

} // namespace platform
