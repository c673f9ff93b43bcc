#pragma once

#include <mutex>

#include <QString>
#include <QStringList>

// Collects every trace text written while it exists.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();

    QStringList Texts() const;
    QString All() const;
    bool Contains(const QString& text) const { return All().contains(text); }

private:
    mutable std::mutex m_mutex;
    QStringList m_texts;
};
