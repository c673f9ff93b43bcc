#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "analysis/AlarmRule.h"
#include "core/PropertyPage.h"

class QCheckBox;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QTimeEdit;
struct AppSettings;

// The Alarms page of the options sheet: the wind alarm rules, each shown as the list's tooltip gives it,
// with Add..., Edit... and Delete, and the quiet hours. Rules the settings hold that cannot be read are
// not listed but kept, in their places among the others; a rule that is not edited keeps its stored text.
// Only the watched rules are listed: those after them are counted in a note, and kept.
class CAlarmsPpg : public CPropertyPage {
    Q_OBJECT
public:
    explicit CAlarmsPpg(AppSettings& settings, QWidget* parent = nullptr);

    bool OnKillActive() override;
    bool OnApply() override;

    // How the rule editor is run; tests answer it without a modal loop.
    using ModalRunner = std::function<int(QDialog&)>;
    void SetModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }

protected:
    void OnInitDialog() override;
    // The rules are shown again in the unit the settings name, which Apply may have changed.
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        QString text; // as stored
        std::optional<AlarmRule> rule; // none: the text cannot be read
    };
    void Fill(int currentRow);
    void UpdateButtons();
    void UpdateQuietFields();
    // The editor on rule, or on a new one; the rule confirmed, or nothing.
    std::optional<AlarmRule> RunEditor(const std::optional<AlarmRule>& rule);
    void OnAdd();
    void OnEdit();
    void OnDelete();
    // The entry the list's row stands for.
    Entry* EntryOfRow(int row);

    AppSettings& m_settings;
    std::vector<Entry> m_entries;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QLabel* m_unreadable;
    QLabel* m_unwatched;
    QCheckBox* m_quiet;
    QTimeEdit* m_quietFrom;
    QTimeEdit* m_quietTo;
    // The quiet hours as the settings hold them, kept as they are until the user changes them.
    QString m_quietFromText;
    QString m_quietToText;
    bool m_quietChosen = false;
    ModalRunner m_runModal;
};
