#pragma once
// The mail providers offered in the Send window: a mail-domain suffix and its SMTP server.

#include <QList>
#include <QString>

namespace mail {

struct MailProvider {
    QString suffix; // begins with "@"
    QString host;
    quint16 port = 25;
};

// Three providers from the settings (organisation and application "Tarvolen", keys
// "mail/provider<n>/suffix" and "mail/provider<n>/host"), each falling back to a built-in one.
// A host may carry a port after a colon ("smtp.example.com:2525").
QList<MailProvider> loadProviders();

} // namespace mail
