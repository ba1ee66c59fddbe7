/*
 * Runs a formatter or a critic on the current document and brings the result back to the document
 * and the output page. Each run first stores a Snapshot, which the result handlers use to find the
 * document, to drop a result whose text has changed meanwhile, and to translate lines and columns.
 * Formatting is applied in one edit, while findings are listed and marked in parts over several
 * turns of the event loop. Output gathers in m_page between beginOutput and flushOutput, and
 * m_links then leads clicks back to document lines. Runs share m_snapshot, so they must not
 * overlap.
 */
#include "review/reviewcontroller.h"

#include "diagnostics/explainedoutput.h"
#include "documents/document.h"
#include "documents/documentset.h"
#include "editing/preferences.h"
#include "editor/editorcontrol.h"
#include "linemarks/linemarkers.h"
#include "platform/statusbar.h"
#include "platform/toolkit.h"
#include "review/policies.h"
#include "review/reviewmarks.h"
#include "runner/outputview.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeySequence>
#include <QTimer>

namespace review {

using SB = QsciScintillaBase;

namespace {

// A part of the findings is shown per turn of the event loop: this many at a time, until the
// part has taken this long.
constexpr qsizetype kFindingsPerBatch = 128;
// The clock is looked at only between batches, so a part can run past this by up to one batch.
constexpr qint64 kPartMs = 15;

const QString kBusyMessage =
    QStringLiteral("正在格式化或审查代码，请等它结束，或用“停止”（Shift+F5）结束它。");

QString findingLine(const CriticFinding &f) {
    return QStringLiteral("第 %1 行第 %2 列：%3（%4，严重度 %5）")
        .arg(f.line)
        .arg(f.column)
        .arg(f.message, f.policy)
        .arg(f.severity);
}

// Makes a line read back from the output page comparable with the text stored in m_links, which
// has no line end.
QString withoutLineEnd(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// A last line without '\n' counts as a line, but the empty rest after a final '\n' does not:
// "a\nb" and "a\nb\n" both give 2, and empty text gives 0.
qsizetype lineCountOf(const QByteArray &text) {
    return text.count('\n') + (text.endsWith('\n') || text.isEmpty() ? 0 : 1);
}

} // namespace

ReviewController::ReviewController(documents::DocumentSet *documents, runner::OutputView *output,
                                   platform::StatusBar *status, std::function<void()> showOutput,
                                   QObject *parent)
    : QObject(parent), m_documents(documents), m_editor(documents->view()), m_output(output),
      m_status(status), m_showOutput(std::move(showOutput)),
      m_marks(new ReviewMarks(documents->view(), this)) {
    m_formatAction = new QAction(QStringLiteral("格式化代码"), this);
    m_formatAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    m_formatAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_formatAction, &QAction::triggered, this, &ReviewController::format_code);
    m_reviewAction = new QAction(QStringLiteral("代码审查"), this);
    m_reviewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    m_reviewAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_reviewAction, &QAction::triggered, this, &ReviewController::review_code);

    connect(&m_tidy, &TidyRunner::finished, this, &ReviewController::onTidied);
    connect(&m_critic, &CriticRunner::finished, this, &ReviewController::onReviewed);
    // This fires for a release on any indicator of the page, so onOutputClicked has to find out
    // whether the line is one of its own links.
    connect(m_output->view(), &SB::SCN_INDICATORRELEASE, this,
            [this](int position, int) { onOutputClicked(position); });
    // Findings belong to their document.
    connect(m_documents, &documents::DocumentSet::aboutToSwitch, this,
            [this](documents::Document *from) { m_switchingFrom = from; });
    // Each of the two signals carries one side of the switch, so the document being left is
    // remembered from aboutToSwitch until the new one is known here.
    connect(m_documents, &documents::DocumentSet::currentChanged, this,
            [this](documents::Document *to) { m_marks->switch_document(m_switchingFrom, to); });
    connect(m_documents, &documents::DocumentSet::documentRemoved, this,
            [this](documents::Document *gone) { m_marks->forget_document(gone); });
}

