#include <gtest/gtest.h>

#include "core/CommandLine.h"

TEST(CommandLine, switches)
{
    struct Case {
        QStringList args;
        bool automated;
        bool help;
        bool version;
        const char* traceFile;
        bool refused;
        const char* windGraphFile = "";
    };
    const Case cases[] = {
        { {}, false, false, false, "", false },
        { { "-Embedding" }, true, false, false, "", false },
        { { "/Embedding" }, true, false, false, "", false },
        { { "-Automation" }, true, false, false, "", false },
        { { "/Automation" }, true, false, false, "", false },
        { { "--automation" }, true, false, false, "", false },
        { { "--help" }, false, true, false, "", false },
        { { "-h" }, false, true, false, "", false },
        { { "--version" }, false, false, true, "", false },
        { { "--trace", "/tmp/z.trace" }, false, false, false, "/tmp/z.trace", false },
        { { "--trace=/tmp/y.trace", "--automation" }, true, false, false, "/tmp/y.trace", false },
        { { "--trace" }, false, false, false, "", true },
        { { "--automaton" }, false, false, false, "", true },
        { { "-automation" }, false, false, false, "", true },
        { { "Data.db" }, false, false, false, "", true },
        { { "--bogus", "--help" }, false, true, false, "", true },
        { { "--get-wind-graph", "g.bmp" }, false, false, false, "", false, "g.bmp" },
        { { "--get-wind-graph=/tmp/g.bmp" }, false, false, false, "", false, "/tmp/g.bmp" },
        { { "--get-wind-graph" }, false, false, false, "", true },
        { { "--get-wind-graph=" }, false, false, false, "", true },
        { { "--get-wind-graphs=g.bmp" }, false, false, false, "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.RunAutomated(), c.automated);
        EXPECT_EQ(info.help, c.help);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.traceFile, QString::fromUtf8(c.traceFile));
        EXPECT_EQ(info.windGraphFile, QString::fromUtf8(c.windGraphFile));
        EXPECT_EQ(!info.error.isEmpty(), c.refused) << info.error.toStdString();
    }
}
