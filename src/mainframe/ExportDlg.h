#pragma once

#include <atomic>
#include <functional>

#include <QDialog>

#include "core/ProgressPace.h"
#include "core/Worker.h"
#include "export/CsvExport.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QProgressDialog;
class QRadioButton;
struct AppSettings;

// Takes observations out of the database into a CSV file: which stations, which days, in which units,
// into which file. The export runs on a worker of its own with a progress dialog whose Cancel leaves no
// file; the window goes on recording meanwhile.
class CExportDlg : public QDialog {
    Q_OBJECT
public:
    // database is the observations file to read; the units start as the window shows them.
    CExportDlg(const QString& database, const AppSettings& settings, QWidget* parent);
    ~CExportDlg() override;

    // What writes the file, called on the export's worker: ExportCsv unless a test drives its progress.
    using Exporter = std::function<CsvExportResult(const CsvExportRequest&, const CsvExportProgress&)>;
    void SetExporter(Exporter exporter) { m_exporter = std::move(exporter); }

    // The export's progress dialog while it runs, else null.
    QProgressDialog* Progress() const { return m_progress; }
    bool IsExporting() const { return m_exporting; }

    // Export: checks the choices and starts the export; the dialog closes once the file is written.
    void accept() override;
    // While the export runs, Escape and closing the window cancel it instead.
    void reject() override;

private:
    QWidget* CreateStationGroup(const QString& database);
    QWidget* CreateDayGroup();
    QWidget* CreateUnitGroup(const AppSettings& settings);
    QWidget* CreateFileRow();
    void UpdateEnabled();
    void Browse();
    // The request the choices make, or nothing after telling the user what is missing.
    std::optional<CsvExportRequest> Request();
    void StartExport(const CsvExportRequest& request);
    void ShowProgress(long long written, long long total);
    void OnFinished(const CsvExportResult& result, const QString& file);

    QString m_database;
    Exporter m_exporter;
    QWidget* m_form = nullptr;
    QRadioButton* m_allStations = nullptr;
    QRadioButton* m_chosenStations = nullptr;
    QListWidget* m_stationList = nullptr;
    QRadioButton* m_allDays = nullptr;
    QRadioButton* m_dayRange = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* m_speedUnit = nullptr;
    QComboBox* m_temperatureUnit = nullptr;
    QLineEdit* m_file = nullptr;
    QCheckBox* m_utc = nullptr;
    QCheckBox* m_spreadsheetSafe = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QProgressDialog* m_progress = nullptr;
    CProgressPace m_pace;
    bool m_exporting = false;
    // Set by Cancel and as the dialog goes; the export looks at it at each step it tells.
    std::atomic<bool> m_cancel = false;
    CWorker m_worker;
};