// Members declared after the runners, such as m_page and m_presentation, are destroyed before
// them. A finished signal sent while a runner is being destroyed would reach handlers whose data
// is already gone, hence the disconnects.
ReviewController::~ReviewController() {
    // The runners end their processes as they go; nothing is reported to a dying window.
    m_tidy.disconnect(this);
    m_critic.disconnect(this);
}

// While findings are being placed perlcritic has already finished, so stopping the runners would
// not end that phase; it is closed here, with the same summary text a stopped run has.
void ReviewController::stop() {
    m_tidy.stop();
    m_critic.stop();
    if (m_presentation.active)
        endPresentation(CriticResult{CriticResult::Outcome::Stopped, {}, {}}.summary(), true);
}

// Has to be asked before takeSnapshot: a new snapshot would replace the one that the running
// tool's result is still to be matched against.
bool ReviewController::refuseWhileBusy() {
    if (!is_busy())
        return false;
    platform::message_box(kBusyMessage);
    return true;
}

void ReviewController::takeSnapshot(bool selectionOnly) {
    Snapshot s;
    s.document = m_documents->current();
    s.text = m_editor->text();
    s.encoding = m_editor->encoding();
    const long last = std::max(0L, m_editor->lineCount() - 1);
    s.firstLine = 0;
    s.lastLine = int(last);
    const long anchor = m_editor->send(SB::SCI_GETANCHOR);
    const long caret = m_editor->currentPos();
    if (selectionOnly && anchor != caret) {
        const long from = std::min(anchor, caret);
        const long to = std::max(anchor, caret);
        s.firstLine = int(m_editor->lineFromPosition(from));
        s.lastLine = int(m_editor->lineFromPosition(to));
        // A selection that ends at the start of a line does not take that line.
        if (s.lastLine > s.firstLine &&
            m_editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(s.lastLine)) == to)
            --s.lastLine;
    }
    s.caretLine = m_editor->lineFromPosition(caret);
    s.caretRow = s.caretLine - m_editor->send(SB::SCI_DOCLINEFROMVISIBLE,
                                              m_editor->send(SB::SCI_GETFIRSTVISIBLELINE));
    const QByteArray lines = s.firstLine == 0 && s.lastLine == last
                                 ? s.text
                                 : line_range(s.text, s.firstLine, s.lastLine);
    // Kept after the run as well, because perlcritic's columns count bytes of exactly this text.
    s.toolBytes = text::fromDocument(lines, s.encoding);
    m_snapshot = s;
}

void ReviewController::format_code() {
    if (refuseWhileBusy())
        return;
    takeSnapshot(true);
    const documents::Document *document = m_snapshot.document;
    const QString directory =
        document && !document->path().isEmpty() ? QFileInfo(document->path()).absolutePath() : "";
    // In Scintilla an indent of 0 means that the tab width is used, so that width is what the
    // formatter must be given.
    long indent = m_editor->send(SB::SCI_GETINDENT);
    if (indent <= 0)
        indent = m_editor->send(SB::SCI_GETTABWIDTH);
    status(QStringLiteral("状态：正在格式化代码"));
    m_tidy.start(m_snapshot.toolBytes, m_snapshot.encoding, directory, int(indent),
                 m_editor->send(SB::SCI_GETUSETABS) != 0);
    emit busyChanged(is_busy());
}

void ReviewController::review_code() {
    if (refuseWhileBusy())
        return;
    takeSnapshot(false);
    const documents::Document *document = m_snapshot.document;
    // A document without a path gives an empty directory, which start_text takes as the current
    // one. For a saved document it is the folder where perlcritic looks for .perlcriticrc.
    const QString directory =
        document && !document->path().isEmpty() ? QFileInfo(document->path()).absolutePath() : "";
    // Read anew for each review, so a changed preference counts from the next one on.
    m_critic.set_severity(editing::Preferences::load().reviewSeverity);
    status(QStringLiteral("状态：正在审查代码"));
    m_critic.start_text(m_snapshot.toolBytes, directory);
    emit busyChanged(is_busy());
}

