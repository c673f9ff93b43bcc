/*
 * Builds the editor for one source, turns its fields back into a SourceSettings and words the
 * outcome of a test. ReadSource is the single way from the fields to a value: accept and OnTest
 * both use it, so a tested source has met the same checks as a kept one, the name apart. The first
 * field refused ends the reading with a message and the focus on that field. m_source changes only
 * in accept, so after Cancel it still holds what came in. A test runs on m_tester with its own
 * copy of the source and returns through CWorker::Report before a widget is touched.
 */
#include "SourceDlg.h"

#include <algorithm>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/Instant.h"
#include "core/Prompt.h"
#include "poll/SourceTest.h"

namespace {
const QString Caption = QStringLiteral("Observation Source");
// The order here is only that of the list: each entry carries its enum value as data, and the
// chosen format is read from that data, not from its position.
constexpr FeedFormat kFormats[]
    = { FeedFormat::Table, FeedFormat::Ndbc, FeedFormat::Metar, FeedFormat::SwissMetNet };
// Room for a public file's address; a longer one scrolls in its field rather than widen the dialog.
constexpr int kAddressChars = 48;
// NewNumberField allows half as much again, so 10 gives a field at most 15 average characters
// wide.
constexpr int kNumberChars = 10;
constexpr int kNameLines = 4;

QString NumberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QLineEdit* NewNumberField(const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaximumWidth(field->fontMetrics().averageCharWidth() * kNumberChars * 3 / 2);
    return field;
}
} // namespace

QString SourceTestText(const std::vector<FeedRow>& rows, SpeedUnit speed, TemperatureUnit temperature)
{
    // Handled first, so that the wording below can count on at least one row to follow "The
    // first:".
    if (rows.empty())
        return QStringLiteral("The file holds no observation of the stations this source records.");
    // There is one row for each observation, so a station may come several times. Rows of A, A and
    // B give "2 stations would be recorded, with 3 observations".
    QStringList stations;
    for (const FeedRow& row : rows)
        stations << row.station;
    stations.removeDuplicates();
    QString text
        = QStringLiteral("%1 %2 would be recorded, with %3 %4. The first:")
              .arg(stations.size())
              .arg(stations.size() == 1 ? QStringLiteral("station") : QStringLiteral("stations"))
              .arg(rows.size())
              .arg(rows.size() == 1 ? QStringLiteral("observation") : QStringLiteral("observations"));
    // Adds the suffix only where the unit has one, so that a unit without it leaves no trailing
    // space before the comma.
    const auto speedText = [speed](double knots) {
        const QString suffix = SpeedSuffix(speed);
        return suffix.isEmpty() ? SpeedText(knots, speed) : SpeedText(knots, speed) + u' ' + suffix;
    };
    // Limits the lines, not the counts: with 7 rows the heading says 7 observations and 5 of them
    // are listed.
    constexpr std::size_t kShown = 5;
    for (std::size_t i = 0; i < std::min(rows.size(), kShown); ++i) {
        const FeedRow& row = rows[i];
        QStringList parts;
        // Degrees take precedence; the direction name that came with the row is used only when
        // there are none. Readings that are absent are left out of the line rather than shown as
        // zero.
        const QString direction = row.windDirDeg ? DirectionOfDegrees(*row.windDirDeg) : row.directionName;
        if (!direction.isEmpty())
            parts << direction;
        if (row.windSpeed)
            parts << speedText(*row.windSpeed);
        if (row.windGust)
            parts << QStringLiteral("gusts %1").arg(speedText(*row.windGust));
        if (row.airTemp)
            parts << TemperatureText(*row.airTemp, temperature) + TemperatureSuffix(temperature);
        // One arg call with all three texts replaces them in a single pass, so a "%1" inside a
        // station's name is not taken for a place to fill.
        text += QStringLiteral("\n%1 at %2: %3")
                    .arg(row.station, LocalOfInstant(row.at).FormatC(QStringLiteral("%H:%M %d %b")),
                        parts.isEmpty() ? QStringLiteral("no readings") : parts.join(QStringLiteral(", ")));
    }
    return text;
}

