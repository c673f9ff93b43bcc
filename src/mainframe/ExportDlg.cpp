/*
 * Lets the user choose stations, days, units and a file, and exports the database's observations
 * to that file as a job of m_worker. accept gets a checked request from Request, asks before
 * replacing a file and calls StartExport, which disables the form and posts the job. The job hands
 * its progress through m_pace to ShowProgress and its result to OnFinished, which enables the form
 * again and closes the dialog only on success. m_exporting keeps a second export from starting,
 * and m_cancel, set by the dialog and read in the exporter's progress callback, is how a running
 * export is told to stop.
 */
#include "ExportDlg.h"

#include <chrono>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/DateTime.h"
#include "core/Prompt.h"
#include "core/UserFiles.h"
#include "mainframe/UnitChoices.h"
#include "settings/AppSettings.h"

namespace {
const QString Caption = QStringLiteral("Export Observations");
// Short exports finish without a progress dialog flashing up.
constexpr int kProgressDelayMs = 500;
// The bar moves smoothly at this pace, however often the export tells its progress.
constexpr std::chrono::milliseconds kProgressInterval(100);

// The locale's short date with the whole year, so that no century is guessed.
QString DayFormat()
{
    // A short format such as dd/MM/yy becomes dd/MM/yyyy.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The test is needed because a four-letter year contains "yy" twice, and replacing both would
    // make eight letters of it.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QDateEdit* NewDayPicker(const char* name, const QDate& day, QWidget* parent)
{
    auto* picker = new QDateEdit(day, parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(DayFormat());
    // A day outside this range is moved to its nearer end.
    picker->setDateRange(FirstNamedDay(), LastNamedDay());
    return picker;
}

// Shows the choices' labels but stores the unit's name as item data, which is what Request reads
// back; labels can therefore change without affecting the export.
template <typename Choices>
QComboBox* NewUnitList(const char* name, const Choices& choices, const QString& shown, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    for (const auto& choice : choices)
        list->addItem(choice.label, UnitName(choice.unit));
    // A name that is not among the choices gives -1, which leaves the list with nothing selected.
    list->setCurrentIndex(list->findData(shown));
    return list;
}
} // namespace

// Builds the form group by group. The exporter is kept in a member, which StartExport copies into
// the job, and m_pace passes on to ShowProgress the reports it lets through.
CExportDlg::CExportDlg(const QString& database, const AppSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_exporter(ExportCsv)
    , m_form(new QWidget(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
    , m_pace(kProgressInterval, [this](long long written, long long total) { ShowProgress(written, total); })
    , m_worker(QStringLiteral("export"))
{
    setObjectName(QStringLiteral("ExportDlg"));
    setWindowTitle(Caption);

    // What the user fills in sits in m_form and the buttons outside it, so that StartExport can
    // disable the form in one call while Cancel still answers.
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(QMargins());
    form->addWidget(CreateStationGroup(database), 1);
    form->addWidget(CreateDayGroup());
    form->addWidget(CreateUnitGroup(settings));
    form->addWidget(CreateFileRow());
    // Local times are what a person reads; UTC is for another program, or a record that spans a change
    // of the clocks.
    m_utc = new QCheckBox(QStringLiteral("Times in &UTC"), m_form);
    m_utc->setObjectName(QStringLiteral("utc"));
    form->addWidget(m_utc);
    // A person opens the file in a spreadsheet far more often than a script reads it: names that would
    // run there as formulas are written as text unless they choose the exact data.
    m_spreadsheetSafe = new QCheckBox(QStringLiteral("Safe to open in a s&preadsheet"), m_form);
    m_spreadsheetSafe->setObjectName(QStringLiteral("spreadsheetSafe"));
    m_spreadsheetSafe->setChecked(true);
    form->addWidget(m_spreadsheetSafe);

    QPushButton* exportButton = m_buttons->button(QDialogButtonBox::Ok);
    exportButton->setObjectName(QStringLiteral("export"));
    exportButton->setText(QStringLiteral("E&xport"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CExportDlg::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CExportDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form, 1);
    layout->addWidget(m_buttons);
    // Has to wait until the station and day groups exist, since it uses widgets of both.
    UpdateEnabled();
}

CExportDlg::~CExportDlg()
{
    // Set before the worker is stopped, so that a running export ends at its next progress
    // callback. The job holds a plain pointer to this dialog and must not outlive it.
    m_cancel = true;
    m_worker.Stop();
}

QWidget* CExportDlg::CreateStationGroup(const QString& database)
{
    auto* group = new QGroupBox(QStringLiteral("Stations"), m_form);
    m_allStations = new QRadioButton(QStringLiteral("&All stations"), group);
    m_allStations->setObjectName(QStringLiteral("allStations"));
    m_allStations->setChecked(true);
    m_chosenStations = new QRadioButton(QStringLiteral("C&hosen stations:"), group);
    m_chosenStations->setObjectName(QStringLiteral("chosenStations"));
    m_stationList = new QListWidget(group);
    m_stationList->setObjectName(QStringLiteral("stationList"));
    // Stations are chosen by their check marks; a selected row beside them would look like a
    // second kind of choice.
    m_stationList->setSelectionMode(QAbstractItemView::NoSelection);

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(m_allStations);
    layout->addWidget(m_chosenStations);
    layout->addWidget(m_stationList, 1);

    QString error;
    // A database without stations gives an empty list and no error: the choice stays enabled, and
    // Request then refuses it because nothing is checked.
    if (const std::optional<QStringList> names = ExportableStations(database, &error)) {
        for (const QString& name : *names) {
            auto* item = new QListWidgetItem(name, m_stationList);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Unchecked);
        }
    } else {
        // The export would say the same; the list says it before anyone chooses.
        m_chosenStations->setEnabled(false);
        m_stationList->hide();
        auto* reason = new QLabel(error, group);
        reason->setObjectName(QStringLiteral("stationError"));
        reason->setWordWrap(true);
        reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(reason);
    }
    // One connection is enough: the two buttons exclude each other, so this one toggles whichever
    // is clicked.
    connect(m_chosenStations, &QRadioButton::toggled, this, &CExportDlg::UpdateEnabled);
    return group;
}

QWidget* CExportDlg::CreateDayGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Days"), m_form);
    m_allDays = new QRadioButton(QStringLiteral("All &days"), group);
    m_allDays->setObjectName(QStringLiteral("allDays"));
    m_allDays->setChecked(true);
    m_dayRange = new QRadioButton(QStringLiteral("&From"), group);
    m_dayRange->setObjectName(QStringLiteral("dayRange"));
    const DateTimeFields today = DateTime::Now().Fields();
    const QDate day(today.year, today.month, today.day);
    // The range opens a week back: on the 15th it shows the 8th to the 15th.
    m_from = NewDayPicker("fromDay", day.addDays(-7), group);
    m_to = NewDayPicker("toDay", day, group);
    auto* toLabel = new QLabel(QStringLiteral("t&o"), group);
    toLabel->setBuddy(m_to);

    auto* layout = new QGridLayout(group);
    layout->addWidget(m_allDays, 0, 0, 1, 4);
    layout->addWidget(m_dayRange, 1, 0);
    layout->addWidget(m_from, 1, 1);
    layout->addWidget(toLabel, 1, 2);
    layout->addWidget(m_to, 1, 3);
    // The widgets fill columns 0 to 3; the empty fifth takes the spare width, so the pickers are
    // not stretched.
    layout->setColumnStretch(4, 1);
    connect(m_dayRange, &QRadioButton::toggled, this, &CExportDlg::UpdateEnabled);
    return group;
}

QWidget* CExportDlg::CreateUnitGroup(const AppSettings& settings)
{
    auto* group = new QGroupBox(QStringLiteral("Units"), m_form);
    // A unit name in the settings that is not known falls back to knots, and below to Celsius. The
    // settings are only read here, so another choice counts for this export alone.
    m_speedUnit = NewUnitList("speedUnit", SpeedUnitChoices(),
        UnitName(SpeedUnitNamed(settings.SpeedUnitName).value_or(SpeedUnit::Knots)), group);
    m_temperatureUnit = NewUnitList("temperatureUnit", TemperatureUnitChoices(),
        UnitName(TemperatureUnitNamed(settings.TemperatureUnitName).value_or(TemperatureUnit::Celsius)),
        group);
    auto* layout = new QFormLayout(group);
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addRow(QStringLiteral("&Speed:"), m_speedUnit);
    layout->addRow(QStringLiteral("&Temperature:"), m_temperatureUnit);
    return group;
}

QWidget* CExportDlg::CreateFileRow()
{
    // One row, whose label says what a group title would.
    auto* group = new QWidget(m_form);
    m_file = new QLineEdit(group);
    m_file->setObjectName(QStringLiteral("file"));
    m_file->setMinimumWidth(m_file->fontMetrics().averageCharWidth() * 40);
    auto* label = new QLabel(QStringLiteral("F&ile:"), group);
    label->setBuddy(m_file);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), group);
    browse->setObjectName(QStringLiteral("browse"));
    // Keeps Enter from pressing Browse as the dialog's default button.
    browse->setAutoDefault(false);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(QMargins());
    layout->addWidget(label);
    layout->addWidget(m_file, 1);
    layout->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, &CExportDlg::Browse);
    return group;
}

// Sets the list and both pickers from the radio buttons' present state, so it can be called after
// a change of either group.
void CExportDlg::UpdateEnabled()
{
    m_stationList->setEnabled(m_chosenStations->isChecked());
    m_from->setEnabled(m_dayRange->isChecked());
    m_to->setEnabled(m_dayRange->isChecked());
}

void CExportDlg::Browse()
{
    const QString current = m_file->text();
    FileDialogRequest request;
    request.title = Caption;
    // A name already typed is resolved just as Request does it, so the file dialog starts from the
    // file the export would write.
    request.initialPath = current.isEmpty() ? SaveDialogPath(QStringLiteral("Observations.csv"))
                                            : UserFilePath(QDir::fromNativeSeparators(current));
    request.defaultExtension = QStringLiteral("*.csv");
    request.filter = QStringLiteral("CSV Files (*.csv)|*.csv|All Files|*.*||");
    request.owner = this;
    // Export asks before it replaces a file, also one typed into the field.
    request.askBeforeReplacing = false;
    const QString chosen = Prompt::Current().SaveFileName(request);
    // An empty answer leaves the field as it was.
    if (!chosen.isEmpty())
        m_file->setText(QDir::toNativeSeparators(chosen));
}

// Reads the form into a request, or returns nothing after the first refusal, with the focus on the
// field to correct. The database is not set here; accept adds it.
std::optional<CsvExportRequest> CExportDlg::Request()
{
    // Returns nullopt so that a check can warn and leave Request in one statement.
    const auto refuse = [this](const QString& text, QWidget* field) {
        Prompt::Current().Message(text, PromptButtons::Ok, PromptIcon::Warning, Caption, this);
        field->setFocus();
        return std::nullopt;
    };
    CsvExportRequest request;
    if (m_chosenStations->isChecked()) {
        for (int row = 0; row < m_stationList->count(); ++row) {
            if (m_stationList->item(row)->checkState() == Qt::Checked)
                request.stations << m_stationList->item(row)->text();
        }
        // With all stations chosen the request's list also stays empty, so an empty choice must be
        // stopped here or it could not be told from that.
        if (request.stations.isEmpty())
            return refuse(
                QStringLiteral("Choose at least one station to export, or all stations."), m_stationList);
    }
    if (m_dayRange->isChecked()) {
        // Equal days pass and ask for a single day. With all days chosen, from and to are left
        // unset.
        if (m_from->date() > m_to->date())
            return refuse(QStringLiteral("The first day to export comes after the last."), m_from);
        request.from = m_from->date();
        request.to = m_to->date();
    }
    request.speedUnit = SpeedUnitNamed(m_speedUnit->currentData().toString()).value_or(SpeedUnit::Knots);
    request.temperatureUnit = TemperatureUnitNamed(m_temperatureUnit->currentData().toString())
                                  .value_or(TemperatureUnit::Celsius);
    // A field of blanks counts as empty, and blanks around a name do not become part of it.
    const QString typed = m_file->text().trimmed();
    if (typed.isEmpty())
        return refuse(QStringLiteral("Choose the file to export to."), m_file);
    request.file = UserFilePath(QDir::fromNativeSeparators(typed));
    request.spreadsheetSafe = m_spreadsheetSafe->isChecked();
    request.utc = m_utc->isChecked();
    return request;
}

void CExportDlg::accept()
{
    if (IsExporting())
        return;
    std::optional<CsvExportRequest> request = Request();
    if (!request)
        return;
    // Tests the resolved path, the same one the export writes to, whether it was typed or picked.
    // Any answer but Yes returns to the dialog with its input unchanged.
    if (QFileInfo::exists(request->file)
        && Prompt::Current().Message(
               QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(request->file),
               PromptButtons::YesNo, PromptIcon::Question, Caption, this)
            != PromptAnswer::Yes) {
        m_file->setFocus();
        return;
    }
    request->database = m_database;
    StartExport(*request);
}

// During an export this only asks for a stop: the dialog stays open until OnFinished arrives, and
// a later Cancel closes it.
void CExportDlg::reject()
{
    if (!IsExporting()) {
        QDialog::reject();
        return;
    }
    // Set here because calling cancel on the progress dialog does not emit its canceled signal, to
    // which StartExport ties the flag.
    m_cancel = true;
    if (m_progress)
        m_progress->cancel();
}

// Expects a complete request and no export under way; accept sees to both. Whatever is disabled
// here, OnFinished enables again.
void CExportDlg::StartExport(const CsvExportRequest& request)
{
    m_form->setEnabled(false);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    m_exporting = true;
    // Cleared before the job is posted; a flag left from an earlier cancelled export would stop
    // this one at its first progress callback.
    m_cancel = false;

    // Not modal: a modal progress dialog runs the event loop inside each step it shows, and the export's
    // end could arrive in the middle of one. The form stays disabled meanwhile.
    m_progress = new QProgressDialog(
        QStringLiteral("Counting the observations..."), QStringLiteral("Cancel"), 0, 0, this);
    m_progress->setObjectName(QStringLiteral("exportProgress"));
    m_progress->setWindowTitle(Caption);
    // Otherwise the dialog would reset and hide itself when the bar reaches its maximum, though
    // the export may still have work to do; OnFinished removes it instead.
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    m_progress->setMinimumDuration(kProgressDelayMs);
    m_progress->setMinimumWidth(m_progress->fontMetrics().averageCharWidth() * 50);
    connect(m_progress, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
    m_progress->setValue(0);

    // The request and the exporter are copied into the job, which may run after this method has
    // returned.
    m_worker.Post([this, request, exporter = m_exporter] {
        const CsvExportResult result = exporter(request, [this](long long written, long long total) {
            CWorker::Report(this, [this, written, total] { m_pace.Report(written, total); });
            // False asks the exporter to stop, so a cancel takes effect at the next progress
            // callback rather than at once.
            return !m_cancel;
        });
        CWorker::Report(this, [this, result, file = request.file] { OnFinished(result, file); });
    });
}

void CExportDlg::ShowProgress(long long written, long long total)
{
    // A report can still arrive after the user has cancelled, or find no progress dialog; it is
    // dropped.
    if (!m_progress || m_progress->wasCanceled())
        return;
    // The bar counts in ints; a larger total counts in steps of several rows.
    const long long step = total / std::numeric_limits<int>::max() + 1;
    m_progress->setMaximum(int(total / step));
    m_progress->setValue(int(written / step));
    m_progress->setLabelText(QStringLiteral("%1 of %2 observations written")
                                 .arg(QLocale().toString(written), QLocale().toString(total)));
}

// Puts the dialog back in its idle state before any message is shown, whatever the outcome.
void CExportDlg::OnFinished(const CsvExportResult& result, const QString& file)
{
    m_exporting = false;
    m_pace.Reset();
    delete m_progress;
    // ShowProgress and reject test this pointer, so it must not keep pointing at the deleted
    // dialog.
    m_progress = nullptr;
    m_form->setEnabled(true);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
    // The user asked for this end, so no message follows; the form keeps its input for another
    // try, as it does after an error.
    if (result.cancelled)
        return;
    if (!result.written) {
        Prompt::Current().Message(result.error, PromptButtons::Ok, PromptIcon::Warning, Caption, this);
        return;
    }
    // Reached only when the file was written, so a cancelled or failed export is not noted as
    // saved.
    NoteSavedFile(file);
    Prompt::Current().Message(
        QStringLiteral("%1 %2 written to %3.")
            .arg(QLocale().toString(result.rows),
                result.rows == 1 ? QStringLiteral("observation") : QStringLiteral("observations"),
                QDir::toNativeSeparators(file)),
        PromptButtons::Ok, PromptIcon::Information, Caption, this);
    // The base class's accept closes the dialog; this class's own would begin another export.
    QDialog::accept();
}
