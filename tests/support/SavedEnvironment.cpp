/*
 * Copies the environment at construction and, at destruction, compares the copy with the current
 * state and writes back the differences.
 */
#include "SavedEnvironment.h"

#include <unistd.h>

namespace {
std::map<QByteArray, QByteArray> Environment()
{
    std::map<QByteArray, QByteArray> variables;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
        // Splits at the first equals sign: "A=b=c" gives A and "b=c".
        if (equals > 0)
            variables.emplace(text.left(equals), text.mid(equals + 1));
    }
    return variables;
}
} // namespace

SavedEnvironment::SavedEnvironment()
    : m_saved(Environment())
{ }

SavedEnvironment::~SavedEnvironment()
{
    // Environment() returns a copy, so changing the variables does not disturb the loop.
    for (const auto& [name, value] : Environment()) {
        if (!m_saved.contains(name))
            qunsetenv(name.constData());
        else if (m_saved.at(name) != value)
            qputenv(name.constData(), m_saved.at(name));
    }
    for (const auto& [name, value] : m_saved) {
        if (!qEnvironmentVariableIsSet(name.constData()))
            qputenv(name.constData(), value);
    }
}
