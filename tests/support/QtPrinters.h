/*
 * GoogleTest finds these overloads by argument-dependent lookup when it prints a value, so they
 * belong in the global namespace, beside Qt's types.
 */
#pragma once

#include <ostream>

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

// Readable failure messages for Qt's text types; every test file gets these.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    // Quoting each text keeps {"a, b"} apart from {"a", "b"}; an empty list prints as {}.
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

inline void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ')';
}

inline void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << " x " << size.height();
}
