/*
 * A public call on a Prompt fills in defaults and passes to the protected virtual method that does
 * the asking. Callers reach the prompt through Current, which has the headless one to return until
 * Install puts another in its place.
 */
#include "Prompt.h"

#include "Trace.h"
#include "res/Strings.h"

namespace {
// Used when no window system is there to ask: the message goes to the trace and the cautious answer
// is taken.
class HeadlessPrompt final : public Prompt {
protected:
    PromptAnswer ShowMessage(const PromptMessage& message) override
    {
        Trace("%s: %s\n", qUtf8Printable(message.caption), qUtf8Printable(message.text));
        switch (message.buttons) {
        case PromptButtons::Ok:
            return PromptAnswer::Ok;
        case PromptButtons::OkCancel:
        case PromptButtons::RetryCancel:
            return PromptAnswer::Cancel;
        case PromptButtons::YesNo:
            return PromptAnswer::No;
        }
        return PromptAnswer::Cancel;
    }
    // The empty text is what a cancelled dialog returns, so callers need no separate path for a
    // run without windows.
    QString ShowOpenFile(const FileDialogRequest&) override { return QString(); }
    QString ShowSaveFile(const FileDialogRequest&) override { return QString(); }
    bool ShowCredentials(const QString&, QString&, QString&) override { return false; }
};

HeadlessPrompt g_headless;
Prompt* g_current = &g_headless;
} // namespace

PromptAnswer Prompt::Message(
    const QString& text, PromptButtons buttons, PromptIcon icon, const QString& caption, QWidget* owner)
{
    // An empty caption is replaced here, so that no ShowMessage has to do it.
    return ShowMessage(
        { text, caption.isEmpty() ? LoadString(AFX_IDS_APP_TITLE) : caption, buttons, icon, owner });
}

QString Prompt::OpenFileName(const FileDialogRequest& request)
{
    return ShowOpenFile(request);
}

QString Prompt::SaveFileName(const FileDialogRequest& request)
{
    return ShowSaveFile(request);
}

bool Prompt::AskCredentials(const QString& text, QString& user, QString& password)
{
    return ShowCredentials(text, user, password);
}

Prompt& Prompt::Current()
{
    return *g_current;
}

void Prompt::Install(Prompt* prompt)
{
    // Only the pointer is kept: a prompt must be replaced, or null installed, before it is
    // destroyed, or Current returns a dangling reference.
    g_current = prompt ? prompt : &g_headless;
}

bool Prompt::IsInstalled()
{
    return g_current != &g_headless;
}