// Compares the whole text, so an edit outside the formatted lines counts as a change, while one
// that was undone again does not. A closed document counts as changed, which keeps callers from
// touching it.
bool ReviewController::textChangedMeanwhile() const {
    documents::Document *document = m_snapshot.document;
    if (!document || !m_documents->contains(document))
        return true;
    bool changed = true;
    m_documents->withDocument(document, [&] { changed = m_editor->text() != m_snapshot.text; });
    return changed;
}

// formatFinished is sent at the end whatever the outcome, also when the result was dropped because
// the text had changed.
void ReviewController::onTidied(const TidyResult &result) {
    emit busyChanged(is_busy());
    switch (result.outcome) {
    case TidyResult::Outcome::Tidied:
        if (textChangedMeanwhile()) {
            status(QStringLiteral("状态：格式化期间代码有改动，结果未采用，请重新格式化"));
            break;
        }
        applyFormatted(result);
        break;
    case TidyResult::Outcome::Missing:
        tellMissing(result.summary());
        break;
    case TidyResult::Outcome::Refused:
        platform::message_box(result.summary(), platform::Buttons::Ok, platform::Icon::Error);
        status(QStringLiteral("状态：") + result.summary());
        break;
    default:
        showTidyErrors(result);
        break;
    }
    emit formatFinished(result);
}

void ReviewController::applyFormatted(const TidyResult &result) {
    const Snapshot &s = m_snapshot;
    const QByteArray before = line_range(s.text, s.firstLine, s.lastLine);
    const QByteArray after = text::toDocument(result.text, s.encoding);
    if (before == after) {
        status(QStringLiteral("状态：格式化完成，代码无需改动"));
        return;
    }
    // Only the lines that differ are replaced, so bookmarks and folds elsewhere stay.
    qsizetype prefix = 0;
    // Bounds both scans below. The tail scan gets only what the prefix leaves of the shorter text,
    // so the two can't claim the same bytes: going from "a\n" to "a\na\n" the prefix takes 2
    // bytes, the tail gets none, and the second line is inserted.
    const qsizetype shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    prefix = before.lastIndexOf('\n', prefix - 1) + 1;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    while (suffix > 0 && before.at(before.size() - suffix - 1) != '\n')
        --suffix;
    const QByteArray middle = after.mid(prefix, after.size() - prefix - suffix);

    // Only a document on screen has its caret and scroll position put back below.
    const bool shown = m_documents->current() == s.document;
    const long oldLines = long(lineCountOf(before));
    const long newLines = long(lineCountOf(after));
    m_documents->withDocument(s.document, [&] {
        const long rangeStart =
            m_editor->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(s.firstLine));
        const long from = rangeStart + long(prefix);
        // Both ends are positions in the old text, which the document still holds, so the end is
        // reckoned from before and not from after.
        const long to = rangeStart + long(before.size() - suffix);
        // Groups the replacement so that a single undo takes the formatting back.
        m_editor->send(SB::SCI_BEGINUNDOACTION);
        m_editor->send(SB::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
        m_editor->sendString(SB::SCI_REPLACETARGET, static_cast<unsigned long>(middle.size()),
                             middle.constData());
        m_editor->send(SB::SCI_ENDUNDOACTION);
    });
    if (shown) {
        // The caret stays on its code line, as far down the screen as it was.
        long line = s.caretLine;
        if (line > s.lastLine)
            line += newLines - oldLines;
        else if (line >= s.firstLine)
            line = s.firstLine + map_line(before, int(line - s.firstLine), after);
        const long position =
            m_editor->send(SB::SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line));
        m_editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(position));
        // Document lines are turned into display lines first, as folded lines take no room on the
        // screen. Near the top of the document the difference can fall below 0, which is cut off.
        m_editor->send(
            SB::SCI_SETFIRSTVISIBLELINE,
            static_cast<unsigned long>(std::max(
                0L, m_editor->send(SB::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line)) -
                        s.caretRow)));
    }
    status(QStringLiteral("状态：") + result.summary());
}

