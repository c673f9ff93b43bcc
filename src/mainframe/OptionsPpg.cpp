/*
 * Shows and edits the general settings, working on private copies until the sheet applies them.
 * The constructor copies the settings into members, then builds, fills and places the controls
 * before it connects their signals, so building the page does not mark it modified. From there
 * UpdateData moves the database path, address, poll interval and zone between members and
 * controls, in either direction. Column titles and formats take another path: each edit goes
 * straight into the copy of the chosen column. OnApply validates the fields once more and only
 * then writes the copies into the settings.
 */
#include "OptionsPpg.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/DialogUnits.h"
#include "core/Instant.h"
#include "core/Prompt.h"
#include "db/WindDatabase.h"
#include "res/DialogTemplates.h"

namespace {
// The caption also names the page's tab, because the sheet takes each tab's text from the page's
// window title. The controls themselves are placed one by one in the constructor.
const DialogTemplate PageTemplate { 142, "General", 166, 142, "MS Sans Serif", 8, {} };

// The one column of a set whose Format the list uses: "Observation Time".
constexpr int TimeColumn = 1;

// A path or an address reads from its start: the cursor at the beginning keeps the view there.
void ShowStart(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
}

// Where a control goes when the page is wider than its template: it keeps its place, it grows with the
// page, or it follows the page's right edge.
enum class Reach { Stay, Grow, Follow };

// Turns template coordinates into pixel geometry and shares out the page's extra width. It keeps
// only a reference to the units, so they must outlive it.
class Placer {
public:
    Placer(QWidget* page, const DialogUnits& units, int extra)
        : m_page(page)
        , m_units(units)
        , m_extra(extra)
    { }

    template <typename Widget>
    Widget* Add(Widget* widget, const char* name, int x, int y, int cx, int cy, Reach reach = Reach::Stay)
    {
        widget->setObjectName(QString::fromLatin1(name));
        // The extra is in pixels already, so it is applied after the conversion. With an extra of
        // 40, a Grow control becomes 40 pixels wider, a Follow control moves 40 pixels right and a
        // Stay control is left alone.
        QRect rect = m_units.Rect({ DialogItemKind::Label, -1, "", x, y, cx, cy });
        if (reach == Reach::Grow)
            rect.setWidth(rect.width() + m_extra);
        else if (reach == Reach::Follow)
            rect.translate(m_extra, 0);
        widget->setGeometry(rect);
        return widget;
    }

    QLineEdit* Edit(const char* name, int x, int y, int cx, int cy)
    {
        return Add(new QLineEdit(m_page), name, x, y, cx, cy, Reach::Grow);
    }

    // The template's widths were measured in another font; a label never cuts its own text.
    QLabel* Label(const char* text, QWidget* buddy, int x, int y, int cx, int cy)
    {
        auto* label = Add(new QLabel(QString::fromUtf8(text), m_page), "", x, y, cx, cy);
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
        // The buddy receives the focus when the label's mnemonic is pressed.
        label->setBuddy(buddy);
        return label;
    }

private:
    QWidget* m_page;
    const DialogUnits& m_units;
    int m_extra;
};
} // namespace