// Fills the fields first, lays them out next and connects the signals last, so that filling them
// does not run the handlers. Without an edited source the fields show the defaults of a fresh
// SourceSettings.
CSourceDlg::CSourceDlg(const std::optional<SourceSettings>& edited, const QStringList& otherNames,
    SpeedUnit speed, TemperatureUnit temperature, QWidget* parent)
    : QDialog(parent)
    , m_source(edited.value_or(SourceSettings()))
    , m_otherNames(otherNames)
    , m_name(new QLineEdit(this))
    , m_format(new QComboBox(this))
    , m_addressRow(new QHBoxLayout)
    , m_address(new QLineEdit(this))
    , m_poll(NewNumberField("pollSeconds", this))
    , m_zone(new QComboBox(this))
    , m_all(new QRadioButton(QStringLiteral("All s&tations"), this))
    , m_named(new QRadioButton(QStringLiteral("Stations na&med, one a line:"), this))
    , m_names(new QPlainTextEdit(this))
    , m_near(new QRadioButton(QStringLiteral("Stations nea&r a point:"), this))
    , m_latitude(NewNumberField("latitude", this))
    , m_longitude(NewNumberField("longitude", this))
    , m_kilometres(NewNumberField("kilometres", this))
    , m_enabled(new QCheckBox(QStringLiteral("&Enabled"), this))
    , m_test(new QPushButton(QStringLiteral("Te&st"), this))
    , m_speedUnit(speed)
    , m_temperatureUnit(temperature)
{
    const SourceSettings& source = m_source;
    setObjectName(QStringLiteral("SourceDlg"));
    setWindowTitle(Caption);

    m_name->setObjectName(QStringLiteral("name"));
    m_name->setText(source.name);
    m_format->setObjectName(QStringLiteral("format"));
    for (const FeedFormat format : kFormats)
        m_format->addItem(FeedFormatName(format), int(format));
    // A format the program does not read chooses none, which OK refuses.
    m_format->setCurrentIndex(
        edited && !source.storedFormat.isEmpty() ? -1 : m_format->findData(int(source.format)));
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setMinimumWidth(m_address->fontMetrics().averageCharWidth() * kAddressChars);
    m_address->setText(source.address);
    // setText leaves the cursor at the end, which would scroll a long address so that its
    // beginning is hidden.
    m_address->setCursorPosition(0);
    m_address->setPlaceholderText(QStringLiteral("https://"));
    m_poll->setText(QString::number(source.pollSeconds));
    m_zone->setObjectName(QStringLiteral("zone"));
    m_zone->addItem(QStringLiteral("This computer's zone"), QString());
    for (const QString& zone : KnownZoneNames())
        m_zone->addItem(zone, zone);
    // findData gives -1 for a zone that the list lacks; max turns that into entry 0, this
    // computer's zone, so that the box is never blank.
    m_zone->setCurrentIndex(std::max(0, m_zone->findData(source.zone)));
    m_zone->setToolTip(QStringLiteral("The time zone that a table's 'Last updated:' times are written in."));

    m_all->setObjectName(QStringLiteral("all"));
    m_named->setObjectName(QStringLiteral("named"));
    m_near->setObjectName(QStringLiteral("near"));
    m_names->setObjectName(QStringLiteral("names"));
    m_names->setTabChangesFocus(true);
    // Exactly kNameLines lines of text, plus the frame and the document's margin at top and
    // bottom. With a line spacing of 16, a frame of 1 and a margin of 4 that is 4 * 16 + 2 * (1 +
    // 4) = 74 pixels.
    m_names->setFixedHeight(m_names->fontMetrics().lineSpacing() * kNameLines
        + 2 * (m_names->frameWidth() + int(m_names->document()->documentMargin())));
    m_names->setPlainText(source.filter.names.join(u'\n'));
    m_all->setChecked(source.filter.kind == FeedFilter::Kind::All);
    m_named->setChecked(source.filter.kind == FeedFilter::Kind::Names);
    m_near->setChecked(source.filter.kind == FeedFilter::Kind::Near);
    // For the other kinds the three fields stay empty instead of showing numbers that the filter
    // does not use.
    if (source.filter.kind == FeedFilter::Kind::Near) {
        m_latitude->setText(NumberText(source.filter.latitude));
        m_longitude->setText(NumberText(source.filter.longitude));
        m_kilometres->setText(NumberText(source.filter.kilometres));
    }
    m_near->setToolTip(QStringLiteral("Only the ndbc and metar formats give the stations' positions."));
    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setChecked(source.enabled);

    auto* grid = new QGridLayout;
    // The label's mnemonic goes to field; row, when given, is what stands in the grid instead, for
    // a field that shares its line with other widgets. Such a field must already be in row, since
    // it is not added here.
    const auto addRow = [this, grid](const char* text, QWidget* field, QLayout* row = nullptr) {
        const int at = grid->rowCount();
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(field);
        grid->addWidget(label, at, 0);
        if (row)
            grid->addLayout(row, at, 1);
        else
            grid->addWidget(field, at, 1);
    };
    addRow("&Name:", m_name);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(m_format);
    formatRow->addStretch(1);
    addRow("&Format:", m_format, formatRow);
    // The address's row has room at its end for a button that acts on it.
    m_addressRow->setObjectName(QStringLiteral("addressRow"));
    m_addressRow->addWidget(m_address, 1);
    m_test->setObjectName(QStringLiteral("test"));
    m_test->setToolTip(QStringLiteral("Fetch the address once and show what this source would record"));
    // Push buttons in a dialog are auto-default; with that off, Enter stays with OK and does not
    // start a test when this button has the focus.
    m_test->setAutoDefault(false);
    m_addressRow->addWidget(m_test);
    addRow("&Address:", m_address, m_addressRow);
    auto* pollRow = new QHBoxLayout;
    pollRow->addWidget(m_poll);
    pollRow->addWidget(new QLabel(QStringLiteral("seconds"), this));
    pollRow->addStretch(1);
    addRow("&Poll every:", m_poll, pollRow);
    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(m_zone);
    zoneRow->addStretch(1);
    addRow("Time &zone:", m_zone, zoneRow);
    grid->setColumnStretch(1, 1);

    auto* stations = new QGroupBox(QStringLiteral("Stations recorded"), this);
    auto* near = new QHBoxLayout;
    const auto addNear = [this, near](const char* text, QLineEdit* field) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(field);
        near->addWidget(label);
        near->addWidget(field);
    };
    addNear("Lat&itude:", m_latitude);
    addNear("Lon&gitude:", m_longitude);
    addNear("Within (&km):", m_kilometres);
    near->addStretch(1);
    auto* filter = new QVBoxLayout(stations);
    filter->addWidget(m_all);
    filter->addWidget(m_named);
    filter->addWidget(m_names);
    filter->addWidget(m_near);
    filter->addLayout(near);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Set, not left to the theme, so that no theme gives them a mnemonic that a label uses.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSourceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSourceDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(stations);
    layout->addWidget(m_enabled);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // The dialog is held at its size hint and cannot be resized, so the widths and heights set on
    // the fields above decide how large it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // activated comes only from the user's choice, not from setCurrentIndex, so a format set by
    // code would not alter the poll interval.
    connect(m_format, &QComboBox::activated, this, &CSourceDlg::OnFormatChosen);
    connect(m_test, &QPushButton::clicked, this, &CSourceDlg::OnTest);
    // Tab order follows creation, and the test button is created after all the fields; these two
    // calls put it where it stands, between the address and the poll interval.
    setTabOrder(m_address, m_test);
    setTabOrder(m_test, m_poll);
    // A change of choice toggles two buttons, one off and one on, so UpdateFields runs twice. That
    // does no harm, as it only derives states from what is checked.
    for (QRadioButton* kind : { m_all, m_named, m_near })
        connect(kind, &QRadioButton::toggled, this, &CSourceDlg::UpdateFields);
    // The choices above were made before the signals were connected, so the first enabling has to
    // be asked for.
    UpdateFields();
}

