/*
 * Checks where files named by the user end up. Relative names resolve inside the documents folder,
 * absolute ones keep their place, and "." and ".." steps are cleaned out of both. Save dialogs
 * start in the documents folder until a saved file is noted, then in that file's folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "TempHome.h"
#include "core/UserFiles.h"

TEST(UserFiles, aRelativeNameIsTakenInTheDocumentsFolder_madeWhenMissing_andAnAbsoluteOneStaysWhereItIs)
{
    const TempHome home;
    const QString documents = home.Documents();
    // Were the folder there already, the isDir check at the end would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(documents));
    const struct {
        const char* typed;
        QString path;
    } cases[] = {
        { "winds.csv", documents + QStringLiteral("/winds.csv") },
        { "./May/../winds 2.csv", documents + QStringLiteral("/winds 2.csv") },
        { "Rose/perth.png", documents + QStringLiteral("/Rose/perth.png") },
        { "/srv/out/../winds.csv", QStringLiteral("/srv/winds.csv") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserFilePath(QString::fromUtf8(c.typed)), c.path) << c.typed;
    EXPECT_TRUE(QFileInfo(documents).isDir());
    EXPECT_TRUE(QDir(home.WorkingFolder()).isEmpty());
}

TEST(UserFiles, aSaveDialogStartsInTheDocumentsFolder_thenInTheFolderOfTheFileLastSaved)
{
    const TempHome home;
    // Has to come before the first NoteSavedFile, which changes the starting folder.
    EXPECT_EQ(SaveDialogPath(QStringLiteral("Graph.png")), home.Documents() + QStringLiteral("/Graph.png"));
    NoteSavedFile(QStringLiteral("/srv/pictures/perth.svg"));
    EXPECT_EQ(SaveDialogPath(QStringLiteral("Graph.png")), QStringLiteral("/srv/pictures/Graph.png"));
    // A later save replaces the folder remembered from the earlier one.
    NoteSavedFile(home.Documents() + QStringLiteral("/Rose/perth.png"));
    EXPECT_EQ(SaveDialogPath(QStringLiteral("Wind Rose.png")),
        home.Documents() + QStringLiteral("/Rose/Wind Rose.png"));
}
