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
    int sourceLine = 0; // line of the "policy:" field in the table file
};

struct PolicyTableLoad {
    QList<PolicyExplanation> entries;
    QStringList errors; // "line N: reason" for every malformed or incomplete entry
};

PolicyTableLoad parse_policy_table(const QString &text);

// The table built into the program, loaded once; an entry with errors is left out.
const QList<PolicyExplanation> &builtin_policies();

// The explanation of a policy, named with or without "Perl::Critic::Policy::"; null when the
// table has none.
const PolicyExplanation *policy_explanation(const QString &name);

// The lines shown under a finding: what, why and how to fix.
QStringList explanation_lines(const PolicyExplanation &entry);

} // namespace review
