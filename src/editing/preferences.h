#pragma once
// The user's editor preferences: values, defaults (the program as it looks without them), and
// their place in QSettings.

#include <QString>

namespace editing {

struct Preferences {
    QString editorFont = QStringLiteral("Courier New");
    int editorFontSize = 12; // points
    QString outputFont = QStringLiteral("Courier New");
    int outputFontSize = 12; // points (16 pixels on a 96 dpi screen)
    int tabWidth = 4;
    bool indentWithSpaces = false;
    bool showWhiteSpace = false;
    bool showLineEnds = false;
    bool wrapLines = false;
    bool highlightCurrentLine = false;
    bool autoCompletion = true;
    int completionMinLength = 1; // characters typed before the popup offers words
    bool darkColours = false;
    // The written Enter rule (new lines in column 0) instead of indentation that follows the code.
    bool classicIndentation = false;
    // The lowest severity a code review reports, 1 (everything) to 5 (the gravest only).
    int reviewSeverity = 4;

    friend bool operator==(const Preferences &, const Preferences &) = default;

    // The stored preferences; a value never stored, or out of range, is its default.
    static Preferences load();
    void save() const;
};

} // namespace editing