COptionsPpg::COptionsPpg(AppSettings& settings, QWidget* parent)
    : CPropertyPage(parent)
    , m_settings(settings)
    , m_databasePath(settings.Database)
    , m_pollInterval(settings.PollTime)
    , m_observationsURL(settings.ObservationsURL)
    , m_pageZone(settings.PageZone)
{
    // Both sets lie in one flat array, with ColumnsOfSet entries each and the gust column last.
    // With five ordinary columns, the first set takes 0 to 4 and its gust column 5; the second
    // takes 6 to 10 and 11.
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int column = 0; column < ColumnCount; ++column)
            m_columnsCopy[set * ColumnsOfSet + column] = settings.m_columns[set][column];
        // The gust column is copied even if the list below leaves it out, so that OnApply has its
        // unchanged value to write back.
        m_columnsCopy[set * ColumnsOfSet + ColumnCount] = settings.m_gustColumns[set];
    }

    setObjectName(QStringLiteral("OptionsPpg"));
    setWindowTitle(QString::fromUtf8(PageTemplate.caption));
    // The font comes before the units, which are measured from it.
    setFont(DialogFont(PageTemplate));
    const DialogUnits units(font());

    // The page widens as far as its longest column entry or zone name needs.
    m_databaseEdit = new QLineEdit(this);
    // Qt tabs through widgets in the order they are constructed, so the controls are created in
    // the order the page shows them.
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    m_urlEdit = new QLineEdit(this);
    m_pollEdit = new QLineEdit(this);
    m_zoneList = new QComboBox(this);
    m_zoneList->addItem(QStringLiteral("This computer's zone"), QString());
    for (const QString& zone : KnownZoneNames())
        m_zoneList->addItem(zone, zone);
    // The group box is a sibling of the controls inside its frame, not their parent. It is created
    // before them because later siblings lie on top.
    auto* listOptions = new QGroupBox(QStringLiteral("Listview Options"), this);
    m_columnList = new QComboBox(this);
    const QString sets[ColumnSetCount]
        = { QStringLiteral("All Stations - "), QStringLiteral("Single Station - ") };
    // This is decided once, for the database the settings name now; typing another path does not
    // change the list.
    const bool gusts
        = FileHoldsGusts(CWindDatabase(settings, CWindDatabase::Questions::Never).DatabasePath());
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int column = 0; column < ColumnCount; ++column) {
            // The entry carries its index in m_columnsCopy, since its row may differ: without gust
            // entries the second set starts at row 5, but its data is 6.
            m_columnList->addItem(
                sets[set] + QString::fromUtf8(DefaultColumnNames[column]), set * ColumnsOfSet + column);
        }
        if (gusts) {
            m_columnList->addItem(sets[set] + QStringLiteral("Wind Gust"), set * ColumnsOfSet + ColumnCount);
        }
    }
    // Adding to an empty list chooses its first entry; the page opens with none chosen.
    m_columnList->setCurrentIndex(-1);
    // 128 and 109 are the template widths of the two lists. The larger shortfall wins: if one list
    // lacks 30 pixels and the other 50, the page widens by 50, and by nothing if both fit.
    const int extra = std::max({ 0, m_columnList->sizeHint().width() - units.X(128),
        m_zoneList->sizeHint().width() - units.X(109) });
    setMinimumSize(units.Size(PageTemplate.cx, PageTemplate.cy) + QSize(extra, 0));

    Placer place(this, units, extra);
    place.Add(m_databaseEdit, "database", 55, 5, 92, 14, Reach::Grow);
    place.Add(browse, "browse", 151, 5, 14, 14, Reach::Follow);
    place.Add(m_urlEdit, "url", 55, 22, 109, 14, Reach::Grow);
    // Four digits at most, then the unit they count.
    place.Add(m_pollEdit, "pollTime", 55, 40, 40, 14);
    place.Label("seconds", nullptr, 99, 43, 30, 8)->setObjectName(QStringLiteral("pollUnit"));
    place.Add(m_zoneList, "pageZone", 55, 57, 109, 14, Reach::Grow);
    place.Add(listOptions, "", 0, 76, 166, 65, Reach::Grow);
    place.Add(m_columnList, "columnChoice", 34, 87, 128, 14, Reach::Grow);
    m_titleEdit = place.Edit("columnTitle", 34, 105, 128, 14);
    m_formatEdit = place.Edit("columnFormat", 34, 122, 128, 14);
    m_titleEdit->setEnabled(false);
    m_formatEdit->setEnabled(false);
    m_zoneList->setToolTip(
        QStringLiteral("The time zone that the page's 'Last updated:' times are written in."));
    m_formatEdit->setToolTip(
        QStringLiteral("How the Observation Time column shows the time, in strftime notation: "
                       "for example %d/%m %H:%M. Empty shows the hour, the day, the month "
                       "and the year. The other columns have no format."));

    place.Label("&Database", m_databaseEdit, 2, 8, 32, 8);
    place.Label("&URL", m_urlEdit, 2, 25, 16, 8);
    place.Label("&Poll Frequency", m_pollEdit, 2, 43, 48, 8);
    place.Label("Time &Zone", m_zoneList, 2, 60, 48, 8);
    place.Label("&Column", m_columnList, 4, 89, 24, 8);
    place.Label("&Title", m_titleEdit, 4, 107, 14, 8);
    place.Label("&Format", m_formatEdit, 4, 126, 22, 8);

    connect(browse, &QPushButton::clicked, this, &COptionsPpg::OnBrowse);
    connect(m_columnList, &QComboBox::currentIndexChanged, this, &COptionsPpg::OnColumnChanged);
    // Makes the handler for one field of the chosen column. The flag tells OnColumnChanged's own
    // filling from typing; without it, merely choosing a column would mark the page modified.
    const auto editColumn = [this](QString ListColumn::*field) {
        return [this, field](const QString& text) {
            if (m_bUpdatingFields)
                return;
            if (ListColumn* column = ChosenColumn())
                column->*field = text;
            SetModified(true);
        };
    };
    connect(m_titleEdit, &QLineEdit::textChanged, this, editColumn(&ListColumn::Name));
    connect(m_formatEdit, &QLineEdit::textChanged, this, editColumn(&ListColumn::Format));
    for (QLineEdit* edit : { m_databaseEdit, m_urlEdit, m_pollEdit })
        connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(true); });
    connect(m_zoneList, &QComboBox::currentIndexChanged, this, [this] { SetModified(true); });
}

// A false result keeps the sheet on this page. The settings are not touched here.
bool COptionsPpg::OnKillActive()
{
    return UpdateData(true);
}

