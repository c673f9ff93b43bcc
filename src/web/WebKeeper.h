#pragma once

#include <optional>

#include <QString>

#include "WebHosts.h"
#include "WebServer.h"

struct AppSettings;

// Where and how whoever records serves the view, as its settings say: loopback unless other computers
// are let in, which needs the key's hash; the record at databasePath.
WebServeOptions WebServeOptionsOf(const AppSettings& settings, const QString& databasePath);
// What the view shows the record in, after the settings: their units, health limits and watched rules.
WebViewSettings WebViewSettingsOf(const AppSettings& settings);

// The view as whoever records keeps it: serving while [Web] Enabled, listening again when where or how it
// listens changes, and taking the units, limits and rules otherwise, without dropping a live page.
class CWebViewKeeper {
public:
    // Brings the view up to the settings; the line a person is told of what changed ("Serving the web view
    // at http://127.0.0.1:8766/", "Cannot serve the web view: ...", "Stopped serving the web view"), or
    // nothing when nothing did. A failure is tried again at the next call.
    QString Apply(const AppSettings& settings, const QString& databasePath);
    const CWebView& View() const { return m_view; }

private:
    CWebView m_view;
    // What the view serves by, while it serves.
    std::optional<WebServeOptions> m_serving;
    // The failure told last, so that the same one is told once.
    QString m_failure;
};
