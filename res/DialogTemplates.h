#pragma once

#include <span>

// Dialog layouts as data, in dialog units; DialogUnits (app) turns them into pixels for the dialog font.
enum class DialogItemKind { Icon, Label, DefPushButton, PushButton };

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
