#pragma once

#include <span>

// Dialog layouts as data, in dialog units; DialogUnits (app) turns them into pixels for the dialog font.
enum class DialogItemKind { Icon, Label, DefPushButton, PushButton, ListView, Picture, ComboBox, Frame };

struct DialogItem {
    DialogItemKind kind;
    int id;
    const char* text;
    int x, y, cx, cy;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy;
    const char* fontName;
    int pointSize;
    std::span<const DialogItem> items;
};

const DialogTemplate& AboutBoxTemplate();
// The latest-readings form; the combo box's height is its dropped height.
const DialogTemplate& WindListFormTemplate();
const DialogTemplate& PurgeTemplate();
// The graph form: the plot's black frame, the day picker's placeholder and the series button.
const DialogTemplate& GraphFormTemplate();
// The "Graph Series" dialog; a drop-down list's height is its dropped height.
const DialogTemplate& SeriesTemplate();
// Pictures by bitmap id, for the resource system.
const char* BitmapPath(int id);
