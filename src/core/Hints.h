#pragma once

// Update hints that the document sends to its views.
enum UpdateHint {
    HINT_NONE = 0,
    HINT_POLL_STARTED = 1,
    HINT_DATA_CHANGED = 2,
    HINT_SETTINGS_CHANGED = 3,
    // The stations' marks (alarms, health) changed without new data.
    HINT_MARKS_CHANGED = 4,
};
