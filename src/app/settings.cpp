/*
 * Each call reads its text afresh from the program's default settings, so an edited value shows at
 * the next call; a missing key gives the built-in default.
 */
#include "app/settings.h"

#include <QSettings>

namespace app::settings {

namespace {
QString value(const char *key, const QString &fallback) {
    return QSettings().value(QLatin1String(key), fallback).toString();
}
} // namespace

QString homePage() {
    return value("about/homePage", QStringLiteral("https://tarvolen.org/"));
}

QString contactText() {
    return value("about/contact", QStringLiteral("电子邮件：support@tarvolen.org\r\n"
                                                 "欢迎来信反馈问题和建议。"));
}

} // namespace app::settings
