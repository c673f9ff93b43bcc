#pragma once

#include <functional>

#include <QString>

#include "AppSettings.h"

// Writes every setting into the file at path, keeping its other keys and replacing the file whole (a new
// file in the same folder, renamed into place), so that a reader never meets half a file and a crash
// leaves the last whole one. With Keep, the windows' places stay as the file holds them (or absent).
// False, with a trace, when it cannot be written; the file then stays as it was.
bool WriteSettingsFile(const AppSettings& settings, const QString& path, WindowPlaces places);

// Stores the settings now, when a person has confirmed a change, through the function the application
// set; without one (a window under test, the background recorder, which never writes them) nothing is
// written.
void StoreSettingsNow();
// The application's way of storing them; an empty function takes it back.
void SetSettingsStore(std::function<void()> store);
