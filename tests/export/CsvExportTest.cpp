#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "db/DaoDatabase.h"
#include "export/CsvExport.h"

namespace {
class CsvExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_temp.Create();
        m_db.Open(m_path);
    }

    void AddStation(int id, const QString& name)
    {
        m_db.Execute(QStringLiteral("INSERT INTO Station (StationID, Station) VALUES (?, ?)"), { qint64(id), name });
    }

    void AddObservation(int station, const QString& time, const SqlValue& temp, const SqlValue& dir,
        const SqlValue& speed)
    {
        m_db.Execute(QStringLiteral("INSERT INTO Observations VALUES (?, ?, ?, ?, ?)"),
            { qint64(station), time, temp, dir, speed });
    }

    CsvExportResult Export(CsvExportRequest request)
    {
        request.database = m_path;
        if (request.file.isEmpty())
            request.file = Out();
        return ExportCsv(request);
    }

    QString Out() const { return m_temp.FilePath(QStringLiteral("out.csv")); }
    QByteArray OutBytes() const { return ReadFileBytes(Out()); }

    TempDatabase m_temp;
    QString m_path;
    CDaoDatabase m_db;
};

TEST_F(CsvExportTest, observations_areWrittenWithHeaderAndCrlf)
{
    AddStation(1, QStringLiteral("Perth"));
    AddObservation(1, QStringLiteral("2026-12-22 14:00:00"), 12.5, qint64(8), 15.0);
    AddObservation(1, QStringLiteral("2026-12-22 14:10:00"), {}, {}, {});
    const CsvExportResult result = Export({});
    ASSERT_TRUE(result.written) << result.error.toStdString();
    EXPECT_EQ(result.rows, 2);
    EXPECT_EQ(OutBytes(),
        "Station,Time,Temperature (C),Wind Direction,Wind Speed (kts)\r\n"
        "Perth,2026-12-22T14:00:00,12.5,SW,15\r\n"
        "Perth,2026-12-22T14:10:00,,,\r\n");
}
} // namespace