// With no entry chosen the data is an invalid variant, whose toInt is 0 and could pass for a
// format; hence the check of the index first.
std::optional<FeedFormat> CSourceDlg::ChosenFormat() const
{
    if (m_format->currentIndex() < 0)
        return std::nullopt;
    return FeedFormat(m_format->currentData().toInt());
}

// Raises a poll interval that is unreadable or below the proposed one when a format other than the
// table is chosen; a longer one stays. Were the proposal 600, then 60 would become 600 and 900
// would remain. It is a proposal only: the user may type another afterwards, which ReadSource
// holds to MinSourcePollSeconds.
void CSourceDlg::OnFormatChosen()
{
    // The public files ask to be polled no more often than they change.
    bool isNumber = false;
    const int seconds = m_poll->text().trimmed().toInt(&isNumber);
    if (ChosenFormat() != FeedFormat::Table && (!isNumber || seconds < ProposedSourcePollSeconds))
        m_poll->setText(QString::number(ProposedSourcePollSeconds));
    UpdateFields();
}

// Only enables and disables; the contents of a disabled field stay, so going back to a choice
// brings its entries back. ReadSource goes by the radio buttons and the format, not by what is
// enabled.
void CSourceDlg::UpdateFields()
{
    const std::optional<FeedFormat> format = ChosenFormat();
    // An empty optional is unequal to any format, so the zone is also off while no format is
    // chosen.
    m_zone->setEnabled(format == FeedFormat::Table);
    // A chosen "near" stays chosen when the format changes, so that OK says why it cannot be.
    m_near->setEnabled(m_near->isChecked() || (format && GivesPositions(*format)));
    m_names->setEnabled(m_named->isChecked());
    for (QLineEdit* field : { m_latitude, m_longitude, m_kilometres })
        field->setEnabled(m_near->isChecked());
}

