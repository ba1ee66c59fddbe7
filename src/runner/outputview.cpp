#include "runner/outputview.h"

#include "editor/scintillanames.h"
#include "runner/linereference.h"

#include <algorithm>

namespace runner {

using SB = QsciScintillaBase;

namespace {
constexpr int kLinkIndicator = 8; // the first indicator free for containers
constexpr long kGreen = 0x00FF00; // colours are 0xBBGGRR
constexpr long kBlack = 0x000000;
constexpr int kFontPixels = 16;
} // namespace

OutputView::OutputView(QWidget *parent) : editor::EditorControl(parent) {
    // A document without style bytes: output is one colour, and a large output then takes
    // half the memory.
    const long document = send(SB::SCI_CREATEDOCUMENT, 0, SB::SC_DOCUMENTOPTION_STYLES_NONE);
    send(SB::SCI_SETDOCPOINTER, 0, document);
    send(SB::SCI_RELEASEDOCUMENT, 0, document);
    send(SB::SCI_SETCODEPAGE, SB::SC_CP_UTF8);
    send(SB::SCI_SETUNDOCOLLECTION, 0);
    // No change notices: nothing here listens, and for each one the Qt binding counts the
    // characters from the start of the text (for accessibility), which made appending to a long
    // output cost time in proportion to all of it.
    send(SB::SCI_SETMODEVENTMASK, 0);
    send(SB::SCI_SETREADONLY, 1);
    for (int margin = 0; margin < 5; ++margin)
        send(SB::SCI_SETMARGINWIDTHN, static_cast<unsigned long>(margin), 0);
    send(SB::SCI_SETHSCROLLBAR, 1);
    send(SB::SCI_SETVSCROLLBAR, 1);
    send(SB::SCI_SETWRAPMODE, SB::SC_WRAP_NONE);
    send(SB::SCI_SETSCROLLWIDTH, 1);
    send(SB::SCI_SETSCROLLWIDTHTRACKING, 1);
    // Keeps the laid-out lines of the page, so that repainting a very long line is cheap.
    send(SB::SCI_SETLAYOUTCACHE, SB::SC_CACHE_PAGE);

    // Green on black, "Courier New" at 16 pixels, normal weight.
    sendString(SB::SCI_STYLESETFONT, SB::STYLE_DEFAULT, "Courier New");
    // NOTE: Scintilla takes the size in points; the Qt port turns them into pixels with the
    // screen's logical resolution.
    const double points = kFontPixels * 72.0 / logicalDpiY();
    send(SB::SCI_STYLESETSIZEFRACTIONAL, SB::STYLE_DEFAULT, std::lround(points * 100));
    send(SB::SCI_STYLESETBOLD, SB::STYLE_DEFAULT, 0);
    send(SB::SCI_STYLESETFORE, SB::STYLE_DEFAULT, kGreen);
    send(SB::SCI_STYLESETBACK, SB::STYLE_DEFAULT, kBlack);
    send(SB::SCI_STYLECLEARALL);
    send(SB::SCI_SETCARETFORE, kGreen);
    send(SB::SCI_SETSELFORE, 1, kBlack);
    send(SB::SCI_SETSELBACK, 1, kGreen);

    send(SB::SCI_INDICSETSTYLE, kLinkIndicator, SB::INDIC_PLAIN);
    send(SB::SCI_INDICSETFORE, kLinkIndicator, 0x40C0FF);
    send(SB::SCI_INDICSETHOVERSTYLE, kLinkIndicator, SB::INDIC_FULLBOX);
    send(SB::SCI_INDICSETHOVERFORE, kLinkIndicator, 0x40C0FF);
    send(SB::SCI_INDICSETSTYLE, kExplanationIndicator, SB::INDIC_TEXTFORE);
    send(SB::SCI_INDICSETFORE, kExplanationIndicator, editor::colour::Amber);
    send(SB::SCI_STYLESETFORE, kExplanationStyle, editor::colour::Amber);
    send(SB::SCI_ANNOTATIONSETVISIBLE, SB::ANNOTATION_STANDARD);
    // The link indicator stays current: every fill but an explanation's is a link.
    send(SB::SCI_SETINDICATORCURRENT, kLinkIndicator);
    send(SB::SCI_SETINDICATORVALUE, 1);

    connect(view(), &SB::SCN_INDICATORRELEASE, this,
            [this](int position, int) { activateAt(position); });
    addKeyDownHandler([this](int key, int modifiers) {
        if (key != 13 || modifiers != 0)
            return true;
        activateAt(currentPos());
        return false;
    });
}

void OutputView::clear() {
    send(SB::SCI_SETREADONLY, 0);
    send(SB::SCI_CLEARALL);
    send(SB::SCI_ANNOTATIONCLEARALL);
    send(SB::SCI_SETREADONLY, 1);
    send(SB::SCI_SETSCROLLWIDTH, 1);
    m_scannedLines = 0;
    m_references.clear();
}

// Lines on the screen (which notes under a line add to) down to the last line with text: the
// empty line after a final line end does not count, so that a view one line high shows the
// last line printed rather than nothing.
long OutputView::linesToShow() const {
    long lines = send(SB::SCI_GETLINECOUNT);
    if (lines > 1 && send(SB::SCI_LINELENGTH, static_cast<unsigned long>(lines - 1)) == 0)
        --lines;
    return send(SB::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(lines));
}

bool OutputView::followsEnd() const {
    return send(SB::SCI_GETFIRSTVISIBLELINE) + send(SB::SCI_LINESONSCREEN) >= linesToShow();
}

// Scrolls without moving the caret or the user's selection.
void OutputView::showEnd() {
    send(SB::SCI_SETFIRSTVISIBLELINE,
         static_cast<unsigned long>(std::max(0L, linesToShow() - send(SB::SCI_LINESONSCREEN))));
}

bool OutputView::append_output(const QByteArray &utf8, bool findLinks) {
    return appendText(utf8, findLinks);
}

bool OutputView::append_explanation(const QByteArray &utf8) {
    const long start = length();
    if (!appendText(utf8, false))
        return false;
    send(SB::SCI_SETINDICATORCURRENT, kExplanationIndicator);
    send(SB::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), length() - start);
    send(SB::SCI_SETINDICATORCURRENT, kLinkIndicator);
    return true;
}

