#pragma once

#include <map>

#include <QByteArray>

// The process environment as it was at construction, put back at destruction: what a test set, changed or
// removed meanwhile, by itself or through the program, is undone for the tests that come after it.
class SavedEnvironment {
public:
    SavedEnvironment();
    ~SavedEnvironment();
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::map<QByteArray, QByteArray> m_saved;
};
