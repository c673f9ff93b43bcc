#pragma once

#include <QByteArray>
#include <QString>

// The page's text: the charset of the Content-Type header, else of a meta tag in the page, else UTF-8
// when the bytes are valid UTF-8, else Windows-1252.
QString DecodePage(const QByteArray& body, const QByteArray& contentType);
