#include "review/policies.h"

#include <QFile>
#include <QHash>

namespace review {

namespace {

const QString kPrefix = QStringLiteral("Perl::Critic::Policy::");

bool isComplete(const PolicyExplanation &e) {
    return !e.policy.isEmpty() && e.severity >= 1 && e.severity <= 5 && !e.what.isEmpty() &&
           !e.why.isEmpty() && !e.fix.isEmpty();
}

} // namespace

PolicyTableLoad parse_policy_table(const QString &text) {
    PolicyTableLoad load;
    PolicyExplanation current;
    bool open = false;
    QString severityText;
    auto finish = [&] {
        if (!open)
            return;
        bool ok = false;
        current.severity = severityText.toInt(&ok);
        if (!ok)
            current.severity = 0;
        if (!isComplete(current))
            load.errors << QStringLiteral("line %1: entry lacks a field or has a bad severity")
                               .arg(current.sourceLine);
        else
            load.entries << current;
        current = PolicyExplanation();
        severityText.clear();
        open = false;
    };

    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'#'))
            continue;
        if (line.isEmpty()) {
            finish();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0) {
            load.errors << QStringLiteral("line %1: expected \"field: text\"").arg(i + 1);
            continue;
        }
        const QString field = line.left(colon);
        const QString value = line.mid(colon + 1).trimmed();
        QString *target = nullptr;
        if (field == u"policy") {
            finish();
            open = true;
            current.sourceLine = i + 1;
            target = &current.policy;
        } else if (!open) {
            load.errors << QStringLiteral("line %1: field before any policy").arg(i + 1);
            continue;
        } else if (field == u"severity") {
            target = &severityText;
        } else if (field == u"what") {
            target = &current.what;
        } else if (field == u"why") {
            target = &current.why;
        } else if (field == u"fix") {
            target = &current.fix;
        } else {
            load.errors << QStringLiteral("line %1: unknown field \"%2\"").arg(i + 1).arg(field);
            continue;
        }
        if (!target->isEmpty())
            load.errors
                << QStringLiteral("line %1: field \"%2\" given twice").arg(i + 1).arg(field);
        *target = value;
    }
    finish();
    return load;
}

const QList<PolicyExplanation> &builtin_policies() {
    static const QList<PolicyExplanation> table = [] {
        QFile file(QStringLiteral(":/review/policies.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QList<PolicyExplanation>();
        return parse_policy_table(QString::fromUtf8(file.readAll())).entries;
    }();
    return table;
}

const PolicyExplanation *policy_explanation(const QString &name) {
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> byName;
        const QList<PolicyExplanation> &table = builtin_policies();
        for (qsizetype i = 0; i < table.size(); ++i)
            byName.insert(table.at(i).policy, i);
        return byName;
    }();
    const QString key = name.startsWith(kPrefix) ? name.mid(kPrefix.size()) : name;
    const auto found = index.constFind(key);
    return found == index.constEnd() ? nullptr : &builtin_policies().at(*found);
}

QStringList explanation_lines(const PolicyExplanation &entry) {
    return {entry.what, QStringLiteral("原因：") + entry.why, QStringLiteral("改法：") + entry.fix};
}

} // namespace review
