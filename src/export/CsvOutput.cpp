/*
 * Collects an export's bytes in one block that callers fill through a raw cursor, and hands the
 * block to the output file when the next piece would not fit and at commit.
 */
#include "CsvOutput.h"

bool CCsvOutput::Open(const QString& path)
{
    m_buffer.resize(BlockSize);
    m_used = 0;
    if (path == u"-") {
        m_file.OpenStandardOutput();
        return true;
    }
    return m_file.Open(path, COutputFile::Others::WriteAsTheyAre);
}

bool CCsvOutput::Reserve(std::size_t bytes)
{
    if (m_used + bytes <= m_buffer.size())
        return true;
    if (!Flush())
        return false;
    // After the flush the block is empty, so its size alone must cover the request. Growing it can
    // move the memory, so callers take Cursor() after Reserve(), not before.
    if (bytes > m_buffer.size())
        m_buffer.resize(bytes);
    return true;
}

bool CCsvOutput::Flush()
{
    if (!m_file.Write(m_buffer.data(), m_used))
        return false;
    m_used = 0;
    return true;
}

bool CCsvOutput::Commit()
{
    return Flush() && m_file.Commit();
}

void CCsvOutput::Discard()
{
    m_file.Discard();
}