bool OutputView::appendText(const QByteArray &utf8, bool links) {
    if (utf8.isEmpty())
        return true;
    const bool follow = followsEnd();
    send(SB::SCI_SETREADONLY, 0);
    sendString(SB::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
    send(SB::SCI_SETREADONLY, 1);
    if (send(SB::SCI_GETSTATUS) == SB::SC_STATUS_BADALLOC) {
        send(SB::SCI_SETSTATUS, SB::SC_STATUS_OK);
        return false;
    }
    const long lines = send(SB::SCI_GETLINECOUNT);
    if (links)
        scanCompleteLines(lines - 1);
    else
        m_scannedLines = std::max(m_scannedLines, lines - 1);
    if (follow)
        showEnd();
    return true;
}

void OutputView::annotate(const QList<Note> &notes) {
    if (notes.isEmpty())
        return;
    const bool follow = followsEnd();
    // Hidden meanwhile: a visible note costs a relayout of the scroll bars each.
    send(SB::SCI_ANNOTATIONSETVISIBLE, SB::ANNOTATION_HIDDEN);
    for (const Note &note : notes) {
        const QByteArray utf8 = note.text.toUtf8();
        sendString(SB::SCI_ANNOTATIONSETTEXT, static_cast<unsigned long>(note.line),
                   utf8.constData());
        send(SB::SCI_ANNOTATIONSETSTYLE, static_cast<unsigned long>(note.line), kExplanationStyle);
    }
    send(SB::SCI_ANNOTATIONSETVISIBLE, SB::ANNOTATION_STANDARD);
    if (follow)
        showEnd();
}

QString OutputView::annotation(long line) const {
    const long size = send(SB::SCI_ANNOTATIONGETTEXT, static_cast<unsigned long>(line), 0);
    QByteArray utf8(size + 1, '\0'); // room for a terminating NUL, should one be written
    send(SB::SCI_ANNOTATIONGETTEXT, static_cast<unsigned long>(line),
         reinterpret_cast<long>(utf8.data()));
    return QString::fromUtf8(utf8.constData(), size);
}

QString OutputView::tail_text(long maxBytes, long *firstLine) const {
    const long end = length();
    long line = 0;
    long start = 0;
    if (end > maxBytes) {
        line = lineFromPosition(end - maxBytes);
        start = send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        if (start < end - maxBytes) { // the line holding the cut starts too early: left out
            ++line;
            start = line < lineCount()
                        ? send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line))
                        : end;
        }
    }
    *firstLine = line;
    // NOTE: as in scanCompleteLines, the pointer is valid only until the next change.
    const char *text = reinterpret_cast<const char *>(
        send(SB::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), end - start));
    return text ? QString::fromUtf8(text, end - start) : QString();
}

