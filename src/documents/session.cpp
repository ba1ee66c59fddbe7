/*
 * Carries the list of open files and their view states from one run to the next. capture_session()
 * builds a Session from the set, write_session() and read_session() move it through one QSettings
 * group, and restore_session() opens the files again. Since files and settings may have changed in
 * between, numbers are checked twice: reading drops negative or unreadable values, and restoring
 * fits positions and folds to the text actually loaded.
 */
#include "documents/session.h"

#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace documents {

namespace {
using SB = QsciScintillaBase;

const QString kGroup = QStringLiteral("session");

// A position from another run of the program: inside the text and on a character's start, even
// when the file changed since.
long clamped(editor::EditorControl &view, long position) {
    const long length = view.send(SB::SCI_GETLENGTH);
    position = std::clamp(position, 0L, length);
    const long before = view.send(SB::SCI_POSITIONBEFORE, static_cast<unsigned long>(position));
    const long after = view.send(SB::SCI_POSITIONAFTER, static_cast<unsigned long>(before));
    return after == position ? position : before;
}
} // namespace

Session capture_session(const DocumentSet &set) {
    Session session;
    for (Document *document : set.documents()) {
        if (document->path().isEmpty())
            continue;
        // Read before the append, the size is the index this entry is about to get. Skipped
        // untitled texts don't count: with an untitled text, a.pl and b.pl open and b.pl current,
        // the result is 1. If the untitled text is current, it stays -1.
        if (document == set.current())
            session.current = static_cast<int>(session.documents.size());
        session.documents.append({document->path(), set.viewState(document)});
    }
    return session;
}

void write_session(QSettings &settings, const Session &session) {
    // Clears the old group first, or the entries of a longer earlier session would stay behind the
    // new, shorter array.
    settings.remove(kGroup);
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("current"), session.current);
    settings.beginWriteArray(QStringLiteral("documents"),
                             static_cast<int>(session.documents.size()));
    for (int i = 0; i < session.documents.size(); ++i) {
        const SessionEntry &entry = session.documents[i];
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("path"), entry.path);
        settings.setValue(QStringLiteral("anchor"), qint64(entry.view.anchor));
        settings.setValue(QStringLiteral("caret"), qint64(entry.view.caret));
        settings.setValue(QStringLiteral("firstLine"), qint64(entry.view.firstVisibleLine));
        QStringList folds;
        // Folds are stored as one string of line numbers, such as "3 10"; no folds give an empty
        // string.
        for (long line : entry.view.foldedLines)
            folds << QString::number(line);
        settings.setValue(QStringLiteral("folds"), folds.join(QLatin1Char(' ')));
    }
    settings.endArray();
    settings.endGroup();
}

Session read_session(QSettings &settings) {
    Session session;
    settings.beginGroup(kGroup);
    const int count = settings.beginReadArray(QStringLiteral("documents"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        SessionEntry entry;
        entry.path = settings.value(QStringLiteral("path")).toString();
        if (entry.path.isEmpty())
            continue;
        // A missing or unreadable number converts to 0, and a negative one is raised to 0. The
        // upper limit depends on the text and is applied in restore_session().
        entry.view.anchor = std::max(0LL, settings.value(QStringLiteral("anchor")).toLongLong());
        entry.view.caret = std::max(0LL, settings.value(QStringLiteral("caret")).toLongLong());
        entry.view.firstVisibleLine =
            std::max(0LL, settings.value(QStringLiteral("firstLine")).toLongLong());
        const QStringList folds = settings.value(QStringLiteral("folds"))
                                      .toString()
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &fold : folds) {
            bool ok = false;
            const long line = fold.toLong(&ok);
            // Bad parts are dropped one by one: "3 x -2 10" yields 3 and 10.
            if (ok && line >= 0)
                entry.view.foldedLines.push_back(line);
        }
        // DocumentSet::restoreViewState() takes the last fold as the largest, and the stored
        // string may be in any order.
        std::sort(entry.view.foldedLines.begin(), entry.view.foldedLines.end());
        session.documents.append(entry);
    }
    settings.endArray();
    // "current" lies in the group beside the array, so it can be read only after endArray().
    const int current = settings.value(QStringLiteral("current"), -1).toInt();
    settings.endGroup();
    session.current = current >= 0 && current < session.documents.size() ? current : -1;
    return session;
}

int restore_session(DocumentCommands &commands, const Session &session, QStringList *skipped) {
    DocumentSet &set = *commands.set();
    editor::EditorControl &view = *commands.editor();
    Document *current = nullptr;
    int opened = 0;
    for (int i = 0; i < session.documents.size(); ++i) {
        const SessionEntry &entry = session.documents[i];
        // A file gone since is no reason for a question at start-up.
        const QFileInfo info(entry.path);
        if (!info.isFile() || !info.isReadable() || !commands.open_file(entry.path)) {
            if (skipped)
                skipped->append(entry.path);
            continue;
        }
        ++opened;
        // Relies on a successful open_file() leaving the opened document current. The view then
        // shows its text, which the length and line checks below are measured against.
        Document *document = set.current();
        Document::ViewState state = entry.view;
        state.anchor = clamped(view, state.anchor);
        state.caret = clamped(view, state.caret);
        const long lines = view.send(SB::SCI_GETLINECOUNT);
        // Lines count from 0, so in a text of 100 lines a fold at 99 is kept and one at 100 is
        // dropped.
        std::erase_if(state.foldedLines, [lines](long line) { return line >= lines; });
        set.setViewState(document, state);
        if (i == session.current)
            current = document;
    }
    // Switched only after the loop, because each opening changes the current document. If the
    // wanted file was skipped, the last opening decides what is shown.
    if (current)
        set.setCurrent(current);
    return opened;
}

} // namespace documents
