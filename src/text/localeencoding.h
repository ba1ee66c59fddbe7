#pragma once
// The encoding a new document is saved in, and what GBK cannot hold.

#include "text/encoding.h"

#include <QByteArray>
#include <optional>

namespace text {

// GBK for the GB family of codesets (GBK, GB18030, GB2312, EUC-CN), UTF-8 for any other.
Encoding encoding_for_codeset(const QByteArray &codeset);
// From the codeset of the current LC_CTYPE locale.
Encoding locale_encoding();
// The first character of a UTF-8 document that has no GBK code; raw bytes that are no UTF-8 are
// passed over, as saving writes them back unchanged.
std::optional<char32_t> first_character_outside_gbk(const QByteArray &documentBytes);
// "GBK" or "UTF-8".
const char *encoding_name(Encoding encoding);

} // namespace text
