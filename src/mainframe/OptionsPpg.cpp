#include "OptionsPpg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/DialogUnits.h"
#include "core/Prompt.h"
#include "res/DialogTemplates.h"

namespace {
const DialogTemplate PageTemplate { 142, "General", 166, 125, "MS Sans Serif", 8, {} };

class Placer {
public:
    Placer(QWidget* page, const DialogUnits& units)
        : m_page(page)
        , m_units(units)
    { }

    template <typename Widget> Widget* Add(Widget* widget, const char* name, int x, int y, int cx, int cy)
    {
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(m_units.Rect({ DialogItemKind::Label, -1, "", x, y, cx, cy }));
        return widget;
    }

    QLineEdit* Edit(const char* name, int x, int y, int cx, int cy)
    {
        return Add(new QLineEdit(m_page), name, x, y, cx, cy);
    }

    void Label(const char* text, QWidget* buddy, int x, int y, int cx, int cy)
    {
        auto* label = Add(new QLabel(QString::fromUtf8(text), m_page), "", x, y, cx, cy);
        label->setBuddy(buddy);
    }

private:
    QWidget* m_page;
    const DialogUnits& m_units;
};
} // namespace

COptionsPpg::COptionsPpg(AppSettings& settings, QWidget* parent)
    : CPropertyPage(parent)
    , m_settings(settings)
    , m_databasePath(settings.Database)
    , m_pollInterval(settings.PollTime)
    , m_observationsURL(settings.ObservationsURL)
{
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int column = 0; column < ColumnCount; ++column)
            m_columnsCopy[set * ColumnCount + column] = settings.m_columns[set][column];
    }

    setObjectName(QStringLiteral("OptionsPpg"));
    setWindowTitle(QString::fromUtf8(PageTemplate.caption));
    setFont(DialogFont(PageTemplate));
    const DialogUnits units(font());
    setMinimumSize(units.Size(PageTemplate.cx, PageTemplate.cy));

    Placer place(this, units);
    m_databaseEdit = place.Edit("database", 55, 5, 92, 14);
    auto* browse = place.Add(new QPushButton(QStringLiteral("..."), this), "browse", 151, 5, 14, 14);
    m_urlEdit = place.Edit("url", 55, 22, 109, 14);
    m_pollEdit = place.Edit("pollTime", 55, 40, 109, 14);
    place.Add(new QGroupBox(QStringLiteral("Listview Options"), this), "", 0, 59, 166, 65);
    m_columnList = place.Add(new QComboBox(this), "columnChoice", 34, 70, 128, 14);
    m_titleEdit = place.Edit("columnTitle", 34, 88, 128, 14);
    m_formatEdit = place.Edit("columnFormat", 34, 105, 128, 14);
    m_titleEdit->setEnabled(false);
    m_formatEdit->setEnabled(false);

    place.Label("&Database", m_databaseEdit, 2, 8, 32, 8);
    place.Label("&URL", m_urlEdit, 2, 25, 16, 8);
    place.Label("&Poll Frequency", m_pollEdit, 2, 43, 48, 8);
    place.Label("&Column", m_columnList, 4, 72, 24, 8);
    place.Label("&Title", m_titleEdit, 4, 90, 14, 8);
    place.Label("&Format", m_formatEdit, 4, 109, 22, 8);

    connect(browse, &QPushButton::clicked, this, &COptionsPpg::OnBrowse);
    connect(m_columnList, &QComboBox::currentIndexChanged, this, &COptionsPpg::OnColumnChanged);
    const auto editColumn = [this](QString ListColumn::*field) {
        return [this, field](const QString& text) {
            if (m_bUpdatingFields)
                return;
            const int index = m_columnList->currentIndex();
            if (index >= 0)
                m_columnsCopy[index].*field = text;
            SetModified(true);
        };
    };
    connect(m_titleEdit, &QLineEdit::textChanged, this, editColumn(&ListColumn::Name));
    connect(m_formatEdit, &QLineEdit::textChanged, this, editColumn(&ListColumn::Format));
    for (QLineEdit* edit : { m_databaseEdit, m_urlEdit, m_pollEdit })
        connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(true); });
}

bool COptionsPpg::OnKillActive()
{
    return UpdateData(true);
}

bool COptionsPpg::OnApply()
{
    if (!UpdateData(true))
        return false;
    m_settings.Database = m_databasePath;
    m_settings.PollTime = m_pollInterval;
    m_settings.ObservationsURL = m_observationsURL;
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int column = 0; column < ColumnCount; ++column)
            m_settings.m_columns[set][column] = m_columnsCopy[set * ColumnCount + column];
    }
    SetModified(false);
    return true;
}

void COptionsPpg::OnInitDialog()
{
    UpdateData(false);
    const QString sets[ColumnSetCount]
        = { QStringLiteral("All Stations - "), QStringLiteral("Single Station - ") };
    for (const QString& prefix : sets) {
        for (const char* name : DefaultColumnNames)
            m_columnList->addItem(prefix + QString::fromUtf8(name));
    }
    // Adding to an empty list chooses its first entry; the page opens with none chosen.
    m_columnList->setCurrentIndex(-1);
}

bool COptionsPpg::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        // Filling the fields is not an edit by the user.
        const QSignalBlocker database(m_databaseEdit);
        const QSignalBlocker poll(m_pollEdit);
        const QSignalBlocker url(m_urlEdit);
        m_databaseEdit->setText(m_databasePath);
        m_pollEdit->setText(QString::number(m_pollInterval));
        m_urlEdit->setText(m_observationsURL);
        return true;
    }

    m_databasePath = m_databaseEdit->text();
    bool isInteger = false;
    const int pollInterval = m_pollEdit->text().trimmed().toInt(&isInteger);
    if (!isInteger)
        return Refuse(m_pollEdit, QStringLiteral("Please enter an integer."));
    m_pollInterval = pollInterval;
    if (m_pollInterval < MinPollTime || m_pollInterval > MaxPollTime) {
        return Refuse(m_pollEdit,
            QStringLiteral("Please enter an integer between %1 and %2.").arg(MinPollTime).arg(MaxPollTime));
    }
    m_observationsURL = m_urlEdit->text();
    return true;
}

bool COptionsPpg::Refuse(QLineEdit* field, const QString& text)
{
    Prompt::Current().Message(text, PromptButtons::Ok, PromptIcon::Warning, QString(), this);
    field->setFocus();
    field->selectAll();
    return false;
}

void COptionsPpg::OnColumnChanged(int index)
{
    m_bUpdatingFields = true;
    const bool chosen = index >= 0;
    m_titleEdit->setText(chosen ? m_columnsCopy[index].Name : QString());
    m_formatEdit->setText(chosen ? m_columnsCopy[index].Format : QString());
    m_titleEdit->setEnabled(chosen);
    m_formatEdit->setEnabled(chosen);
    m_bUpdatingFields = false;
}

void COptionsPpg::OnBrowse()
{
    const QString path = Prompt::Current().OpenFileName({ QStringLiteral("Open"), m_databasePath,
        QStringLiteral("*.db"), QStringLiteral("Observations Database (*.db)|*.db|All Files|*.*||"), this });
    if (path.isEmpty())
        return;
    m_databasePath = path;
    m_databaseEdit->setText(m_databasePath);
    SetModified(true);
}