void ReviewController::showTidyErrors(const TidyResult &result) {
    const documents::Document *document = m_snapshot.document;
    beginOutput(QStringLiteral("格式化代码：%1").arg(document ? document->displayName() : ""));
    for (const TidyMessage &message : result.messages) {
        if (message.line > 0)
            addLinked(QStringLiteral("第 %1 行：%2")
                          .arg(m_snapshot.firstLine + message.line)
                          .arg(message.text),
                      m_snapshot.firstLine + message.line - 1);
        else
            addLine(message.text);
    }
    addLine(result.summary());
    flushOutput();
    status(QStringLiteral("状态：") + result.summary());
}

// A review whose text is unchanged goes on to the presentation, which sends busyChanged and
// reviewFinished itself when it ends; the other cases send both here.
void ReviewController::onReviewed(const CriticResult &result) {
    const documents::Document *document = m_snapshot.document;
    const QString name = document ? document->displayName() : QString();
    if (result.outcome == CriticResult::Outcome::Reviewed && !textChangedMeanwhile()) {
        beginOutput(
            QStringLiteral("代码审查：%1（严重度 %2 及以上）").arg(name).arg(m_critic.severity()));
        beginPresentation(result); // still busy: reviewFinished follows the last finding
        return;
    }
    emit busyChanged(is_busy());
    switch (result.outcome) {
    case CriticResult::Outcome::Reviewed:
        status(QStringLiteral("状态：审查期间代码有改动，结果未标出，请重新审查"));
        break;
    case CriticResult::Outcome::Missing:
        tellMissing(result.summary());
        break;
    default:
        beginOutput(QStringLiteral("代码审查：%1").arg(name));
        for (const QString &problem : result.problems)
            addLine(problem);
        addLine(result.summary());
        flushOutput();
        status(QStringLiteral("状态：") + result.summary());
        break;
    }
    emit reviewFinished(result);
}

void ReviewController::beginPresentation(const CriticResult &result) {
    m_presentation = Presentation();
    m_presentation.active = true;
    // Copied, because later parts run after the signal that delivered the result has returned.
    m_presentation.result = result;
    // Lines as perlcritic read them, to turn its byte columns into the editor's.
    m_presentation.toolLines = m_snapshot.toolBytes.split('\n');
    // Marks of an earlier review must go before the first part adds new ones.
    changeReviewedMarks([this] { m_marks->clear(); });
    presentPart();
}

// Points m_marks at the reviewed document for the length of change() and then back at the one
// shown, so the user may look at another document while findings are placed. The two switches must
// stay paired, or later marks would go to the wrong document.
void ReviewController::changeReviewedMarks(const std::function<void()> &change) {
    documents::Document *shown = m_documents->current();
    documents::Document *reviewed = m_snapshot.document;
    m_documents->withDocument(reviewed, [&] {
        m_marks->switch_document(shown, reviewed);
        change();
        m_marks->switch_document(reviewed, shown);
    });
}

