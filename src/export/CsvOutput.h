#pragma once

#include <cstddef>
#include <vector>

#include <QString>

#include "core/OutputFile.h"

// Where an export's bytes go: standard output for "-", a device or pipe as it is, and any other path
// through a file of its own beside it that takes the path's place only when the export commits, so that
// a failure leaves nothing new and an existing file as it was (COutputFile). Writes in large blocks.
// Not QSaveFile: where the file system cannot make a file without a name, its file beside has a visible
// name that no later writer removes after a kill and no lock, and its commit (Qt 6.4) reports success
// when its own buffer could not be written.
class CCsvOutput {
public:
    static constexpr std::size_t BlockSize = 1 << 20;

    CCsvOutput() = default;
    CCsvOutput(const CCsvOutput&) = delete;
    CCsvOutput& operator=(const CCsvOutput&) = delete;

    // False, with why in Error(), when the place cannot be written.
    bool Open(const QString& path);
    // Room for at least bytes more; the caller writes them at Cursor() and moves it with Advance().
    bool Reserve(std::size_t bytes);
    char* Cursor() { return m_buffer.data() + m_used; }
    void Advance(char* end) { m_used = static_cast<std::size_t>(end - m_buffer.data()); }
    // Puts the file in its place; false, with why in Error(), when it could not be written whole.
    bool Commit();
    // Removes what was written beside the place.
    void Discard();

    QString Error() const { return m_file.Error(); }

private:
    bool Flush();

    COutputFile m_file;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};
