/*
 * Carries the preferences between a Preferences value and QSettings. load() starts from the
 * defaults in the struct and replaces each with what is stored, checking numbers against a range;
 * save() writes the fields back as they are, so the ranges are enforced on reading alone. Both
 * sides have to use the same keys.
 */
#include "editing/preferences.h"

#include "assist/codeassist.h"

#include <QSettings>

namespace editing {

namespace {

const QString kGroup = QStringLiteral("首选项/");

// Falls back instead of clamping: a stored font size of 100 with the range 6 to 72 gives the
// default 12, not 72. Text that is no number clears ok and ends the same way.
int boundedInt(const QSettings &s, const QString &key, int fallback, int low, int high) {
    bool ok = false;
    const int v = s.value(kGroup + key, fallback).toInt(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}

} // namespace

Preferences Preferences::load() {
    const QSettings s;
    // Source of the fallbacks, so a default is changed in the struct and nowhere here.
    const Preferences d;
    Preferences p;
    // A stored name that is empty or only spaces counts as not stored, so a font family is never
    // blank after loading.
    auto text = [&](const char *key, const QString &fallback) {
        const QString v = s.value(kGroup + QLatin1String(key), fallback).toString().trimmed();
        return v.isEmpty() ? fallback : v;
    };
    // Not validated: QVariant turns text such as "0" or "false" into false and other non-empty
    // text into true.
    auto flag = [&](const char *key, bool fallback) {
        return s.value(kGroup + QLatin1String(key), fallback).toBool();
    };
    p.editorFont = text("editorFont", d.editorFont);
    p.editorFontSize = boundedInt(s, QStringLiteral("editorFontSize"), d.editorFontSize, 6, 72);
    p.outputFont = text("outputFont", d.outputFont);
    p.outputFontSize = boundedInt(s, QStringLiteral("outputFontSize"), d.outputFontSize, 6, 72);
    p.tabWidth = boundedInt(s, QStringLiteral("tabWidth"), d.tabWidth, 1, 16);
    p.indentWithSpaces = flag("indentWithSpaces", d.indentWithSpaces);
    p.showWhiteSpace = flag("showWhiteSpace", d.showWhiteSpace);
    p.showLineEnds = flag("showLineEnds", d.showLineEnds);
    p.wrapLines = flag("wrapLines", d.wrapLines);
    p.highlightCurrentLine = flag("highlightCurrentLine", d.highlightCurrentLine);
    p.autoCompletion = flag("autoCompletion", d.autoCompletion);
    p.completionMinLength =
        boundedInt(s, QStringLiteral("completionMinLength"), d.completionMinLength, 1, 20);
    p.darkColours = flag("darkColours", d.darkColours);
    p.reviewSeverity = boundedInt(s, QStringLiteral("reviewSeverity"), d.reviewSeverity, 1, 5);
    // Kept under its own key, which the Enter-key assistance reads at start.
    p.classicIndentation = s.value(assist::kClassicIndentKey, d.classicIndentation).toBool();
    return p;
}

// A new field needs a line here and one in load() with the same key; if the keys differ, the field
// silently returns to its default at the next load.
void Preferences::save() const {
    QSettings s;
    s.setValue(kGroup + QStringLiteral("editorFont"), editorFont);
    s.setValue(kGroup + QStringLiteral("editorFontSize"), editorFontSize);
    s.setValue(kGroup + QStringLiteral("outputFont"), outputFont);
    s.setValue(kGroup + QStringLiteral("outputFontSize"), outputFontSize);
    s.setValue(kGroup + QStringLiteral("tabWidth"), tabWidth);
    s.setValue(kGroup + QStringLiteral("indentWithSpaces"), indentWithSpaces);
    s.setValue(kGroup + QStringLiteral("showWhiteSpace"), showWhiteSpace);
    s.setValue(kGroup + QStringLiteral("showLineEnds"), showLineEnds);
    s.setValue(kGroup + QStringLiteral("wrapLines"), wrapLines);
    s.setValue(kGroup + QStringLiteral("highlightCurrentLine"), highlightCurrentLine);
    s.setValue(kGroup + QStringLiteral("autoCompletion"), autoCompletion);
    s.setValue(kGroup + QStringLiteral("completionMinLength"), completionMinLength);
    s.setValue(kGroup + QStringLiteral("darkColours"), darkColours);
    s.setValue(kGroup + QStringLiteral("reviewSeverity"), reviewSeverity);
    // Written without the kGroup prefix, to match the read in load().
    s.setValue(assist::kClassicIndentKey, classicIndentation);
}

} // namespace editing
