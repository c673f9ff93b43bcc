/*
 * Gathers trace texts through a callback given to TraceSink; m_mutex guards the list, and readers
 * get copies made under it.
 */
#include "TraceCapture.h"

#include "core/Trace.h"

TraceCapture::TraceCapture()
{
    TraceSink::SetCapture([this](const QString& text) {
        std::lock_guard lock(m_mutex);
        m_texts << text;
    });
}

TraceCapture::~TraceCapture()
{
    TraceSink::SetCapture({});
}

QStringList TraceCapture::Texts() const
{
    std::lock_guard lock(m_mutex);
    return m_texts;
}

QString TraceCapture::All() const
{
    std::lock_guard lock(m_mutex);
    return m_texts.join(QString());
}
