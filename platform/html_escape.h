// Escaping of values written into HTML pages.
//
// Every value that comes from a request or from a database (node paths,
// referrer hosts, language codes: texts anyone on the web can put there)
// reaches a page through one of these. Pages are UTF-8: text and attribute
// values are read as stored text is (platform/code_page.h: valid UTF-8 as
// it stands, other bytes as Windows-1251) before they are escaped, so that
// a name shows as the browser that sent it wrote it. A query value keeps
// its bytes: each one from 0x80 up is written as %XX, and a link carries
// the stored bytes back unchanged, whatever they read as. Plain ids,
// numbers and dotted ASCII names come out byte-identical.
#pragma once

#include <string>
#include <string_view>

namespace tlvx {

// Text of an element, read as UTF-8: & < > " ' as character references.
std::string HtmlText(std::string_view text);

// An attribute value, read as UTF-8, safe inside double quotes, single
// quotes and without quotes: what HtmlText escapes, and also every byte up
// to 0x20 (blank, TAB, CR, LF, ...), DEL, "=" and "`" as numeric
// references, so the value can neither end the attribute nor start another.
std::string HtmlAttr(std::string_view text);

// A value inside a query string: every byte other than A-Z a-z 0-9 "-" "."
// "_" "~" as %XX (upper-case hex), so the result is ASCII, decodes to the
// same bytes and needs no escaping in an attribute either.
std::string UrlArg(std::string_view text);

}  // namespace tlvx