void ReviewController::presentPart() {
    Presentation &p = m_presentation;
    // A stop between two parts can't call back the timer already queued, so that late call ends
    // here.
    if (!p.active)
        return;
    // Between parts the user may have typed, or closed the document.
    if (!m_snapshot.document || !m_documents->contains(m_snapshot.document)) {
        endPresentation(QStringLiteral("审查的文件已关闭"), false);
        return;
    }
    if (textChangedMeanwhile()) {
        endPresentation(QStringLiteral("审查期间代码有改动，结果未标出，请重新审查"), false);
        return;
    }
    const QList<CriticFinding> &findings = p.result.findings;
    QElapsedTimer clock;
    clock.start();
    const qsizetype batch = m_findingsPerPart > 0 ? m_findingsPerPart : kFindingsPerBatch;
    // The first batch is placed whatever the clock says, so each part makes progress. With
    // m_findingsPerPart at 2, five findings come in parts of 2, 2 and 1. By time, batches of 128
    // follow one another until 15 ms have passed.
    for (bool first = true; p.next < findings.size(); first = false) {
        if (!first && (m_findingsPerPart > 0 || clock.elapsed() >= kPartMs))
            break;
        QList<ReviewMarks::Mark> marks;
        const qsizetype end = std::min(findings.size(), p.next + batch);
        for (; p.next < end; ++p.next) {
            const CriticFinding &f = findings.at(p.next);
            // A reference into m_explained, good only until the next insertion there, so it is
            // fetched again for each finding.
            const Explained &e = explained(f.policy);
            const long line = f.line - 1;
            addLinked(findingLine(f), line);
            // In full once per policy: hundreds of the same lines would bury the findings (the
            // tips on the code keep the full text everywhere).
            if (!p.explainedPolicies.contains(f.policy)) {
                p.explainedPolicies.insert(f.policy);
                addExplanationLines(e.page, e.lines);
            } else if (e.lines > 0) {
                addExplanationLines(e.again, 1);
            }
            // The column counts bytes in the document's encoding, while marks lie in UTF-8 text: a
            // character of two bytes there may take three here. utf8_offset needs the line's
            // original bytes to convert it.
            const QByteArray lineBytes =
                line < p.toolLines.size() ? p.toolLines.at(line) : QByteArray();
            marks.append(
                {line, utf8_offset(lineBytes, f.column, m_snapshot.encoding),
                 QStringLiteral("%1（%2，严重度 %3）").arg(f.message, f.policy).arg(f.severity) +
                     e.tip});
        }
        // Each part is written out at once and empties m_page, so the list on the page grows in
        // step with the marks.
        flushOutput(false);
        changeReviewedMarks([&] { m_marks->add_marks(marks); });
    }
    if (p.next < findings.size())
        QTimer::singleShot(0, this, &ReviewController::presentPart);
    else
        finishPresentation();
}

void ReviewController::finishPresentation() {
    // Copied before the reset below, which clears the stored result. The reset in turn must come
    // before busyChanged, since is_busy() looks at m_presentation.active.
    const CriticResult result = m_presentation.result;
    m_presentation = Presentation();
    if (!result.problems.isEmpty()) // what perlcritic said besides its findings
        addLine(QStringLiteral("perlcritic 另外输出了："));
    for (const QString &problem : result.problems)
        addLine(problem);
    addLine(result.summary());
    flushOutput();
    status(QStringLiteral("状态：") + result.summary());
    emit busyChanged(is_busy());
    emit reviewFinished(result);
}

// Lines already on the output page stay, with statusText added under them. A stop reports an empty
// Stopped result; in the other cases listeners get the result as perlcritic gave it, findings
// included, though no mark is left.
void ReviewController::endPresentation(const QString &statusText, bool stopped) {
    CriticResult result;
    if (stopped)
        result.outcome = CriticResult::Outcome::Stopped;
    else
        result = m_presentation.result;
    m_presentation = Presentation();
    // Part of the findings would mislead: none stay on the code.
    if (m_snapshot.document && m_documents->contains(m_snapshot.document))
        changeReviewedMarks([this] { m_marks->clear(); });
    addLine(statusText);
    flushOutput();
    status(QStringLiteral("状态：") + statusText);
    emit busyChanged(is_busy());
    emit reviewFinished(result);
}

