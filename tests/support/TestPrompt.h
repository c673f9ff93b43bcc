#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "core/Prompt.h"

// Answers message boxes and file dialogs from queues set up by the test, and records what was asked.
// Installed for its lifetime. With an empty queue a message gets its cautious answer (Ok for a lone
// OK button, else Cancel or No) and a file dialog is cancelled.
class TestPrompt final : public Prompt {
public:
    TestPrompt();
    ~TestPrompt() override;

    void SetNextAnswer(PromptAnswer answer) { m_answers.push_back(answer); }
    void SetNextFileName(const QString& path) { m_fileNames.push_back(path); }
    // The next credentials question is confirmed with these; without one queued it is cancelled.
    void SetNextCredentials(const QString& user, const QString& password)
    {
        m_credentials.push_back({ user, password });
    }

    const std::vector<PromptMessage>& Messages() const { return m_messages; }
    const std::vector<FileDialogRequest>& FileRequests() const { return m_fileRequests; }
    const std::vector<QString>& CredentialRequests() const { return m_credentialRequests; }

protected:
    PromptAnswer ShowMessage(const PromptMessage& message) override;
    QString ShowOpenFile(const FileDialogRequest& request) override;
    QString ShowSaveFile(const FileDialogRequest& request) override;
    bool ShowCredentials(const QString& text, QString& user, QString& password) override;

private:
    std::deque<PromptAnswer> m_answers;
    std::deque<QString> m_fileNames;
    std::deque<std::pair<QString, QString>> m_credentials;
    std::vector<QString> m_credentialRequests;
    std::vector<PromptMessage> m_messages;
    std::vector<FileDialogRequest> m_fileRequests;
};
