#include "platform/resourceicons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>
#include <mutex>

// NOTE: resources compiled into a static library are registered only when asked for by name, and
// Q_INIT_RESOURCE may not stand inside a namespace.
static void registerIconResources() {
    Q_INIT_RESOURCE(tarvolen);
}

namespace platform {

namespace {

// Draws one of our SVG files at whatever size is asked, reading it on first use. QIcon's own way
// to an SVG goes through the icon-engine and image-format plugins, which cost the start-up more
// than the drawing does.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QString file) : m_file(std::move(file)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, QIcon::Off));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        const QString key = QStringLiteral("tarvolen-icon:%1:%2x%3:%4")
                                .arg(m_file)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_file);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            m_renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        QPixmap drawn = QPixmap::fromImage(image);
        if (mode != QIcon::Normal && qApp) {
            // Greyed or highlighted as the style does it for any other picture.
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        QPixmapCache::insert(key, drawn);
        return drawn;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SvgIconEngine(m_file); }
    QString key() const override { return QStringLiteral("tarvolen-svg"); }

private:
    QString m_file;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

} // namespace

QIcon themed_icon(const char *themeName, const char *file) {
    static std::once_flag registered;
    std::call_once(registered, registerIconResources);
    const QIcon own(new SvgIconEngine(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file))));
    return themeName ? QIcon::fromTheme(QLatin1String(themeName), own) : own;
}

} // namespace platform
