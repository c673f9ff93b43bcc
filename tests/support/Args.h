#pragma once

#include <vector>

#include <QByteArray>
#include <QStringList>

// The program's command line for one test, led by the program name; argv stays alive as long as this.
class Args {
public:
    explicit Args(QStringList args)
    {
        args.prepend(QStringLiteral("zephyrix"));
        for (const QString& a : args)
            m_storage.push_back(a.toLocal8Bit());
        for (QByteArray& a : m_storage)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
        m_argc = int(m_storage.size());
    }
    int& argc() { return m_argc; }
    char** argv() { return m_argv.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_argv;
    int m_argc;
};