bool CSourceDlg::Refuse(const QString& text, QWidget* field)
{
    Prompt::Current().Message(text, PromptButtons::Ok, PromptIcon::Warning, Caption, this);
    // Done once the message has been answered, so that the focus ends in the field to correct. A
    // line edit also gets its text selected, to be typed over; the list, the names and the radio
    // button only take the focus.
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    return false;
}

// Both bounds are allowed unless lowOpen is set, which refuses low itself: a latitude of -90
// passes, a distance of 0 does not, and 0.5 does. Text that is no number, "47,1" with its comma
// included, is refused with the same message.
std::optional<double> CSourceDlg::ReadNumber(
    QLineEdit* field, double low, double high, bool lowOpen, const QString& asked)
{
    bool ok = false;
    const double value = field->text().trimmed().toDouble(&ok);
    if (!ok || (lowOpen ? value <= low : value < low) || value > high) {
        Refuse(asked, field);
        return std::nullopt;
    }
    return value;
}

// Starts from a fresh SourceSettings rather than from m_source, so that nothing of the old source
// survives that the fields do not show, such as a stored format the program could not read. The
// checks follow the dialog from top to bottom.
std::optional<SourceSettings> CSourceDlg::ReadSource(bool keeping)
{
    SourceSettings source;
    source.name = m_name->text().trimmed();
    if (keeping && source.name.isEmpty()) {
        Refuse(QStringLiteral("Please give the source a name."), m_name);
        return std::nullopt;
    }
    // The comparison respects case and comes after trimming. The edited source's own old name is
    // not in the list, so it can be kept.
    if (keeping && m_otherNames.contains(source.name)) {
        Refuse(QStringLiteral("Another source is called \"%1\". Please give this one another name.")
                   .arg(source.name),
            m_name);
        return std::nullopt;
    }
    const std::optional<FeedFormat> format = ChosenFormat();
    if (!format) {
        Refuse(QStringLiteral("Please choose the format of the source's file."), m_format);
        return std::nullopt;
    }
    source.format = *format;
    source.address = m_address->text().trimmed();
    if (!IsSourceAddress(source.address)) {
        Refuse(QStringLiteral("Please enter an address beginning with http:// or https://."), m_address);
        return std::nullopt;
    }
    bool isNumber = false;
    source.pollSeconds = m_poll->text().trimmed().toInt(&isNumber);
    // toInt clears isNumber for "1.5", for "60 s" and for a number too large for an int, so all of
    // these are refused like one that is too small.
    if (!isNumber || source.pollSeconds < MinSourcePollSeconds) {
        Refuse(
            QStringLiteral("Please enter a whole number of seconds, %1 or more.").arg(MinSourcePollSeconds),
            m_poll);
        return std::nullopt;
    }
    // Other formats keep the default zone, even if the disabled list still shows another.
    if (source.format == FeedFormat::Table)
        source.zone = m_zone->currentData().toString();

    if (m_named->isChecked()) {
        source.filter.kind = FeedFilter::Kind::Names;
        // Blank lines are dropped and the ends trimmed, so "A", an empty line and " B " give A and
        // B. Kept, a blank line would count as a name and get past the check below.
        for (const QString& line : m_names->toPlainText().split(u'\n')) {
            if (!line.trimmed().isEmpty())
                source.filter.names << line.trimmed();
        }
        if (source.filter.names.isEmpty()) {
            Refuse(QStringLiteral("Please name at least one station, one a line."), m_names);
            return std::nullopt;
        }
    } else if (m_near->isChecked()) {
        // Can be reached because UpdateFields leaves a chosen "near" enabled when the format
        // changes. It comes before the numbers, so that nobody is asked to correct a point that
        // the format cannot use.
        if (!GivesPositions(source.format)) {
            Refuse(QStringLiteral("The %1 format does not give the stations' positions. Please choose "
                                  "all stations or stations named.")
                       .arg(FeedFormatName(source.format)),
                m_near);
            return std::nullopt;
        }
        source.filter.kind = FeedFilter::Kind::Near;
        const std::optional<double> latitude = ReadNumber(m_latitude, -90, 90, false,
            QStringLiteral("Please enter a latitude from -90 to 90 degrees, north above 0."));
        if (!latitude)
            return std::nullopt;
        const std::optional<double> longitude = ReadNumber(m_longitude, -180, 180, false,
            QStringLiteral("Please enter a longitude from -180 to 180 degrees, east above 0."));
        if (!longitude)
            return std::nullopt;
        // The largest double as the upper bound sets no practical limit; the open lower bound
        // refuses 0.
        const std::optional<double> kilometres
            = ReadNumber(m_kilometres, 0, std::numeric_limits<double>::max(), true,
                QStringLiteral("Please enter a distance in km above 0."));
        if (!kilometres)
            return std::nullopt;
        source.filter.latitude = *latitude;
        source.filter.longitude = *longitude;
        source.filter.kilometres = *kilometres;
    }
    source.enabled = m_enabled->isChecked();
    return source;
}

