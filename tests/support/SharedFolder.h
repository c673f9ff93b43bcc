#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QString>
#include <QTemporaryDir>

// A folder that several users share, as /tmp is, inside a temporary folder, with a file of this user's
// own beside it, the file that a link planted by another user would replace.
class SharedFolder {
public:
    // Users that are neither this process's nor each other.
    static constexpr uid_t OtherUser = 12345;
    static constexpr uid_t FolderOwner = 23456;
    static constexpr char VictimText[] = "the user's own\n";

    // mode: 01777 for a sticky world-writable folder; owner: the folder's.
    explicit SharedFolder(mode_t mode = 01777, uid_t owner = ::geteuid());

    // Whether a link can be given to another user: only root may, so the tests that need one skip otherwise.
    static bool CanPlant();
    QString Path(const QString& name = QString()) const;
    QString Victim() const { return m_outside.filePath(QStringLiteral("own.txt")); }
    // A link at name in the folder to target, owned by uid; false when it cannot be made.
    bool Plant(const QString& name, const QString& target, uid_t uid) const;
    // Whether the user's own file still holds its text.
    bool VictimUntouched() const;

private:
    QTemporaryDir m_root;
    QTemporaryDir m_outside;
};
