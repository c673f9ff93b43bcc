#pragma once

#include <QByteArray>
#include <QString>

// A station name, or any other outside text, as it may stand in each place of an answer. Every answer
// puts such a text through the one function of its place, never by hand.

// Text between HTML tags: & < > " ' as character references.
QString HtmlText(const QString& text);
// A quoted HTML attribute's value: the same, so that no quote ends it early.
QString HtmlAttribute(const QString& text);
// One segment of a URL path: UTF-8, every byte but the unreserved ones percent-encoded ("/" as %2F).
QString UrlPathSegment(const QString& text);
// A JSON string with its quotes: control characters, quotes, the backslash, "<", ">", "&" and the line
// and paragraph separators U+2028 and U+2029 escaped, so that it is safe inside a script or a page too.
QByteArray JsonString(const QString& text);
// Text written into an SVG (XML) document as it stands, such as its title: as in HTML, and the characters
// XML 1.0 cannot hold as U+FFFD.
QString SvgText(const QString& text);
// Text that a painter draws on an SVG generator, which escapes the markup itself but writes control
// characters as they are: those XML 1.0 cannot hold as U+FFFD.
QString SvgPainterText(const QString& text);
