#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
struct MakeRun {
    int code = -1; // -1: did not start, or did not end within the bound
    QStringList lines; // standard output and standard error, as a terminal shows them
};

// make with arguments in the source tree, as a person types it in a shell: no outer make's flags.
MakeRun Make(const QStringList& arguments)
{
    MakeRun run;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES" })
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QStringLiteral(ZEPHYRIX_SOURCE_DIR));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable(QStringLiteral("make")), arguments);
    if (process.waitForStarted(5000) && process.waitForFinished(90000)
        && process.exitStatus() == QProcess::NormalExit)
        run.code = process.exitCode();
    run.lines = QString::fromUtf8(process.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

QString Joined(const QStringList& lines)
{
    return lines.join(u'\n');
}
} // namespace

// make run on a configured build folder in which the program is built: what it says before the program
// starts, here with --version so that it ends at once.
TEST(MakeRun, onAConfiguredFolder_buildsOnlyTheProgramAndTheFeed_quietly_andStartsTheProgram)
{
    const MakeRun run = Make({ QStringLiteral("run"), QStringLiteral("BUILD_DIR=" ZEPHYRIX_BUILD_DIR),
        QStringLiteral("JOBS=2"), QStringLiteral("FEED=0"), QStringLiteral("ARGS=--version") });
    ASSERT_EQ(run.code, 0) << Joined(run.lines).toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_TRUE(run.lines.constLast().startsWith(QStringLiteral("Zephyrix ")))
        << Joined(run.lines).toStdString();

    // The build names each target it goes through; none is a test, a benchmark or a fuzz target.
    static const QRegularExpression target(QStringLiteral("for target (\\S+)$"));
    QStringList targets;
    for (const QString& line : run.lines) {
        if (const QRegularExpressionMatch match = target.match(line); match.hasMatch())
            targets << match.captured(1);
    }
    EXPECT_TRUE(targets.contains(QStringLiteral("zephyrix"))) << Joined(targets).toStdString();
    EXPECT_TRUE(targets.contains(QStringLiteral("sample-feed"))) << Joined(targets).toStdString();
    static const QRegularExpression unused(QStringLiteral("_(tests|bench|fuzz|bench_main|test_support)$"));
    EXPECT_TRUE(targets.filter(unused).isEmpty()) << Joined(targets.filter(unused)).toStdString();

    // Nothing but what is built: no configure again, no make's directories, no line for each target done.
    static const QRegularExpression noise(QStringLiteral("^-- |(Entering|Leaving) directory|Built target"));
    EXPECT_TRUE(run.lines.filter(noise).isEmpty()) << Joined(run.lines.filter(noise)).toStdString();
}

// The first make run in a fresh clone configures the build folder, without a line that reads like an
// error; the next one does not configure it again.
TEST(MakeRun, configuresAFreshFolderOnce_withoutAnAlarmingLine)
{
    const QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("build"));
    const QString buildDir = QStringLiteral("BUILD_DIR=") + folder;
    // What make run would do, without doing it: whether it configures before it builds.
    const auto configures = [&buildDir] {
        const MakeRun plan = Make({ QStringLiteral("-n"), QStringLiteral("run"), buildDir });
        EXPECT_EQ(plan.code, 0) << Joined(plan.lines).toStdString();
        EXPECT_FALSE(plan.lines.filter(QRegularExpression(QStringLiteral("^cmake --build"))).isEmpty())
            << Joined(plan.lines).toStdString();
        return !plan.lines.filter(QRegularExpression(QStringLiteral("^cmake -S"))).isEmpty();
    };
    EXPECT_TRUE(configures());

    // The configure that make run starts with, alone: the build after it takes minutes.
    const MakeRun configure = Make({ buildDir, folder + QStringLiteral("/CMakeCache.txt") });
    ASSERT_EQ(configure.code, 0) << Joined(configure.lines).toStdString();
    static const QRegularExpression alarming(QStringLiteral("Could NOT find|CMake Warning|CMake Error"));
    EXPECT_TRUE(configure.lines.filter(alarming).isEmpty()) << Joined(configure.lines).toStdString();
    EXPECT_FALSE(configures());
}
