/*
 * Maps a locale's codeset name to the encoding for new documents and finds the first character GBK
 * cannot hold, by encoding each multi-byte character on its own.
 */
#include "text/localeencoding.h"

#include <QList>
#include <QString>
#include <langinfo.h>

namespace text {

Encoding encoding_for_codeset(const QByteArray &codeset) {
    QByteArray name = asciiLower(codeset);
    // With case, hyphens and underscores gone, "EUC-CN" and "euc_CN" both compare as "euccn".
    name.replace("-", "").replace("_", "");
    for (const char *gb : {"gbk", "gb18030", "gb2312", "euccn", "cp936"})
        if (name == gb)
            return Encoding::Gbk;
    return Encoding::Utf8;
}

Encoding locale_encoding() {
    return encoding_for_codeset(QByteArray(nl_langinfo(CODESET)));
}

std::optional<char32_t> first_character_outside_gbk(const QByteArray &documentBytes) {
    const char *data = documentBytes.constData();
    const qsizetype size = documentBytes.size();
    for (qsizetype i = 0; i < size;) {
        const int len = utf8SequenceLength(data, size, i);
        if (len <= 1) {
            // An invalid byte has length 0 but must still be stepped over, or the loop would never
            // end.
            i += len == 0 ? 1 : len;
            continue;
        }
        const QString character = QString::fromUtf8(data + i, len);
        // GBK's codes are the one- and two-byte codes of GB18030; the rest need four bytes.
        if (encodeGbk(character).size() > 2)
            return character.toUcs4().value(0);
        i += len;
    }
    return std::nullopt;
}

const char *encoding_name(Encoding encoding) {
    return encoding == Encoding::Gbk ? "GBK" : "UTF-8";
}

} // namespace text
