/*
 * Turns the text of a server setting into host, port and TLS mode, and builds the list of mail
 * providers from the settings. A stored host entry goes through the same parser as the built-in
 * ones, and one that the parser rejects gives way to the built-in server of that slot. Nothing is
 * kept between calls, so a changed setting takes effect the next time the list is loaded.
 */
#include "mail/providers.h"

#include <QSettings>

namespace mail {

namespace {

constexpr quint16 kSubmissionTlsPort = 465;
constexpr quint16 kSmtpPort = 25;

} // namespace

std::optional<ServerEntry> parseServerEntry(const QString &entry) {
    QString rest = entry.trimmed();
    ServerEntry server;
    bool secureScheme = false;
    if (rest.startsWith(QStringLiteral("smtps://"), Qt::CaseInsensitive)) {
        secureScheme = true;
        rest.remove(0, 8);
    } else if (rest.startsWith(QStringLiteral("smtp://"), Qt::CaseInsensitive)) {
        rest.remove(0, 7);
    }
    // A closing slash would otherwise end up in the host or the port text.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);

    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        server.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = after.mid(1);
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        server.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0)
            portText = rest.mid(colon + 1);
    }
    if (server.host.isEmpty())
        return std::nullopt;
    server.port = secureScheme ? kSubmissionTlsPort : kSmtpPort;
    // An empty port text, also from "host:", keeps the default set above; "0", "70000" or letters
    // reject the whole entry.
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        server.port = static_cast<quint16>(port);
    }
    server.implicitTls = secureScheme || server.port == kSubmissionTlsPort;
    return server;
}

QList<MailProvider> loadProviders() {
    static const struct {
        const char *suffix;
        const char *server;
    } builtIn[] = {
        {"@163.com", "smtps://smtp.163.com:465"},
        {"@126.com", "smtps://smtp.126.com:465"},
        {"@qq.com", "smtps://smtp.qq.com:465"},
    };
    QSettings settings;
    const QString commonCaFile = settings.value(QStringLiteral("mail/caFile")).toString();
    QList<MailProvider> providers;
    for (int i = 0; i < 3; ++i) {
        const QString key = QStringLiteral("mail/provider%1/").arg(i);
        const QString builtInServer = QString::fromLatin1(builtIn[i].server);
        MailProvider provider;
        provider.suffix =
            settings.value(key + QStringLiteral("suffix"), QString::fromUtf8(builtIn[i].suffix))
                .toString();
        std::optional<ServerEntry> server = parseServerEntry(
            settings.value(key + QStringLiteral("host"), builtInServer).toString());
        // The default passed to value() only covers an absent key. A stored but unusable entry,
        // such as an empty one, is caught here, so the dereferences below have a value.
        if (!server)
            server = parseServerEntry(builtInServer);
        provider.host = server->host;
        provider.port = server->port;
        provider.security.implicitTls = server->implicitTls;
        provider.security.allowPlainLogin =
            settings.value(key + QStringLiteral("allowPlainLogin"), false).toBool();
        // The provider's own file is added after the common one and does not replace it.
        for (const QString &file :
             {commonCaFile, settings.value(key + QStringLiteral("caFile")).toString()})
            if (!file.isEmpty())
                provider.security.caFiles.append(file);
        providers.append(provider);
    }
    return providers;
}

} // namespace mail
