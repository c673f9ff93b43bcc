#pragma once

#include <array>
#include <vector>

#include <QString>

#include "GraphSeries.h"

class QSettings;

struct ListColumn {
    QString Name;
    int Order = 0;
    int Width = 0;
    QString Format;
};

inline constexpr int ColumnSetCount = 2;
inline constexpr int ColumnCount = 5;
using ColumnSet = std::array<ListColumn, ColumnCount>;

// The fixed column names: the defaults of both column sets and the options page's labels.
inline constexpr std::array<const char*, ColumnCount> DefaultColumnNames {
    "Station",
    "Observation Time",
    "Temperature",
    "Wind Direction",
    "Wind Speed (kts)",
};

// Every setting of the program. Read once at start-up, written once at normal exit; in between the
// subsystems read and change the fields directly. Empty (zeros and empty texts) until loaded.
struct AppSettings {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int CompassLeft = 0;
    int CompassTop = 0;
    int CompassRight = 0;
    int CompassBottom = 0;
    int Split = 0;
    QString Database;
    int ListType = 0;
    QString ObservationsURL;
    int PollTime = 0;
    QString TitleBarStation;
    QString CompassStation;
    int CompassType = 0;
    std::array<ColumnSet, ColumnSetCount> m_columns;
    std::vector<GraphSeries> m_series;
};

inline constexpr const char* SettingsGroup = "Options";

// Fills every field from the store's "Options" group, with the defaults for what is missing or not a
// number; values are taken as they are, without range checks.
void LoadSettings(AppSettings& settings, QSettings& store);
void SaveSettings(const AppSettings& settings, QSettings& store);

// Takes the text before the first "|" out of remaining (all of it when there is none).
QString TakeField(QString& remaining);
