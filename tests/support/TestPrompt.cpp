/*
 * Answers the program's prompts without showing a dialog. While it lives it is the installed
 * prompt; it records each request and replies from queues that the test fills, first in, first
 * out. With an empty queue it declines, or confirms a message that has only an OK button.
 */
#include "TestPrompt.h"

TestPrompt::TestPrompt()
{
    Prompt::Install(this);
}

TestPrompt::~TestPrompt()
{
    Prompt::Install(nullptr);
}

PromptAnswer TestPrompt::ShowMessage(const PromptMessage& message)
{
    m_messages.push_back(message);
    // A queued answer is returned as it is, without a check that the message offers that button.
    if (!m_answers.empty()) {
        const PromptAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    switch (message.buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::OkCancel:
    case PromptButtons::RetryCancel:
        break;
    }
    return PromptAnswer::Cancel;
}

QString TestPrompt::ShowOpenFile(const FileDialogRequest& request)
{
    m_fileRequests.push_back(request);
    if (m_fileNames.empty())
        return QString();
    QString path = m_fileNames.front();
    m_fileNames.pop_front();
    return path;
}

QString TestPrompt::ShowSaveFile(const FileDialogRequest& request)
{
    // Open and save requests share one record and one queue of names.
    return ShowOpenFile(request);
}

bool TestPrompt::ShowCredentials(const QString& text, QString& user, QString& password)
{
    m_credentialRequests.push_back(text);
    // On refusal, user and password keep the caller's values.
    if (m_credentials.empty())
        return false;
    std::tie(user, password) = m_credentials.front();
    m_credentials.pop_front();
    return true;
}
