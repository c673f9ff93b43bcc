#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/PropertyPage.h"
#include "settings/AppSettings.h"

class QDialog;
class QPushButton;
class QTreeWidget;

// The Sources page of the options sheet: the sources beyond the first (which is the General page's
// address), each with its name, format, address and whether it is on, with Add..., Edit... and Delete.
// Works on a copy of the settings' sources until the sheet confirms it.
class CSourcesPpg : public CPropertyPage {
    Q_OBJECT
public:
    explicit CSourcesPpg(AppSettings& settings, QWidget* parent = nullptr);

    bool OnKillActive() override;
    bool OnApply() override;

    // How the source editor is run; tests answer it without a modal loop.
    using ModalRunner = std::function<int(QDialog&)>;
    void SetModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }

protected:
    void OnInitDialog() override;

private:
    void Fill(int currentRow);
    void UpdateButtons();
    // The editor on the source at index, or on a new one for none; the source confirmed, or nothing.
    std::optional<SourceSettings> RunEditor(std::optional<size_t> index);
    void OnAdd();
    void OnEdit();
    void OnDelete();

    AppSettings& m_settings;
    std::vector<SourceSettings> m_sources;
    QTreeWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    ModalRunner m_runModal;
};
