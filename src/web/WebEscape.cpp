/*
 * Rewrites outside text for HTML, SVG, JSON and URL output, keeping no state between calls. The
 * HTML and SVG text functions share EscapeMarkup, whose xml flag widens the set of replaced
 * characters through NotInXml, while JsonString has a walk of its own. These walks go by UTF-16
 * unit, so both halves of a surrogate pair pass through unchanged and in order.
 */
#include "WebEscape.h"

#include <QUrl>

namespace {
bool NotInXml(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xfffe || u == 0xffff;
}

QString EscapeMarkup(const QString& text, bool xml)
{
    QString out;
    // Leaves a quarter spare, 50 units for a text of 40, so that a few references fit without
    // growing the string.
    out.reserve(text.size() + text.size() / 4);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default: {
            const char16_t u = c.unicode();
            // Tab, newline and carriage return stay; the other controls below 0x20, 0x7f and 0x80
            // to 0x9f become U+FFFD in both modes, so xml adds only U+FFFE and U+FFFF here.
            const bool control = (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7f
                || (u >= 0x80 && u < 0xa0);
            if (control || (xml && NotInXml(u)))
                out += QChar(0xfffd);
            else
                out += c;
        }
        }
    }
    return out;
}
} // namespace

QString HtmlText(const QString& text)
{
    return EscapeMarkup(text, false);
}

QString HtmlAttribute(const QString& text)
{
    return EscapeMarkup(text, false);
}

QString UrlPathSegment(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QByteArray JsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20 || u == u'<' || u == u'>' || u == u'&' || u == 0x2028 || u == 0x2029 || u == 0x7f)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out.toUtf8();
}

QString SvgText(const QString& text)
{
    return EscapeMarkup(text, true);
}

QString SvgPainterText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (NotInXml(c.unicode()))
            c = QChar(0xfffd);
    }
    return out;
}
