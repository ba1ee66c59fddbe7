#pragma once
// Perl::Critic's policies explained in Chinese, read from the table built into the program
// (data/review/policies.txt, whose head describes the format).

#include <QList>
#include <QString>
#include <QStringList>

namespace review {

struct PolicyExplanation {
    QString policy;     // e.g. "InputOutput::ProhibitTwoArgOpen"
    int severity = 0;   // Perl::Critic's default severity, 1..5
    QString what;       // what the policy finds
    QString why;        // why it matters
    QString fix;        // how to put it right
    QString wrong;      // a snippet the policy flags; may hold several lines
    QString right;      // the snippet written so that the policy passes it
    QString file;       // the file name the snippets are checked under; empty for any
    QString unchecked;  // why the snippets cannot be checked by perlcritic; empty when they can
    int sourceLine = 0; // line of the "policy:" field in the table file
};

struct PolicyTableLoad {
    QList<PolicyExplanation> entries;
    QStringList errors; // "FILE line N: reason" for every malformed or incomplete entry
};

// source names the table in error messages.
PolicyTableLoad parse_policy_table(const QString &text,
                                   const QString &source = QStringLiteral("policies.txt"));

// The table built into the program, loaded once; an entry with errors is left out.
const QList<PolicyExplanation> &builtin_policies();

// The explanation of a policy, named with or without "Perl::Critic::Policy::"; null when the
// table has none.
const PolicyExplanation *policy_explanation(const QString &name);

// The lines shown under a finding: what, why, how to fix, and the wrong and right snippets (a
// snippet of several lines starts on a line of its own, each of its lines indented).
QStringList explanation_lines(const PolicyExplanation &entry);

} // namespace review
