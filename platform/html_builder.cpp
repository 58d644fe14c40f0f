/*
 * Defines the out-of-line appenders of THtmlBuilder. Each passes its value through one escaper or
 * formatter (HtmlText, HtmlAttr, UrlArg, FormatFloat, FormatDateTime or StoredTextAsUtf8), then
 * appends the result to html_ and returns the builder so that calls chain.
 */
#include "platform/html_builder.h"

#include "platform/code_page.h"
#include "platform/format_date_time.h"
#include "platform/format_float.h"
#include "platform/html_escape.h"

namespace tlvx {

THtmlBuilder& THtmlBuilder::Text(std::string_view value) {
    html_ += HtmlText(value);
    return *this;
}

THtmlBuilder& THtmlBuilder::Attr(std::string_view value) {
    html_ += HtmlAttr(value);
    return *this;
}

THtmlBuilder& THtmlBuilder::Url(std::string_view value) {
    html_ += UrlArg(value);
    return *this;
}

// An empty value writes the literal markup as it stands, such as "&nbsp;" in an empty table cell;
// any other value is escaped as Text escapes it.
THtmlBuilder& THtmlBuilder::TextOr(std::string_view value, THtmlLiteral whenEmpty) {
    if (value.empty()) html_ += whenEmpty.View();
    else html_ += HtmlText(value);
    return *this;
}

THtmlBuilder& THtmlBuilder::ConfiguredMarkup(std::string_view html) {
    html_ += StoredTextAsUtf8(html);
    return *this;
}

// std::to_string writes plain decimal with a leading minus, so -42 becomes "-42".
THtmlBuilder& THtmlBuilder::Int(int64_t value) {
    html_ += std::to_string(value);
    return *this;
}

THtmlBuilder& THtmlBuilder::Float(THtmlLiteral pattern, double value) {
    html_ += FormatFloat(pattern.View(), value);
    return *this;
}

THtmlBuilder& THtmlBuilder::Date(THtmlLiteral pattern, double dateTime) {
    html_ += FormatDateTime(pattern.View(), dateTime);
    return *this;
}

}  // namespace tlvx
