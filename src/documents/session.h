#pragma once
// The open files and where the view stood in each, kept between two runs of the program.

#include "documents/document.h"

#include <QList>
#include <QString>
#include <QStringList>

class QSettings;

namespace documents {

class DocumentCommands;
class DocumentSet;

struct SessionEntry {
    QString path;
    Document::ViewState view;
};

struct Session {
    QList<SessionEntry> documents; // in tab order; new texts without a file are not kept
    int current = -1;              // index into documents, -1 when none was current
};

// What is open now.
Session capture_session(const DocumentSet &set);
void write_session(QSettings &settings, const Session &session);
Session read_session(QSettings &settings);

// Opens the session's files, each at its caret and scroll position, and makes its current one
// current. Files that are gone or cannot be read are left out and listed in skipped; nothing is
// asked about them. Returns how many were opened.
int restore_session(DocumentCommands &commands, const Session &session,
                    QStringList *skipped = nullptr);

} // namespace documents