// The sheet calls this for each page that was shown, not just the current one. Validation comes
// before the first write, so a refused field leaves the settings as they were.
bool COptionsPpg::OnApply()
{
    if (!UpdateData(true))
        return false;
    m_settings.Database = m_databasePath;
    m_settings.PollTime = m_pollInterval;
    m_settings.ObservationsURL = m_observationsURL;
    m_settings.PageZone = m_pageZone;
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int column = 0; column < ColumnCount; ++column)
            m_settings.m_columns[set][column] = m_columnsCopy[set * ColumnsOfSet + column];
        m_settings.m_gustColumns[set] = m_columnsCopy[set * ColumnsOfSet + ColumnCount];
    }
    SetModified(false);
    return true;
}

void COptionsPpg::OnInitDialog()
{
    UpdateData(false);
}

// When saving, fields are read in turn and a refusal stops there: the database path is then
// already in its member, while the address and zone are not. OnApply passes nothing on in that
// case.
bool COptionsPpg::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        // Filling the fields is not an edit by the user.
        const QSignalBlocker database(m_databaseEdit);
        const QSignalBlocker poll(m_pollEdit);
        const QSignalBlocker url(m_urlEdit);
        const QSignalBlocker zone(m_zoneList);
        ShowStart(m_databaseEdit, m_databasePath);
        m_pollEdit->setText(QString::number(m_pollInterval));
        ShowStart(m_urlEdit, m_observationsURL);
        // The settings take only names the system knows: an unknown one was read as this computer's zone.
        m_zoneList->setCurrentIndex(std::max(0, m_zoneList->findData(m_pageZone)));
        return true;
    }

    m_databasePath = m_databaseEdit->text();
    bool isInteger = false;
    // Surrounding spaces are accepted, so " 90 " gives 90. Empty text, "1.5" and numbers too large
    // for an int all fail the conversion.
    const int pollInterval = m_pollEdit->text().trimmed().toInt(&isInteger);
    if (!isInteger)
        return Refuse(m_pollEdit, QStringLiteral("Please enter a whole number of seconds."));
    m_pollInterval = pollInterval;
    // Both limits are allowed: 30 and 1000 pass, 29 and 1001 are refused.
    if (m_pollInterval < MinPollTime || m_pollInterval > MaxPollTime) {
        return Refuse(m_pollEdit,
            QStringLiteral("Please enter a whole number of seconds between %1 and %2.")
                .arg(MinPollTime)
                .arg(MaxPollTime));
    }
    m_observationsURL = m_urlEdit->text();
    m_pageZone = m_zoneList->currentData().toString();
    return true;
}

// Returns false in every case, so that UpdateData can refuse and leave in one statement. The field
// gets the focus after the message, with its text selected for the next entry to replace.
bool COptionsPpg::Refuse(QLineEdit* field, const QString& text)
{
    Prompt::Current().Message(text, PromptButtons::Ok, PromptIcon::Warning, QString(), this);
    field->setFocus();
    field->selectAll();
    return false;
}

// The pointer leads into m_columnsCopy itself, so writing through it changes what OnApply will
// store.
ListColumn* COptionsPpg::ChosenColumn()
{
    const int index = m_columnList->currentIndex();
    return index >= 0 ? &m_columnsCopy[m_columnList->itemData(index).toInt()] : nullptr;
}

void COptionsPpg::OnColumnChanged(int index)
{
    m_bUpdatingFields = true;
    const ListColumn* column = ChosenColumn();
    m_titleEdit->setText(column ? column->Name : QString());
    m_formatEdit->setText(column ? column->Format : QString());
    m_titleEdit->setEnabled(column);
    // The remainder gives the column within its set: with six entries to a set, 1 and 7 both give
    // 1, the time column, while the gust entries 5 and 11 give 5 and keep the format disabled.
    m_formatEdit->setEnabled(column && m_columnList->itemData(index).toInt() % ColumnsOfSet == TimeColumn);
    m_bUpdatingFields = false;
}

void COptionsPpg::OnBrowse()
{
    const QString path = Prompt::Current().OpenFileName(
        { QStringLiteral("Open"), BrowseStart(m_databaseEdit->text()), QStringLiteral("*.db"),
            QStringLiteral("Observations Database (*.db)|*.db|All Files|*.*||"), this });
    // An empty path means that no file was chosen, so the field and the modified state stay as
    // they are.
    if (path.isEmpty())
        return;
    m_databasePath = path;
    ShowStart(m_databaseEdit, m_databasePath);
    // Choosing the path already shown emits no textChanged, so the page is marked here as well.
    SetModified(true);
}

// The name is resolved by CWindDatabase through temporary settings, so the dialog follows the same
// rule for relative names as the database code.
QString BrowseStart(const QString& database)
{
    AppSettings named;
    named.Database = database;
    const QString path = CWindDatabase(named).DatabasePath();
    // No name: the folder itself, not its last part taken for a file's name.
    return database.isEmpty() ? path + u'/' : path;
}
