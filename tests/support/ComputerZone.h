#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// This computer's zone is the one named ("Europe/London") while it lives, for this process and the programs
// it starts: TZ as the C library reads it. The zone before comes back at destruction.
class ComputerZone {
public:
    explicit ComputerZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ComputerZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ComputerZone(const ComputerZone&) = delete;
    ComputerZone& operator=(const ComputerZone&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};
