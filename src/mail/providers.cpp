#include "mail/providers.h"

#include <QSettings>

namespace mail {

QList<MailProvider> loadProviders() {
    static const MailProvider builtIn[] = {
        {QStringLiteral("@163.com"), QStringLiteral("smtp.163.com")},
        {QStringLiteral("@126.com"), QStringLiteral("smtp.126.com")},
        {QStringLiteral("@qq.com"), QStringLiteral("smtp.qq.com")},
    };
    QSettings settings(QStringLiteral("Tarvolen"), QStringLiteral("Tarvolen"));
    QList<MailProvider> providers;
    for (int i = 0; i < 3; ++i) {
        const QString key = QStringLiteral("mail/provider%1/").arg(i);
        MailProvider provider;
        provider.suffix =
            settings.value(key + QStringLiteral("suffix"), builtIn[i].suffix).toString();
        QString host = settings.value(key + QStringLiteral("host"), builtIn[i].host).toString();
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = colon > 0 ? host.mid(colon + 1).toUInt(&ok) : 0;
        if (ok && port > 0 && port <= 65535) {
            provider.port = static_cast<quint16>(port);
            host.truncate(colon);
        }
        provider.host = host;
        providers.append(provider);
    }
    return providers;
}

} // namespace mail
