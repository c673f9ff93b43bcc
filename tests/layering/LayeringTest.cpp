/*
 * Checks that the folders of src/ include each other only downwards, in the order that
 * src/layers.txt gives. One function turns that file into a level for each folder, and a second
 * walks the sources, compares the level of the including folder with that of the included one and
 * returns the faults as sorted text. The first test expects no fault in the real source tree. The
 * second writes a small tree with known faults into a temporary folder, which shows that the
 * checker finds them and names the right line.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The level of each folder of layers.txt, counted from the bottom; empty when the file cannot be read.
QHash<QString, int> ReadLayers(const QString& file)
{
    QHash<QString, int> levels;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return levels;
    int level = 0;
    QTextStream text(&in);
    while (!text.atEnd()) {
        const QString line = text.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        for (const QString& folder : line.split(u' ', Qt::SkipEmptyParts))
            levels.insert(folder, level);
        // Only a line that names folders gets here, so blank lines and comments use up no level.
        // Folders on one line share a level: in the test below res is 0, core 1, db and poll 2,
        // app 3.
        ++level;
    }
    return levels;
}

// Every include under root/src that runs against root/src/layers.txt, as "path:line: why"; also every folder
// of src/ that the file does not place.
QStringList LayeringFaults(const QString& root)
{
    const QHash<QString, int> levels = ReadLayers(root + QStringLiteral("/src/layers.txt"));
    // A missing or empty layers.txt is a fault of its own. Without this return, the folders would
    // be reported one by one and the cause would not show.
    if (levels.isEmpty())
        return { QStringLiteral("src/layers.txt: cannot be read or places no folder") };
    QStringList faults;
    const QDir src(root + QStringLiteral("/src"));
    for (const QString& folder : src.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!levels.contains(folder))
            faults << QStringLiteral("src/%1: not placed in src/layers.txt").arg(folder);
    }
    // Captures the first folder of a quoted include, with spaces allowed around the hash sign.
    // "Db.h" has no slash and <QString> no quotes, so neither matches, and neither is checked.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"/]+)/)"));
    QDirIterator files(src.path(), { QStringLiteral("*.h"), QStringLiteral("*.cpp") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const QString folder = src.relativeFilePath(path).section(u'/', 0, 0);
        // A folder without a level has its fault from the loop above and is not reported again for
        // each file. A file directly in src/ yields its own name here, which is skipped too unless
        // layers.txt lists it.
        if (!levels.contains(folder))
            continue;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            faults << relative + QStringLiteral(": cannot be read");
            continue;
        }
        QTextStream text(&in);
        for (int number = 1; !text.atEnd(); ++number) {
            const QRegularExpressionMatch match = include.match(text.readLine());
            if (!match.hasMatch())
                continue;
            const QString to = match.captured(1);
            if (to == folder)
                continue;
            // An equal level is a fault as well as a higher one: db and poll are both 2, so
            // neither may include the other.
            if (!levels.contains(to))
                faults << QStringLiteral("%1:%2: includes %3/, which src/layers.txt does not place")
                              .arg(relative)
                              .arg(number)
                              .arg(to);
            else if (levels.value(to) >= levels.value(folder))
                faults << QStringLiteral("%1:%2: %3 includes %4/, which is not below it in src/layers.txt")
                              .arg(relative)
                              .arg(number)
                              .arg(folder, to);
        }
    }
    faults.sort();
    return faults;
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    // A failed assertion returns from this helper only; the calling test goes on and is still
    // marked as failed.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
}

} // namespace

TEST(Layering, everyIncludeUnderSrc_followsTheOrderOfLayersTxt)
{
    EXPECT_EQ(LayeringFaults(QStringLiteral(ZEPHYRIX_SOURCE_DIR)), QStringList());
}

TEST(Layering, anIncludeUpwardsOrAcrossOrOfAnUnplacedFolder_isNamedWithItsFileAndLine)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString src = root.path() + QStringLiteral("/src/");
    WriteFile(src + QStringLiteral("layers.txt"), "# bottom up\nres\ncore\ndb poll\napp\n");
    WriteFile(src + QStringLiteral("core/Clock.h"),
        "#pragma once\n#include <QString>\n#include \"res/Strings.h\"\n");
    WriteFile(src + QStringLiteral("db/Db.cpp"),
        "#include \"Db.h\"\n#include \"core/Clock.h\"\n#include \"poll/Doc.h\"\n");
    WriteFile(src + QStringLiteral("poll/Doc.cpp"), "#include \"db/Db.h\"\n\n  #  include \"app/App.h\"\n");
    WriteFile(src + QStringLiteral("app/App.cpp"), "#include \"poll/Doc.h\"\n#include \"extra/Thing.h\"\n");
    WriteFile(src + QStringLiteral("extra/Thing.h"), "#pragma once\n");

    EXPECT_EQ(LayeringFaults(root.path()),
        QStringList({
            QStringLiteral("src/app/App.cpp:2: includes extra/, which src/layers.txt does not place"),
            QStringLiteral("src/db/Db.cpp:3: db includes poll/, which is not below it in src/layers.txt"),
            QStringLiteral("src/extra: not placed in src/layers.txt"),
            QStringLiteral("src/poll/Doc.cpp:1: poll includes db/, which is not below it in src/layers.txt"),
            QStringLiteral("src/poll/Doc.cpp:3: poll includes app/, which is not below it in src/layers.txt"),
        }));
}
