#pragma once

#include <QString>

enum class ClaimHolder { None, Window, Recorder };

// The right to record into one database file, held by a lock on a file beside it that ends with the process.
// The lock file "<database>.lock" holds open-file-description locks: byte 0 is the claim (exclusive), bytes 1
// and 2 mark a window and a recorder holder (shared). A holder marks its kind before it takes byte 0 and
// drops the mark after it lets byte 0 go, so whoever sees byte 0 held also sees who holds it.
class CRecordingClaim {
public:
    enum class Kind { Window, Recorder };

    explicit CRecordingClaim(Kind kind);
    ~CRecordingClaim(); // releases
    CRecordingClaim(const CRecordingClaim&) = delete;
    CRecordingClaim& operator=(const CRecordingClaim&) = delete;

    // True when this object holds the claim on the database at path afterwards (also when it held it already;
    // a claim held on another path is released first). False: Holder() tells who holds it, or ErrorString()
    // why the lock file cannot be opened or locked, Holder() then None. Never waits.
    bool Take(const QString& databasePath);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    ClaimHolder Holder() const { return m_holder; } // after a failed Take; None otherwise
    const QString& ErrorString() const { return m_error; }

    // Who holds the claim on the database at path, without taking it or creating anything.
    static ClaimHolder HolderOf(const QString& databasePath);
    // Beside the file the path names after symbolic links, so that every name of one file shares a claim.
    static QString LockFilePath(const QString& databasePath);

private:
    Kind m_kind;
    int m_fd = -1;
    QString m_lockPath; // while held
    ClaimHolder m_holder = ClaimHolder::None;
    QString m_error;
};
