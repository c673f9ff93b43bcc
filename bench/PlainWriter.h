#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// The yardstick for the recorder: a page's rows written through SQLite's C interface alone, with the
// connection's pragmas, one transaction a page and statements prepared once for the run. The values
// come ready-made; nothing is parsed or cached.
class PlainWriter {
public:
    struct Row {
        int station;
        double airTemp;
        int windDirId;
        double windSpeed;
    };

    // Opens the existing database at path; Error() says why when that failed.
    explicit PlainWriter(const QString& path);
    ~PlainWriter();
    PlainWriter(const PlainWriter&) = delete;
    PlainWriter& operator=(const PlainWriter&) = delete;

    bool IsOpen() const { return m_ready; }
    const QString& Error() const { return m_error; }

    // Each row into Observations and into its station's latest reading, which it updates, or inserts
    // when the station has none. The rows written, or -1 when the page was rolled back.
    int WritePage(const QByteArray& obsTime, const std::vector<Row>& rows);

private:
    struct CloseConnection {
        void operator()(sqlite3* db) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    bool Execute(const char* sql);
    void Rollback();
    Statement Prepare(const char* sql);
    // Binds the row to the five parameters (station, time, temperature, direction, speed) and steps.
    bool WriteRow(sqlite3_stmt* statement, const QByteArray& obsTime, const Row& row);
    bool Fail();

    std::unique_ptr<sqlite3, CloseConnection> m_db;
    Statement m_insertObservation;
    Statement m_updateLatest;
    Statement m_insertLatest;
    bool m_ready = false;
    QString m_error;
};
