#pragma once

#include <QString>

// A named pipe with a reader that holds it open and room for a whole picture, so that a writer that
// opens it neither waits nor fails: only a writer that refuses it leaves it empty.
class ListenedPipe {
public:
    explicit ListenedPipe(const QString& path);
    ~ListenedPipe();
    ListenedPipe(const ListenedPipe&) = delete;
    ListenedPipe& operator=(const ListenedPipe&) = delete;

    bool IsReady() const { return m_reader >= 0; }
    // The bytes written into the pipe and not read yet.
    int Waiting() const;

private:
    int m_reader = -1;
};
