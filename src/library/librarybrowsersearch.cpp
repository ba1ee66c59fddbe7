// The library browser's search by meaning and its suggestions: result lists in the description
// box whose names are links to their entries.

#include "library/descriptionstore.h"
#include "library/functiontreeview.h"
#include "library/librarybrowser.h"
#include "platform/statusbar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QUrl>

namespace library {

namespace {

const QString kEntryScheme = QStringLiteral("tarvolen-entry:");

QString entryLink(const QByteArray &name) {
    return QStringLiteral("<a href=\"%1%2\">%3</a>")
        .arg(kEntryScheme, QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(name))),
             QString::fromUtf8(name).toHtmlEscaped());
}

// A query as the box quotes it: long pastes are cut short.
QString quoted(const QString &query) {
    constexpr qsizetype kShown = 40;
    const QString shown = query.size() > kShown ? query.left(kShown) + u'…' : query;
    return shown.toHtmlEscaped();
}

} // namespace

const DescriptionSearch &LibraryBrowser::description_search() {
    const SearchSource now{m_store.isOpen() ? m_store.path() : QString(), m_store.recordCount(),
                           m_tree->tree_count()};
    if (now == m_searchSource)
        return m_search;
    std::vector<QByteArray> names;
    for (const QByteArray &name : leaf_names().split(' '))
        if (!name.isEmpty())
            names.push_back(name);
    m_search.reset(entries_from_store(m_store, names));
    m_searchSource = now;
    return m_search;
}

void LibraryBrowser::showLinks(const QStringList &htmlLines) {
    m_descriptionBox->clear();
    for (const QString &line : htmlLines)
        m_descriptionBox->appendHtml(line);
    m_descriptionBox->moveCursor(QTextCursor::Start);
    setDescriptionOwner(-1);
}

bool LibraryBrowser::show_suggestions(const QByteArray &word) {
    const QList<QByteArray> names = description_search().closest_names(word);
    if (names.isEmpty())
        return false;
    QStringList lines{
        QStringLiteral("函数库中没有“%1”。您要找的是不是：").arg(quoted(QString::fromUtf8(word)))};
    for (const QByteArray &name : names)
        lines << entryLink(name);
    showLinks(lines);
    return true;
}

bool LibraryBrowser::show_search_results(const QString &query, bool selectBest) {
    const DescriptionSearch &search = description_search();
    const QList<QByteArray> names = search.search(query);
    if (names.isEmpty())
        return false;
    QStringList lines{QStringLiteral("与“%1”有关的函数（%2 个，点击名字查看说明）：")
                          .arg(quoted(query.simplified()))
                          .arg(names.size())};
    for (const QByteArray &name : names) {
        QString summary;
        if (lookup_description(m_store, name))
            summary = DescriptionSearch::summary_of(
                QString::fromUtf8(m_store.store_read(RecordStore::kDescriptionField)));
        lines << entryLink(name) + QStringLiteral("：") + summary.toHtmlEscaped();
    }
    showLinks(lines);
    // The best one is selected, as a found name is, without replacing the list by its text.
    if (const int best = selectBest ? item_named(names.constFirst()) : -1; best >= 0) {
        m_tree->tree_expand(m_tree->tree_parent(best));
        m_tree->set_current_item(best);
        m_tree->scrollTo(m_tree->currentIndex());
    }
    m_status->set_status(0, QStringLiteral("状态：找到 %1 个与“%2”有关的函数")
                                .arg(names.size())
                                .arg(query.simplified().left(40)));
    return true;
}

bool LibraryBrowser::eventFilter(QObject *watched, QEvent *event) {
    // Only mouse events are looked at: the box may be half destroyed when others come.
    if ((event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease) ||
        watched != m_descriptionBox->viewport())
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        const auto *move = static_cast<QMouseEvent *>(event);
        const bool onLink =
            m_descriptionBox->anchorAt(move->position().toPoint()).startsWith(kEntryScheme);
        m_descriptionBox->viewport()->setCursor(onLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *release = static_cast<QMouseEvent *>(event);
        const QString href = m_descriptionBox->anchorAt(release->position().toPoint());
        // A drag that selects text and ends on a link is no click on it.
        if (release->button() == Qt::LeftButton && href.startsWith(kEntryScheme) &&
            !m_descriptionBox->textCursor().hasSelection()) {
            const QByteArray name =
                QUrl::fromPercentEncoding(href.sliced(kEntryScheme.size()).toLatin1()).toUtf8();
            show_function(name);
            // The release goes on to the box too, which ends its own handling of the click.
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace library
