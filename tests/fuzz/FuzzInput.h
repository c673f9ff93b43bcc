#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>

// The fuzzer's bytes without a copy; they outlive the call that reads them.
inline QByteArray FuzzBytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A target's invariant: when it does not hold, the words go to standard error and the run aborts, so that
// libFuzzer keeps the input and the corpus replay fails after naming it.
inline void FuzzCheck(bool holds, const char* invariant)
{
    if (holds)
        return;
    std::fprintf(stderr, "Invariant broken: %s\n", invariant);
    std::fflush(stderr);
    std::abort();
}