// Called by OK. When a field is refused, QDialog::accept is not reached and the dialog stays open
// with its entries. m_source is set first, so that Source() is already the new one when the dialog
// returns.
void CSourceDlg::accept()
{
    if (const std::optional<SourceSettings> source = ReadSource(true)) {
        m_source = *source;
        QDialog::accept();
    }
}

// Leaves the name unchecked, so that a new source can be tried before it is named. The button is
// off until the result is in, which keeps a second test from being posted meanwhile.
void CSourceDlg::OnTest()
{
    const std::optional<SourceSettings> source = ReadSource(false);
    if (!source)
        return;
    m_test->setEnabled(false);
    m_test->setText(QStringLiteral("Testing..."));
    // The lambda holds a copy of the source, so the fields can be edited during the test without
    // changing what is fetched.
    m_tester.Post([this, source = *source] {
        const SourceTestResult result = TestSource(source, &m_tester.Stopping());
        // Widgets may be used only on the window's thread, so the worker hands the result over
        // instead of showing it itself.
        CWorker::Report(this, [this, result] {
            // Must be the same text as in the constructor, mnemonic included. The button is
            // restored before either message, whether the test succeeded or failed.
            m_test->setText(QStringLiteral("Te&st"));
            m_test->setEnabled(true);
            if (result.error.isEmpty())
                Prompt::Current().Message(SourceTestText(result.rows, m_speedUnit, m_temperatureUnit),
                    PromptButtons::Ok, PromptIcon::Information, Caption, this);
            else
                Prompt::Current().Message(
                    result.error, PromptButtons::Ok, PromptIcon::Warning, Caption, this);
        });
    });
}
