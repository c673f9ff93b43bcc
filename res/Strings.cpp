/*
 * Looks up the program's fixed texts by number in a small constant table.
 */
#include "Strings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
// The size is part of the type, so a new row needs the 5 raised too.
constexpr std::array<std::pair<int, const char*>, 5> kStrings { {
    { IDS_SOCKETS_INIT_FAILED, "Network initialization failed." },
    { IDP_OLE_INIT_FAILED, "Automation Init failed" },
    { AFX_IDS_APP_TITLE, "Zephyrix" },
    { AFX_IDS_IDLEMESSAGE, "Ready" },
    { IDS_ALL_STATIONS, "All Stations" },
} };
} // namespace

QString LoadString(int id)
{
    const auto it
        = std::find_if(kStrings.begin(), kStrings.end(), [id](const auto& row) { return row.first == id; });
    return it == kStrings.end() ? QString() : QString::fromUtf8(it->second);
}
