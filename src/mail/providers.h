#pragma once
// The mail providers offered in the Send window: a mail-domain suffix, its SMTP server and how
// the session with it is secured.

#include "mail/smtpclient.h"

#include <QList>
#include <QString>
#include <optional>

namespace mail {

struct MailProvider {
    QString suffix; // begins with "@"
    QString host;
    quint16 port = 25;
    SessionSecurity security;
};

struct ServerEntry {
    QString host;
    quint16 port = 25;
    bool implicitTls = false;
};

// "smtps://host[:port]" (TLS from the first byte, port 465 unless given), "smtp://host[:port]",
// "host" or "host:port"; port 465 always means TLS from the first byte. A bracketed IPv6
// address may stand for the host. nullopt for an empty host or a bad port.
std::optional<ServerEntry> parseServerEntry(const QString &entry);

// Three providers from the settings (keys "mail/provider<n>/suffix", ".../host",
// ".../allowPlainLogin", ".../caFile", and "mail/caFile" for every provider), each falling back
// to a built-in one.
QList<MailProvider> loadProviders();

} // namespace mail
