#include "assist/harvest.h"

#include "assist/wordlist.h"

#include <boost/regex.hpp>

namespace assist {

namespace {

constexpr auto kFlags = boost::regex::perl | boost::regex::icase;

const boost::regex &harvestPattern() {
    static const boost::regex pattern("[*({'\" ]?\\$\\w+\\d?\\w?[ ,;)}\"]?", kFlags);
    return pattern;
}

const boost::regex &stripPattern() {
    static const boost::regex pattern("[({,;'\"}) ]?", kFlags);
    return pattern;
}

} // namespace

std::vector<QByteArray> variable_words(const QByteArray &lineText) {
    std::vector<QByteArray> words;
    const qsizetype dollar = lineText.indexOf('$');
    if (dollar < 0)
        return words;
    // Only a line-end byte is left out: the last line of the document has none, and its last
    // character belongs to the text.
    qsizetype end = lineText.size();
    if (lineText.endsWith('\n') || lineText.endsWith('\r'))
        --end;
    const std::string s(lineText.constData() + dollar, lineText.constData() + end);

    auto from = s.cbegin();
    boost::smatch match;
    while (boost::regex_search(from, s.cend(), match, harvestPattern())) {
        const std::string stripped = boost::regex_replace(match.str(), stripPattern(), "");
        words.emplace_back(stripped.data(), qsizetype(stripped.size()));
        from = match[0].second;
    }
    return words;
}

void harvest_variables(WordList &list, const QByteArray &lineText) {
    for (const QByteArray &word : variable_words(lineText))
        list.append_if_new(word);
}

bool is_opening_line(const QByteArray &lineText) {
    // Either line end: LF documents indent the same as CR LF ones.
    return lineText.contains("{\r\n") || lineText.contains("(\r\n") || lineText.contains("{\n") ||
           lineText.contains("(\n");
}

} // namespace assist
