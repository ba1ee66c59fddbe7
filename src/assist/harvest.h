#pragma once
// Enter-key assistance without the editor: scalar-variable harvesting and the opening-line test.

#include <QByteArray>
#include <vector>

namespace assist {

class WordList;

// The variable words of a line's text (line end included, if it has one), in order, before the
// duplicate check. The text runs from the first "$" to the end of the line, its line end left out.
std::vector<QByteArray> variable_words(const QByteArray &lineText);

// Appends each word of variable_words(lineText) that the list does not hold yet.
void harvest_variables(WordList &list, const QByteArray &lineText);

// A line whose text ends with "{" or "(" directly followed by CR LF.
bool is_opening_line(const QByteArray &lineText);

} // namespace assist
