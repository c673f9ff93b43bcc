/*
 * Asks SQLite where Observations' root page lies, then, with that connection closed, overwrites
 * the page through plain file access.
 */
#include "DamagedFile.h"

#include <gtest/gtest.h>

#include <QFile>

#include "DbRows.h"
#include "db/DaoDatabase.h"

void DamageObservationsIndex(const QString& path)
{
    qint64 root = 0;
    qint64 pageSize = 0;
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Damaged Point')"));
        InsertObservations(db, QStringLiteral("VALUES (1, '2026-12-22 10:00:00', 1, 1, 1)"));
        root = Scalar(db, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'Observations'"))
                   .toLongLong();
        pageSize = Scalar(db, QStringLiteral("PRAGMA page_size")).toLongLong();
        // Closing copies the log into the file and removes it.
    }
    QFile file(path);
    // Root is 0 when the schema query finds no row; page 1 holds the schema, which must stay
    // readable.
    ASSERT_TRUE(root > 1 && file.open(QIODevice::ReadWrite));
    // Pages count from 1: root 5 with 4096-byte pages starts at byte 16384.
    ASSERT_TRUE(file.seek((root - 1) * pageSize));
    ASSERT_EQ(file.write(QByteArray(int(pageSize), '\xFF')), pageSize);
}
