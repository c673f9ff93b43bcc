#pragma once

#include <QString>

class QWidget;

enum class PromptButtons { Ok, OkCancel, YesNo, RetryCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry };

struct PromptMessage {
    QString text;
    QString caption; // the application title unless the caller names one
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    QWidget* owner = nullptr;
};

struct FileDialogRequest {
    QString title;
    QString initialPath;
    QString defaultExtension; // "*.db": added to a typed name that has none
    QString filter; // "Name (*.a)|*.a|All Files|*.*||": pairs of description and pattern
    QWidget* owner = nullptr;
    bool askBeforeReplacing = true; // a save dialog's question when the chosen file exists
};

// Every message box and file dialog of the program goes through the installed prompt, so that tests
// answer them without a modal loop.
class Prompt {
public:
    virtual ~Prompt() = default;

    PromptAnswer Message(const QString& text, PromptButtons buttons, PromptIcon icon = PromptIcon::None,
        const QString& caption = QString(), QWidget* owner = nullptr);
    // The chosen full path, or the empty text when the user cancels.
    QString OpenFileName(const FileDialogRequest& request);
    // The path to write to, or the empty text when the user cancels.
    QString SaveFileName(const FileDialogRequest& request);
    // A user name and password, asked with text; false when the user cancels. The password is never
    // written anywhere by the prompt.
    bool AskCredentials(const QString& text, QString& user, QString& password);

    static Prompt& Current();
    // The prompt stays owned by the caller; null restores the headless prompt.
    static void Install(Prompt* prompt);
    static bool IsInstalled();

protected:
    virtual PromptAnswer ShowMessage(const PromptMessage& message) = 0;
    virtual QString ShowOpenFile(const FileDialogRequest& request) = 0;
    virtual QString ShowSaveFile(const FileDialogRequest& request) = 0;
    virtual bool ShowCredentials(const QString& text, QString& user, QString& password) = 0;
};
