#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include "FuzzTargets.h"
#include "TempDatabase.h"

namespace {
struct Target {
    const char* folder;
    int (*entry)(const std::uint8_t* data, std::size_t size);
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.folder;
}

class CorpusReplay : public testing::TestWithParam<Target> { };
} // namespace

// Every input that a fuzz target keeps, the seeds and each one that once failed, runs again through the
// target's entry point in the normal build.
TEST_P(CorpusReplay, everyStoredInput_keepsTheTargetsInvariants)
{
    const QDir folder(QStringLiteral(ZEPHYRIX_FUZZ_CORPUS "/") + QLatin1String(GetParam().folder));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << folder.path().toStdString();
    for (const QString& name : names) {
        // A crash ends the process before any assertion can name the input, so the name comes first.
        std::printf("%s\n", qPrintable(name));
        std::fflush(stdout);
        const QByteArray bytes = ReadFileBytes(folder.filePath(name));
        EXPECT_EQ(GetParam().entry(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                      static_cast<std::size_t>(bytes.size())),
            0)
            << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay,
    testing::Values(Target { "page", FuzzPage }, Target { "date", FuzzDate },
        Target { "recorder", FuzzRecorder }, Target { "ndbc", FuzzNdbc }, Target { "metar", FuzzMetar },
        Target { "swissmetnet", FuzzSwissMetNet }),
    [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.folder); });
