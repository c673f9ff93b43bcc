#include "DialogTemplates.h"

#include "Resource.h"

namespace {
constexpr DialogItem kAboutItems[] = {
    { DialogItemKind::Icon, IDC_STATIC, nullptr, 11, 17, 20, 20 },
    { DialogItemKind::Label, IDC_STATIC, "Zephyrix Version 1.0", 40, 10, 119, 8 },
    { DialogItemKind::Label, IDC_STATIC, "Keeps a record of the wind.", 40, 25, 119, 8 },
    { DialogItemKind::DefPushButton, IDOK, "OK", 178, 7, 32, 14 },
};

constexpr DialogTemplate kAboutBox { IDD_ABOUTBOX, "About Zephyrix", 217, 55, "MS Sans Serif", 8,
    kAboutItems };
} // namespace

const DialogTemplate& AboutBoxTemplate()
{
    return kAboutBox;
}
