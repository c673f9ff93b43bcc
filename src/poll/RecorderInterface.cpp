#include "RecorderInterface.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The file with its links resolved; while it is missing, its folder's, so that the name stays the same
// once the file is made there.
QString ResolvedPath(const QString& path)
{
    const QFileInfo file(path);
    const QString resolved = file.canonicalFilePath();
    if (!resolved.isEmpty())
        return resolved;
    const QString folder = file.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : folder + u'/' + file.fileName();
}
} // namespace

QString RecorderInterface::ServiceNameFor(const QString& databasePath)
{
    // A bus name holds no path: its parts are letters, digits, '_' and '-', 255 characters in all.
    const QByteArray digest
        = QCryptographicHash::hash(QFile::encodeName(ResolvedPath(databasePath)), QCryptographicHash::Sha256);
    return QString::fromLatin1(ServiceName) + QStringLiteral(".Database_")
        + QString::fromLatin1(digest.toHex());
}
