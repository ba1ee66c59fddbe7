/*
 * Builds one line of UTF-8 text that stamps a date and time into a document, ending with the line
 * end the caller passes; the overload without a time reads the local clock and hands it to the
 * other.
 */
#include "editor/timestamp.h"

namespace editor {

QByteArray time_stamp_line(const QDateTime &t, const QByteArray &lineEnd) {
    const QDate d = t.date();
    const QTime tm = t.time();
    // Written with the unit characters first and then replaced, as the stamp form is defined.
    QString s = QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
    // The smallest non-zero unit decides the length: 14:05:00 ends in "14:5:" and 10:00:30 in
    // "10:0:30", while midnight adds nothing after the "-".
    if (tm.second() != 0)
        s += QStringLiteral("%1时%2分%3秒").arg(tm.hour()).arg(tm.minute()).arg(tm.second());
    else if (tm.minute() != 0)
        s += QStringLiteral("%1时%2分").arg(tm.hour()).arg(tm.minute());
    else if (tm.hour() != 0)
        s += QStringLiteral("%1时").arg(tm.hour());
    s.prepend(QLatin1Char('#'));
    s.replace(QStringLiteral("年"), QStringLiteral("/"));
    s.replace(QStringLiteral("月"), QStringLiteral("/"));
    s.replace(QStringLiteral("日"), QStringLiteral("-"));
    s.replace(QStringLiteral("时"), QStringLiteral(":"));
    s.replace(QStringLiteral("分"), QStringLiteral(":"));
    s.remove(QStringLiteral("秒"));
    return s.toUtf8() + lineEnd;
}

QByteArray time_stamp_line(const QByteArray &lineEnd) {
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return time_stamp_line(now, lineEnd);
}

} // namespace editor
