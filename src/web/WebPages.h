#pragma once

#include <QByteArray>

// The view's style sheet and script, the same for every page and served from the view itself, since a
// page loads nothing from elsewhere and runs no inline script.
QByteArray ViewStyleSheet();
QByteArray ViewScript();
