#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <sys/types.h>

#include <QString>

// The file that path names for writing, with every link on the way resolved. A link is followed only where
// the kernel's rule for shared folders (fs.protected_symlinks) follows it: outside a world-writable folder
// with the sticky bit (such as /tmp), or when it belongs to this user or to the folder's owner. Writers
// resolve the path themselves to put a file in its place, so the kernel's own check never sees the link.
// Nothing, with why in reason, when a link is refused or cannot be read.
std::optional<std::string> OutputTarget(const QString& path, QString* reason);

// A file that the program writes where a person says: written beside its place, under a hidden name of its
// own, and renamed into the place only when it is whole on the disk, so that a failure leaves nothing new
// and an existing file as it was. The file beside is locked while it is written; one that no writer holds,
// left by a process that was killed, is removed by the next file written to the same place.
class COutputFile {
public:
    // What may stand at the place besides a regular file: a device or a pipe is written as it is, or it is
    // refused, which keeps a pipe without a reader from holding the writer.
    enum class Others { WriteAsTheyAre, Refuse };

    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // False, with why in Reason(), when the place cannot be written.
    bool Open(const QString& path, Others others);
    // Writes to standard output, which is never renamed or removed.
    void OpenStandardOutput();
    // False, with the system's reason in Reason(), when not all of data reached the file.
    bool Write(const char* data, std::size_t size);
    // Puts the file in its place; false, with the system's reason in Reason(), when it could not be
    // written whole.
    bool Commit();
    // Removes what was written beside the place.
    void Discard();

    // Why the last step failed, such as "No space left on device".
    const QString& Reason() const { return m_reason; }
    // The one line for a person: "Cannot write '<path>': <reason>".
    QString Error() const;

    // The start of the names of the files written beside target, a path without links.
    static std::string TemporaryPrefix(const std::string& target);

private:
    bool Fail(int error);
    bool Refuse(const QString& reason);
    bool OpenTemporary(mode_t mode);

    int m_fd = -1;
    bool m_ownsFd = false;
    std::string m_temporary; // the file beside the place, while it is there
    std::string m_target;
    QString m_path;
    QString m_reason;
};
