/*
 * Checks the export of observations to a CSV file, byte for byte where the format matters. The
 * fixture keeps one connection open to a temporary database and adds stations and readings through
 * it, while the export opens the same file by its path. Results are judged by the returned flags,
 * the row count and error text, the file's lines and the entries of the folder. Beyond the format,
 * the tests cover units, order, filters by station and day, failures and cancelling. The last one
 * exports while another thread keeps writing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "DbRows.h"
#include "TempDatabase.h"
#include "db/DaoDatabase.h"
#include "export/CsvExport.h"

namespace {
// The header for a request with default units, knots and Celsius. It carries its own line end, so
// a test can append the first row directly.
const QByteArray kHeader
    = "Station,Time,Temperature (C),Wind Direction,Wind Speed (kts),Wind Gust (kts),Wind Direction (deg)\r\n";

// Helpers that fill the database, run the export and read back its output, so that a test states
// only its data and the expected lines. m_db is declared after m_temp and so is destroyed before
// the temporary folder.
class CsvExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_temp.Create();
        m_db.Open(m_path);
    }

    int AddStation(const QString& name)
    {
        m_db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES (?)"), { name });
        // The new id is found as the highest one and not by name, because a test may add two
        // stations with the same name.
        return Scalar(m_db, QStringLiteral("SELECT max(StationID) FROM Station")).toInt();
    }

    void AddObservation(int station, const QString& time, const SqlValue& temp = 10.0,
        const SqlValue& direction = qint64(1), const SqlValue& speed = 5.0)
    {
        // With the defaults a row reads 10, N, 5 in the file, and its gust and degrees stay empty
        // because they are not set here.
        InsertObservations(m_db, QStringLiteral("VALUES (?, ?, ?, ?, ?)"),
            { qint64(station), time, temp, direction, speed });
    }

    CsvExportResult Export(CsvExportRequest request = {}, const CsvExportProgress& progress = {})
    {
        // The request is a copy, so filling it in leaves the caller's unchanged. The database is
        // replaced in every case, the file only when the test named none.
        request.database = m_path;
        if (request.file.isEmpty())
            request.file = Out();
        return ExportCsv(request, progress);
    }

    // The file's lines after the header, without their line ends.
    QStringList Lines() const
    {
        QByteArray bytes = ReadFileBytes(Out());
        // Checked here because splitting hides it: a last line without its end would otherwise
        // look complete.
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        // The text after the final line end is an empty string and not a row, so it goes first;
        // then the header goes. A file with the header alone gives an empty list.
        lines.removeLast();
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }

    QString Out() const { return m_temp.FilePath(QStringLiteral("out.csv")); }
    // What is in the temporary folder, less SQLite's side files, which a reader of a database in WAL mode
    // opens beside it as a writer does.
    QStringList FolderEntries() const
    {
        // Hidden entries are included so that a temporary file left behind by an export is
        // noticed.
        QStringList entries
            = QDir(m_temp.Dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        entries.removeIf(
            [](const QString& name) { return name.endsWith(u"-wal") || name.endsWith(u"-shm"); });
        return entries;
    }

    TempDatabase m_temp;
    QString m_path;
    CDaoDatabase m_db;
};

TEST_F(CsvExportTest, fields_areQuotedAsRfc4180AndEveryLineEndsInCrlf)
{
    struct Case {
        const char* name;
        const char* field;
    };
    // A comma, a quote, a line feed or a lone carriage return puts the field in quotes; spaces and
    // accented letters do not. Quotes inside are doubled, so The "Point" becomes "The ""Point"""
    // with the outer pair added.
    const Case cases[] = {
        { "Perth", "Perth" },
        { "Rottnest Island", "Rottnest Island" },
        { "Cape Naturaliste, Light", "\"Cape Naturaliste, Light\"" },
        { "The \"Point\"", "\"The \"\"Point\"\"\"" },
        { "Two\nlines", "\"Two\nlines\"" },
        { "Carriage\rreturn", "\"Carriage\rreturn\"" },
        { "Île de Ré", "Île de Ré" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty tables, so the file has exactly one row.
        m_db.Execute(QStringLiteral("DELETE FROM Observations"));
        m_db.Execute(QStringLiteral("DELETE FROM Station"));
        AddObservation(AddStation(QString::fromUtf8(c.name)), QStringLiteral("2026-12-22 14:00:00"), 12.5,
            qint64(8), 15.0);
        ASSERT_TRUE(Export().written);
        // The whole file is compared as bytes, since Lines would drop the line ends and could
        // split a field in the wrong place. Direction 8 is written as SW, and the two last fields
        // are empty.
        EXPECT_EQ(ReadFileBytes(Out()), kHeader + c.field + ",2026-12-22T14:00:00,12.5,SW,15,,\r\n");
    }
}

TEST_F(CsvExportTest, missingValues_areEmptyFields)
{
    const int station = AddStation(QStringLiteral("Perth"));
    // An empty value is stored as NULL and must come out as nothing between two commas, not as 0.
    AddObservation(station, QStringLiteral("2026-12-22 14:00:00"), {}, {}, {});
    // No direction has the number 99. The row must still be exported, with an empty direction, so
    // the lookup of the name may not drop rows without a match.
    AddObservation(station, QStringLiteral("2026-12-22 14:10:00"), -3.0, qint64(99), {});
    AddObservation(station, QStringLiteral("2026-12-22 14:20:00"), {}, qint64(1), 0.5);
    AddObservation(station, QStringLiteral("2026-12-22 14:30:00"), 9.0, qint64(4), 5.0);
    AddObservation(station, QStringLiteral("2026-12-22 14:40:00"), 9.0, qint64(4), 5.0);
    // Gust and degrees are set on different rows, so a mix-up of the last two columns would show:
    // 7.5 is followed by an empty field, and 271 is preceded by one.
    m_db.Execute(
        QStringLiteral("UPDATE Observations SET WindGust = 7.5 WHERE ObsTime = '2026-12-22 14:30:00'"));
    m_db.Execute(
        QStringLiteral("UPDATE Observations SET WindDirDeg = 271 WHERE ObsTime = '2026-12-22 14:40:00'"));
    const CsvExportResult result = Export();
    ASSERT_TRUE(result.written) << result.error.toStdString();
    EXPECT_EQ(result.rows, 5);
    EXPECT_EQ(Lines(),
        QStringList({ "Perth,2026-12-22T14:00:00,,,,,", "Perth,2026-12-22T14:10:00,-3,,,,",
            "Perth,2026-12-22T14:20:00,,N,0.5,,", "Perth,2026-12-22T14:30:00,9,W,5,7.5,",
            "Perth,2026-12-22T14:40:00,9,W,5,,271" }));
}

TEST_F(CsvExportTest, storedValues_areTheirShortestFixedForm)
{
    struct Case {
        double value;
        const char* text;
    };
    // The shortest digits that read back as the same double, without an exponent: 1e-7 is written
    // 0.0000001 and 1e21 in full. Negative zero loses its sign. 0.1 that went through a float is
    // another number, so it shows its longer digits, and 0.30000000000000004 may not be shortened
    // to 0.3.
    const Case cases[] = {
        { 12.5, "12.5" },
        { 15, "15" },
        { -3, "-3" },
        { 0.1, "0.1" },
        { -0.0, "0" },
        { 0, "0" },
        { 1e-7, "0.0000001" },
        { -2.5e-10, "-0.00000000025" },
        { 1e21, "1000000000000000000000" },
        { 123456789.125, "123456789.125" },
        { 0.30000000000000004, "0.30000000000000004" },
        { double(float(0.1f)), "0.10000000149011612" },
    };
    const int station = AddStation(QStringLiteral("Perth"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_db.Execute(QStringLiteral("DELETE FROM Observations"));
        AddObservation(station, QStringLiteral("2026-12-22 14:00:00"), c.value, qint64(1), c.value);
        // The same value also goes into gust and degrees, so one line tests the four numeric
        // columns together.
        m_db.Execute(QStringLiteral("UPDATE Observations SET WindGust = ?1, WindDirDeg = ?1"), { c.value });
        ASSERT_TRUE(Export().written);
        EXPECT_EQ(Lines(),
            QStringList(
                QStringLiteral("Perth,2026-12-22T14:00:00,%1,N,%1,%1,%1").arg(QLatin1String(c.text))));
    }
}

TEST_F(CsvExportTest, units_nameTheHeaderAndConvertWithTwoDecimalsRoundedHalfAwayFromZero)
{
    // One reading with the units asked for. Values are given in knots and Celsius, as stored; the
    // text holds temperature, direction and speed as they should appear.
    struct Case {
        SpeedUnit speed;
        TemperatureUnit temperature;
        double knots;
        double celsius;
        const char* header;
        const char* values;
    };
    // Converted values have two decimals: 0.025 C is 32.045 F and becomes 32.05, and -18.125 C is
    // -0.625 F and becomes -0.63, away from zero. A result that rounds to zero has no minus:
    // -17.78 C is -0.004 F, written 0.00. Knots and Celsius need no conversion and keep their
    // stored form, such as 12.5. Beaufort is a whole number, with 3.4 knots giving 1, 3.5 giving 2
    // and 64 giving 12.
    const Case cases[] = {
        { SpeedUnit::MetresPerSecond, TemperatureUnit::Celsius, 10, 20,
            "Station,Time,Temperature (C),Wind Direction,Wind Speed (m/s),Wind Gust (m/s),Wind Direction "
            "(deg)",
            "20,N,5.14" },
        { SpeedUnit::KilometresPerHour, TemperatureUnit::Celsius, 10, 20,
            "Station,Time,Temperature (C),Wind Direction,Wind Speed (km/h),Wind Gust (km/h),Wind Direction "
            "(deg)",
            "20,N,18.52" },
        // 2.315 and 32.045 are ties that their doubles, a little below them, would round down.
        { SpeedUnit::KilometresPerHour, TemperatureUnit::Fahrenheit, 1.25, 0.025,
            "Station,Time,Temperature (F),Wind Direction,Wind Speed (km/h),Wind Gust (km/h),Wind Direction "
            "(deg)",
            "32.05,N,2.32" },
        { SpeedUnit::KilometresPerHour, TemperatureUnit::Fahrenheit, 0.125, 0.625,
            "Station,Time,Temperature (F),Wind Direction,Wind Speed (km/h),Wind Gust (km/h),Wind Direction "
            "(deg)",
            "33.13,N,0.23" },
        { SpeedUnit::MilesPerHour, TemperatureUnit::Fahrenheit, 10, -18.125,
            "Station,Time,Temperature (F),Wind Direction,Wind Speed (mph),Wind Gust (mph),Wind Direction "
            "(deg)",
            "-0.63,N,11.51" },
        { SpeedUnit::MilesPerHour, TemperatureUnit::Fahrenheit, 0, -17.78,
            "Station,Time,Temperature (F),Wind Direction,Wind Speed (mph),Wind Gust (mph),Wind Direction "
            "(deg)",
            "0.00,N,0.00" },
        { SpeedUnit::MetresPerSecond, TemperatureUnit::Fahrenheit, 194.4, 100,
            "Station,Time,Temperature (F),Wind Direction,Wind Speed (m/s),Wind Gust (m/s),Wind Direction "
            "(deg)",
            "212.00,N,100.01" },
        { SpeedUnit::MetresPerSecond, TemperatureUnit::Fahrenheit, -0.0, -40,
            "Station,Time,Temperature (F),Wind Direction,Wind Speed (m/s),Wind Gust (m/s),Wind Direction "
            "(deg)",
            "-40.00,N,0.00" },
        { SpeedUnit::Knots, TemperatureUnit::Fahrenheit, 12.5, 37.7775,
            "Station,Time,Temperature (F),Wind Direction,Wind Speed (kts),Wind Gust (kts),Wind Direction "
            "(deg)",
            "100.00,N,12.5" },
        { SpeedUnit::Knots, TemperatureUnit::Fahrenheit, 12.5, -17.775,
            "Station,Time,Temperature (F),Wind Direction,Wind Speed (kts),Wind Gust (kts),Wind Direction "
            "(deg)",
            "0.01,N,12.5" },
        { SpeedUnit::Beaufort, TemperatureUnit::Celsius, 3.4, 1.5,
            "Station,Time,Temperature (C),Wind Direction,Wind Speed (Beaufort),Wind Gust (Beaufort),Wind "
            "Direction (deg)",
            "1.5,N,1" },
        { SpeedUnit::Beaufort, TemperatureUnit::Celsius, 3.5, 1.5,
            "Station,Time,Temperature (C),Wind Direction,Wind Speed (Beaufort),Wind Gust (Beaufort),Wind "
            "Direction (deg)",
            "1.5,N,2" },
        { SpeedUnit::Beaufort, TemperatureUnit::Celsius, 0, 1.5,
            "Station,Time,Temperature (C),Wind Direction,Wind Speed (Beaufort),Wind Gust (Beaufort),Wind "
            "Direction (deg)",
            "1.5,N,0" },
        { SpeedUnit::Beaufort, TemperatureUnit::Celsius, 64, 1.5,
            "Station,Time,Temperature (C),Wind Direction,Wind Speed (Beaufort),Wind Gust (Beaufort),Wind "
            "Direction (deg)",
            "1.5,N,12" },
    };
    const int station = AddStation(QStringLiteral("Perth"));
    for (const Case& c : cases) {
        // Several cases share a header, so the values are traced as well to tell which one failed.
        SCOPED_TRACE(c.header);
        SCOPED_TRACE(c.values);
        m_db.Execute(QStringLiteral("DELETE FROM Observations"));
        AddObservation(station, QStringLiteral("2026-12-22 14:00:00"), c.celsius, qint64(1), c.knots);
        // The gust is written as the speed is; the degrees as stored.
        m_db.Execute(QStringLiteral("UPDATE Observations SET WindGust = ?1, WindDirDeg = 22.5"), { c.knots });
        CsvExportRequest request;
        request.speedUnit = c.speed;
        request.temperatureUnit = c.temperature;
        ASSERT_TRUE(Export(request).written);
        // Takes the part after the last comma, for example 5.14 from 20,N,5.14. The gust was
        // stored with the same knots, so the same text is expected in its column.
        const QByteArray speed = QByteArray(c.values).mid(QByteArray(c.values).lastIndexOf(',') + 1);
        // The degrees stay 22.5 in each case: the choice of units does not touch them.
        EXPECT_EQ(ReadFileBytes(Out()),
            QByteArray(c.header) + "\r\nPerth,2026-12-22T14:00:00," + c.values + "," + speed + ",22.5\r\n");
    }
}

TEST_F(CsvExportTest, rows_comeByStationAsAPersonReadsNamesThenByExactNameThenByTime)
{
    // Added out of order, and observed a page at a time as a recorder does.
    const QStringList added
        = { "zeta", "Île de Ré", "albany", "Bunbury", "Ilfracombe", "Albany", "Ému Point" };
    // Keeps the id of each name, since the ids follow the order of adding and not the order
    // expected in the file.
    std::map<QString, int> ids;
    for (const QString& name : added)
        ids[name] = AddStation(name);
    // The newest time comes first and the oldest last, so neither the order of insertion nor that
    // of the ids gives the expected result.
    for (const char* time : { "2026-12-22 14:10:00", "2026-12-22 14:00:00", "2026-12-21 09:00:00" }) {
        for (const QString& name : added)
            AddObservation(ids[name], QString::fromLatin1(time));
    }
    ASSERT_TRUE(Export().written);
    QStringList expected;
    // Case and accents count only between names that are otherwise equal: É sorts among the E
    // names, and Île comes before Ilfracombe because e precedes f. Plain byte order would put
    // albany after the capitals and the accented names last. Albany and albany differ in case
    // alone, and the exact name puts the capital first.
    for (const char* name :
        { "Albany", "albany", "Bunbury", "Ému Point", "Île de Ré", "Ilfracombe", "zeta" }) {
        for (const char* time : { "2026-12-21T09:00:00", "2026-12-22T14:00:00", "2026-12-22T14:10:00" })
            expected << QStringLiteral("%1,%2,10,N,5,,").arg(QString::fromUtf8(name), QLatin1String(time));
    }
    EXPECT_EQ(Lines(), expected);

    QString error;
    // The list of stations offered for export must have the same order as the rows of the file.
    EXPECT_EQ(ExportableStations(m_path, &error),
        QStringList({ "Albany", "albany", "Bunbury", "Ému Point", "Île de Ré", "Ilfracombe", "zeta" }));
}

TEST_F(CsvExportTest, chosenStationsAndDays_areExportedWithBothDaysIncluded)
{
    const int perth = AddStation(QStringLiteral("Perth"));
    const int albany = AddStation(QStringLiteral("Albany"));
    const int esperance = AddStation(QStringLiteral("Esperance"));
    // The times lie at the last second before midnight and at midnight itself, so a day's limit
    // that is off by one second moves a row in or out.
    for (const char* time :
        { "2026-12-21 23:59:59", "2026-12-22 00:00:00", "2026-12-23 23:59:59", "2026-12-24 00:00:00" }) {
        for (const int station : { perth, albany, esperance })
            AddObservation(station, QString::fromLatin1(time));
    }
    // The days of the request, where an absent one leaves that side open, and the times that must
    // remain for each chosen station.
    struct Case {
        std::optional<QDate> from;
        std::optional<QDate> to;
        QStringList times;
    };
    // The last day counts in full: to the 23rd includes 23:59:59 on the 23rd but not 00:00:00 on
    // the 24th. The same day twice gives that single day. A first day after all the readings gives
    // no rows, and this is still a written file and no error.
    const Case cases[] = {
        { QDate(2026, 12, 22), QDate(2026, 12, 23), { "2026-12-22T00:00:00", "2026-12-23T23:59:59" } },
        { QDate(2026, 12, 22), QDate(2026, 12, 22), { "2026-12-22T00:00:00" } },
        { QDate(2026, 12, 23), std::nullopt, { "2026-12-23T23:59:59", "2026-12-24T00:00:00" } },
        { std::nullopt, QDate(2026, 12, 21), { "2026-12-21T23:59:59" } },
        { std::nullopt, std::nullopt,
            { "2026-12-21T23:59:59", "2026-12-22T00:00:00", "2026-12-23T23:59:59", "2026-12-24T00:00:00" } },
        { QDate(2027, 1, 1), std::nullopt, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times.join(u' ').toStdString());
        CsvExportRequest request;
        // Asked for with Perth first, yet the file has Albany first: the list selects stations and
        // does not order them. Esperance has the same readings and must not appear.
        request.stations = { "Perth", "Albany" };
        request.from = c.from;
        request.to = c.to;
        const CsvExportResult result = Export(request);
        ASSERT_TRUE(result.written) << result.error.toStdString();
        QStringList expected;
        for (const char* name : { "Albany", "Perth" }) {
            for (const QString& time : c.times)
                expected << QStringLiteral("%1,%2,10,N,5,,").arg(QLatin1String(name), time);
        }
        EXPECT_EQ(Lines(), expected);
        // The reported count is of rows, without the header.
        EXPECT_EQ(result.rows, expected.size());
    }
}

TEST_F(CsvExportTest, aNameHeldByTwoStations_hasItsRowsMergedByTime)
{
    const int first = AddStation(QStringLiteral("Perth"));
    const int second = AddStation(QStringLiteral("Perth"));
    // The temperatures 1, 2 and 3 tell the rows apart, as their names are equal. The second
    // station's 13:00 has to come between the first one's 12:00 and 14:00; sorting by id before
    // time would put it last.
    AddObservation(first, QStringLiteral("2026-12-22 14:00:00"), 1.0);
    AddObservation(second, QStringLiteral("2026-12-22 13:00:00"), 2.0);
    AddObservation(first, QStringLiteral("2026-12-22 12:00:00"), 3.0);
    CsvExportRequest request;
    request.stations = { "Perth" };
    ASSERT_TRUE(Export(request).written);
    EXPECT_EQ(Lines(),
        QStringList({ "Perth,2026-12-22T12:00:00,3,N,5,,", "Perth,2026-12-22T13:00:00,2,N,5,,",
            "Perth,2026-12-22T14:00:00,1,N,5,," }));
}

// Gives the failure tests a suite name of their own, with the fixture unchanged.
class CsvExportErrorTest : public CsvExportTest { };

TEST_F(CsvExportErrorTest, eachFailure_saysWhyInOneLineAndLeavesNoFileAndAnExistingOneAsItWas)
{
    AddObservation(AddStation(QStringLiteral("Perth")), QStringLiteral("2026-12-22 14:00:00"));
    // A proper SQLite file whose Station table has no column named Station. It can be opened, so
    // it must be turned down for its tables and not for its format.
    const QString noTables = m_temp.FilePath(QStringLiteral("empty.db"));
    {
        CDaoDatabase other;
        other.Create(noTables);
        other.Execute(
            QStringLiteral("CREATE TABLE Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed)"));
        other.Execute(QStringLiteral("CREATE TABLE Station (StationID, Name)"));
    }
    const QString text = m_temp.FilePath(QStringLiteral("notes.db"));
    // Repeated to 5200 bytes, far more than the 100 of an SQLite header, so the file is refused
    // for what it contains and not for being short.
    WriteFileBytes(text, QByteArray("These are not the observations you are looking for.\n").repeated(100));

    // One request that must fail, with the exact error expected.
    struct Case {
        const char* what;
        QString database;
        QStringList stations;
        std::optional<QDate> from;
        std::optional<QDate> to;
        QString file;
        QString error;
    };
    const QString out = Out();
    const QString missing = m_temp.FilePath(QStringLiteral("Missing.db"));
    const QString noFolder = m_temp.FilePath(QStringLiteral("no/such/folder/out.csv"));
    // The reason from SQLite or the system is appended to the path, so the user sees both. Station
    // names are compared exactly: Perth exists, yet perth is reported as unknown, and one unknown
    // name fails the whole request. Where the target is a folder or lies in a missing one, the
    // file at the usual place must still be left alone.
    const Case cases[] = {
        { "no database", missing, {}, {}, {}, out, QStringLiteral("No database at '%1'").arg(missing) },
        { "no database named", QString(), {}, {}, {}, out, QStringLiteral("No database at ''") },
        { "a text file", text, {}, {}, {}, out,
            QStringLiteral("'%1' is not a Zephyrix database: file is not a database").arg(text) },
        { "no direction table", noTables, {}, {}, {}, out,
            QStringLiteral("'%1' is not a Zephyrix database: its table Station has no column Station")
                .arg(noTables) },
        { "unknown station", m_path, { "Perth", "perth" }, {}, {}, out,
            QStringLiteral("No station named 'perth'") },
        { "days the wrong way round", m_path, {}, QDate(2026, 12, 23), QDate(2026, 12, 22), out,
            QStringLiteral("The first day 2026-12-23 is after the last day 2026-12-22") },
        { "a folder that is not there", m_path, {}, {}, {}, noFolder,
            QStringLiteral("Cannot write '%1': No such file or directory").arg(noFolder) },
        { "a folder in the way", m_path, {}, {}, {}, m_temp.Dir(),
            QStringLiteral("Cannot write '%1': Is a directory").arg(m_temp.Dir()) },
    };
    // Each failure is run twice, because not creating a file and not damaging an existing one are
    // separate promises.
    for (const bool existing : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(existing ? "over an existing file" : "no file before");
            // Clears what the previous round left, so that the first pass really starts without a
            // file.
            QFile::remove(out);
            if (existing)
                WriteFileBytes(out, "kept\r\n");
            // Taken after the file is prepared and just before the export, so any difference later
            // is the export's doing.
            const QStringList before = FolderEntries();
            CsvExportRequest request;
            request.database = c.database;
            request.stations = c.stations;
            request.from = c.from;
            request.to = c.to;
            request.file = c.file;
            // Called directly and not through Export, which would replace the database and an
            // empty file name and so undo some of these cases.
            const CsvExportResult result = ExportCsv(request);
            EXPECT_FALSE(result.written);
            // A failure and a cancelled export are told apart: only the first has an error text.
            EXPECT_FALSE(result.cancelled);
            EXPECT_EQ(result.error, c.error);
            EXPECT_FALSE(result.error.contains(u'\n'));
            // Equal lists mean that no partial or temporary file stays behind in the folder.
            EXPECT_EQ(FolderEntries(), before);
            EXPECT_EQ(QFileInfo::exists(out), existing);
            if (existing) {
                EXPECT_EQ(ReadFileBytes(out), "kept\r\n");
            }
        }
    }
}

TEST_F(CsvExportTest, cancelledExport_leavesNoFileAndAnExistingOneAsItWas)
{
    const int station = AddStation(QStringLiteral("Perth"));
    // The recursion counts from 0 to 99999, which gives 100000 rows one minute apart, enough for
    // the progress function to be called while rows are still being written.
    InsertObservations(m_db,
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 99999) "
                       "SELECT ?, datetime('2026-01-01', '+' || x || ' minutes'), 1, 1, 1 FROM n"),
        { qint64(station) });
    WriteFileBytes(Out(), "kept\r\n");
    const QStringList before = FolderEntries();
    std::vector<std::pair<long long, long long>> calls;
    // Returning false asks the export to stop. Here that happens at the first call that reports
    // 50000 rows or more.
    const CsvExportResult result = Export({}, [&calls](long long written, long long total) {
        calls.emplace_back(written, total);
        return written < 50000;
    });
    // Cancelling is neither success nor failure: nothing is written, and there is no error to
    // show.
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(FolderEntries(), before);
    // The old content is intact although half the rows had been produced, so the target is not
    // touched before the export is complete.
    EXPECT_EQ(ReadFileBytes(Out()), "kept\r\n");
    ASSERT_FALSE(calls.empty());
    // The first call comes before any row and already has the total, so a progress display can be
    // scaled from the start.
    EXPECT_EQ(calls.front(), std::make_pair(0LL, 100000LL));
    // Only a lower limit, because the calls need not fall on exactly 50000.
    EXPECT_GE(calls.back().first, 50000);

    // Emptied so that the last call checked below belongs to the second export.
    calls.clear();
    const CsvExportResult whole = Export({}, [&calls](long long written, long long total) {
        calls.emplace_back(written, total);
        return true;
    });
    ASSERT_TRUE(whole.written);
    EXPECT_EQ(whole.rows, 100000);
    // The last call reports all rows, so a display ends at its full length.
    EXPECT_EQ(calls.back(), std::make_pair(100000LL, 100000LL));
    EXPECT_EQ(Lines().size(), 100000);
}

TEST_F(CsvExportTest, aLinkAtTheFile_staysALinkAndTheFileItNamesIsReplaced)
{
    AddObservation(AddStation(QStringLiteral("Perth")), QStringLiteral("2026-12-22 14:00:00"));
    const QString real = m_temp.FilePath(QStringLiteral("real.csv"));
    WriteFileBytes(real, "old\r\n");
    // The output path is now a symbolic link to the real file. An export that simply renamed a new
    // file onto that path would put a plain file in place of the link and leave the real one old.
    ASSERT_TRUE(QFile::link(real, Out()));
    ASSERT_TRUE(Export().written);
    EXPECT_TRUE(QFileInfo(Out()).isSymLink());
    // The new content went to the file that the link names, and nothing is left of its old line.
    EXPECT_EQ(ReadFileBytes(real), kHeader + "Perth,2026-12-22T14:00:00,10,N,5,,\r\n");
}

TEST_F(CsvExportTest, export_changesNothingInTheDatabase)
{
    AddObservation(AddStation(QStringLiteral("Perth")), QStringLiteral("2026-12-22 14:00:00"));
    // Closed before the bytes are read, since in WAL mode committed changes may still lie beside
    // the database file; closing the last connection brings them into it.
    m_db.Close();
    const QByteArray before = ReadFileBytes(m_path);
    ASSERT_TRUE(Export().written);
    QString error;
    EXPECT_EQ(ExportableStations(m_path, &error), QStringList({ "Perth" }));
    // Compared before m_db is opened again, so that only the export and the listing of stations
    // can have changed the file.
    EXPECT_EQ(ReadFileBytes(m_path), before);
    m_db.Open(m_path);
    EXPECT_EQ(Scalar(m_db, QStringLiteral("SELECT count(*) FROM Observations")), "1");
    EXPECT_EQ(Scalar(m_db, QStringLiteral("SELECT count(*) FROM Station")), "1");
}

// A reader that looked at the database more than once could find more pages the second time and
// give some stations more rows than others. The test makes such a mix visible, because each page
// adds one row to each station.
TEST_F(CsvExportTest, writerCommittingPagesMeanwhile_leavesTheFileOneStateOfTheDatabase)
{
    constexpr int kStations = 50;
    for (int s = 0; s < kStations; ++s)
        AddStation(QStringLiteral("Station %1").arg(s, 2, 10, QChar(u'0')));
    // A page for every station at each ten minutes, each page in a transaction of its own.
    std::atomic<int> pages { 0 };
    std::atomic<bool> stop { false };
    // Page p holds one reading per station at p times ten minutes. The commit makes all fifty
    // visible at once, so each state of the database has equally many rows for each station.
    auto recordPage = [](CDaoDatabase& db, int page) {
        CDaoTransaction transaction(db);
        InsertObservations(db,
            QStringLiteral("SELECT StationID, datetime('2026-01-01', '+' || ? || ' minutes'), 1, 1, 1 "
                           "FROM Station"),
            { qint64(page * 10) });
        transaction.Commit();
    };
    // 400 pages are 20000 rows, all written before the second thread starts, so the export has
    // plenty to read.
    for (int page = 0; page < 400; ++page)
        recordPage(m_db, pages++);
    std::thread writer([&] {
        // The thread opens a connection of its own and shares only the two atomics with the main
        // thread.
        CDaoDatabase db;
        db.Open(m_path);
        while (!stop)
            recordPage(db, pages++);
    });

    long long total = 0;
    const CsvExportResult result = Export({}, [&](long long written, long long all) {
        total = all;
        // The first answer waits for pages committed after the export began.
        const int seen = pages;
        // The count rises before a page is written, so five more begun means at least four more
        // committed. Only the first call waits, as written is 0 there; by then the total has been
        // fixed, and the new pages must not enter the file.
        while (written == 0 && pages < seen + 5)
            std::this_thread::yield();
        return true;
    });
    // The writer is stopped and joined before any fatal check: a failed one returns from the test,
    // and destroying a thread that is still joinable ends the whole program.
    stop = true;
    writer.join();
    ASSERT_TRUE(result.written) << result.error.toStdString();
    // The rows written equal the total announced in the progress calls, although the table grew
    // meanwhile.
    EXPECT_EQ(result.rows, total);
    // Shows that the test did its work: total / 50 is the number of pages in the file, and at
    // least five more had been begun by the end.
    EXPECT_GT(pages.load(), total / kStations + 4);

    std::map<QString, QStringList> times;
    for (const QString& line : Lines()) {
        // Splitting at commas is enough here, as names such as Station 07 need no quotes. The
        // first two fields are the name and the time.
        const QStringList fields = line.split(u',');
        times[fields[0]] << fields[1];
    }
    // Fatal, because the line below takes the first entry of the map, which an empty one would not
    // have.
    ASSERT_EQ(times.size(), std::size_t(kStations));
    const QStringList& first = times.begin()->second;
    EXPECT_EQ(first.size(), total / kStations);
    // Comparing the lists, and not just their lengths, also catches a station that misses one page
    // and has another twice, or has its times in the wrong order.
    for (const auto& [name, stationTimes] : times)
        EXPECT_EQ(stationTimes, first) << name.toStdString();
}
} // namespace
