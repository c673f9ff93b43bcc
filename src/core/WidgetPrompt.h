#pragma once

#include "Prompt.h"

// The prompt of a running program: real message boxes and file dialogs.
class WidgetPrompt final : public Prompt {
protected:
    PromptAnswer ShowMessage(const PromptMessage& message) override;
    QString ShowOpenFile(const FileDialogRequest& request) override;
    QString ShowSaveFile(const FileDialogRequest& request) override;
    bool ShowCredentials(const QString& text, QString& user, QString& password) override;
};

// "Name (*.a)|*.a|All Files|*.*||" as a file dialog's name filters: "Name (*.a)", "All Files (*)".
QStringList NameFilters(const QString& filter);