// A policy without an explanation is stored too, as an empty Explained with lines at 0, so it is
// looked up just once and adds nothing to the page or the tip.
const ReviewController::Explained &ReviewController::explained(const QString &policy) {
    auto found = m_explained.constFind(policy);
    if (found != m_explained.constEnd())
        return *found;
    Explained e;
    if (const PolicyExplanation *entry = policy_explanation(policy)) {
        const QStringList lines = explanation_lines(*entry);
        for (const QString &line : lines)
            e.page += (diagnostics::kExplanationIndent + line).toUtf8() + '\n';
        // Must equal the number of line ends in page, because addExplanationLines adds it to the
        // line count that later links are placed by.
        e.lines = long(lines.size());
        e.tip = u'\n' + lines.join(u'\n');
        e.again =
            (diagnostics::kExplanationIndent + QStringLiteral("（说明见上文此规则第一次出现处）"))
                .toUtf8() +
            '\n';
    }
    return *m_explained.insert(policy, e);
}

// Starts a fresh page and has to come before the add calls. The old links go with the old text, as
// their keys are line numbers of it.
void ReviewController::beginOutput(const QString &heading) {
    m_output->clear();
    m_links.clear();
    m_page = Page();
    m_linkDocument = m_snapshot.document;
    if (m_showOutput)
        m_showOutput();
    addLine(heading);
}

void ReviewController::addLine(const QString &text) {
    m_page.text += text.toUtf8() + '\n';
    ++m_page.lines;
}

void ReviewController::addLinked(const QString &text, long line) {
    const QByteArray utf8 = text.toUtf8();
    m_page.links.append({m_page.text.size(), utf8.size(), m_page.lines, line, text});
    addLine(text);
}

void ReviewController::addExplanationLines(const QByteArray &utf8, long lines) {
    if (lines <= 0)
        return;
    const qsizetype start = m_page.text.size();
    m_page.text += utf8;
    m_page.lines += lines;
    m_page.explanations.append({start, utf8.size()});
}

void ReviewController::flushOutput(bool findLinks) {
    // NOTE: one append for the whole page; appending line by line scrolled the view each time,
    // some 0.25 ms a line, which made hundreds of findings hold the window up.
    const long start = m_output->length();
    const long firstLine = m_output->lineCount() - 1;
    m_output->append_output(m_page.text, findLinks);
    for (const auto &[offset, length] : std::as_const(m_page.explanations))
        m_output->mark_explanation(start + long(offset), long(length));
    for (const Page::Link &link : std::as_const(m_page.links)) {
        m_output->add_link(start + long(link.offset), long(link.length));
        m_links.insert(firstLine + link.outputLine, {link.line, link.text});
    }
    m_output->end_of_output();
    // The next part starts counting from 0 again.
    m_page = Page();
}

void ReviewController::onOutputClicked(int position) {
    const long outputLine = m_output->lineFromPosition(position);
    const auto link = m_links.constFind(outputLine);
    // The page may show another tool's output by now.
    if (link == m_links.constEnd() ||
        withoutLineEnd(m_output->lineText(outputLine)) != link->second)
        return;
    if (!m_linkDocument || !m_documents->contains(m_linkDocument)) {
        status(QStringLiteral("状态：审查的文件已关闭"));
        return;
    }
    // The editor shows one document at a time, so the linked one must be made current before going
    // to the line.
    m_documents->setCurrent(m_linkDocument);
    linemarks::go_to_line(*m_editor, link->first);
    platform::set_focus(m_editor);
}

// The status bar is optional; without one the text is dropped.
void ReviewController::status(const QString &text) {
    if (m_status)
        m_status->set_status(0, text);
}

void ReviewController::tellMissing(const QString &summary) {
    status(QStringLiteral("状态：") + summary);
    platform::message_box(summary + QStringLiteral("\n代码未作任何改动。"), platform::Buttons::Ok,
                          platform::Icon::Error);
}

} // namespace review