void OutputView::end_of_output() {
    scanCompleteLines(send(SB::SCI_GETLINECOUNT));
}

std::optional<std::pair<OutputView::Link, std::pair<long, long>>>
OutputView::findLink(const char *text, long length) const {
    if (!m_resolver || !text)
        return std::nullopt;
    // The last candidate that names a real file: perl's location comes last on its line.
    const QList<FileReference> candidates = find_file_references(QByteArrayView(text, length));
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it)
        if (const std::optional<QString> target = m_resolver(it->file))
            return std::pair{Link{*target, it->line}, std::pair{long(it->start), long(it->length)}};
    return std::nullopt;
}

void OutputView::scanCompleteLines(long endLine) {
    if (!m_resolver) {
        m_scannedLines = std::max(m_scannedLines, endLine);
        return;
    }
    for (; m_scannedLines < endLine; ++m_scannedLines) {
        const long start = send(SB::SCI_POSITIONFROMLINE, m_scannedLines);
        const long length = send(SB::SCI_LINELENGTH, m_scannedLines);
        // NOTE: the range pointer looks into the document without copying; it stays valid only
        // until the next change.
        const char *text =
            reinterpret_cast<const char *>(send(SB::SCI_GETRANGEPOINTER, start, length));
        const auto link = findLink(text, length);
        if (!link)
            continue;
        send(SB::SCI_INDICATORFILLRANGE, start + link->second.first, link->second.second);
        if (std::find(m_references.begin(), m_references.end(), link->first) == m_references.end())
            m_references.push_back(link->first);
    }
}

std::optional<OutputView::Link> OutputView::linkAt(long outputLine) const {
    if (outputLine < 0 || outputLine >= m_scannedLines)
        return std::nullopt;
    const long start = send(SB::SCI_POSITIONFROMLINE, outputLine);
    const long length = send(SB::SCI_LINELENGTH, outputLine);
    const char *text = reinterpret_cast<const char *>(send(SB::SCI_GETRANGEPOINTER, start, length));
    const auto link = findLink(text, length);
    if (!link)
        return std::nullopt;
    return link->first;
}

std::optional<int> OutputView::linkedScriptLine(long outputLine) const {
    if (const std::optional<Link> link = linkAt(outputLine))
        return link->line;
    return std::nullopt;
}

long OutputView::linkPosition(long outputLine) const {
    if (!linkAt(outputLine))
        return -1;
    const long start = send(SB::SCI_POSITIONFROMLINE, outputLine);
    const long end = send(SB::SCI_GETLINEENDPOSITION, outputLine);
    for (long p = start; p < end; ++p)
        if (send(SB::SCI_INDICATORVALUEAT, kLinkIndicator, p))
            return p;
    return -1;
}

void OutputView::add_link(long position, long length) {
    if (length > 0)
        send(SB::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(position), length);
}

void OutputView::mark_explanation(long position, long length) {
    if (length <= 0)
        return;
    send(SB::SCI_SETINDICATORCURRENT, kExplanationIndicator);
    send(SB::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(position), length);
    send(SB::SCI_SETINDICATORCURRENT, kLinkIndicator);
}

void OutputView::activateAt(long position) {
    if (const std::optional<Link> link = linkAt(lineFromPosition(position)))
        emit linkActivated(link->target, link->line);
}

QString OutputView::plainText() const {
    return QString::fromUtf8(text());
}

} // namespace runner
