#pragma once

#include <QString>
#include <QTemporaryDir>

#include "SavedEnvironment.h"

// A home folder of its own, and a working folder elsewhere, for the fixture's lifetime: the documents
// folder is <home>/Documents, so that no test writes into the user's, and a file that lands in the working
// folder shows. XDG_CONFIG_HOME points into the home too (no user-dirs.dirs names another documents
// folder); a TempSettings made after it points it elsewhere again.
class TempHome {
public:
    TempHome();
    ~TempHome();

    QString Documents() const;
    QString WorkingFolder() const { return m_working.path(); }

private:
    SavedEnvironment m_environment;
    QString m_previousWorking;
    QTemporaryDir m_home;
    QTemporaryDir m_working;
};
