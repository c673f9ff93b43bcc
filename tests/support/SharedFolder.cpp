/*
 * Sets up a folder with chosen mode and owner, plants symbolic links in it, and checks afterwards
 * that a file kept outside it was not written through such a link.
 */
#include "SharedFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>

#include "TempDatabase.h"

SharedFolder::SharedFolder(mode_t mode, uid_t owner)
{
    const QByteArray folder = QFile::encodeName(Path());
    ::mkdir(folder.constData(), 0700);
    // chmod, not mkdir's mode, which the umask would take the other users' bits from.
    ::chmod(folder.constData(), mode);
    // Giving a folder away needs privilege, so chown is skipped when the owner is already this
    // user.
    if (owner != ::geteuid() && ::chown(folder.constData(), owner, ::getegid()) != 0)
        ADD_FAILURE() << "the shared folder cannot be given to user " << owner;
    WriteFileBytes(Victim(), VictimText);
}

bool SharedFolder::CanPlant()
{
    return ::geteuid() == 0;
}

QString SharedFolder::Path(const QString& name) const
{
    const QString folder = m_root.filePath(QStringLiteral("shared"));
    return name.isEmpty() ? folder : folder + u'/' + name;
}

bool SharedFolder::Plant(const QString& name, const QString& target, uid_t uid) const
{
    const QByteArray link = QFile::encodeName(Path(name));
    // lchown changes the link itself; chown would follow it and give away the target instead. The
    // target need not exist.
    return ::symlink(QFile::encodeName(target).constData(), link.constData()) == 0
        && ::lchown(link.constData(), uid, ::getegid()) == 0;
}

bool SharedFolder::VictimUntouched() const
{
    return ReadFileBytes(Victim()) == VictimText;
}
