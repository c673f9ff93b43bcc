#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>

// The fuzzer's bytes without a copy; they outlive the call that reads them.
inline QByteArray FuzzBytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
