#include "PurgeDlg.h"

#include <cmath>

#include <QDateEdit>
#include <QGuiApplication>

#include "core/DateTime.h"
#include "core/DialogBuilder.h"
#include "core/Prompt.h"
#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/WindDatabase.h"
#include "res/DialogTemplates.h"

namespace {
// The busy cursor for as long as a long deletion takes.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
} // namespace

CPurgeDlg::CPurgeDlg(CWindDatabase& data, QWidget* parent)
    : QDialog(parent)
    , m_data(data)
    , m_datePicker(new QDateEdit(this))
{
    setObjectName(QStringLiteral("PurgeDlg"));
    const DialogTemplate& form = PurgeTemplate();
    const DialogUnits units = SetUpDialog(*this, form);
    for (const DialogItem& item : form.items) {
        const QRect rect = units.Rect(item);
        if (item.kind == DialogItemKind::ComboBox) {
            // The date picker takes the drop-down's place; its height is the picker's own.
            m_datePicker->setObjectName(QStringLiteral("datePicker"));
            m_datePicker->setGeometry(rect.x(), rect.y(), rect.width(), m_datePicker->sizeHint().height());
        } else {
            AddStandardItem(*this, item, rect);
        }
    }
    m_datePicker->setCalendarPopup(true);
    m_datePicker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    const DateTimeFields week = DateTime::Now().AddDays(-7).Fields();
    m_datePicker->setDate(QDate(week.year, week.month, week.day));
}

void CPurgeDlg::accept()
{
    const QDate picked = m_datePicker->date();
    const DateTime day(picked.year(), picked.month(), picked.day());
    const DateTime now = DateTime::Now();
    const QString question = day > now
        ? QStringLiteral("Purge ALL data?")
        : QStringLiteral("Purge all but %1 days of data?").arg(int(std::trunc(now.DaysSince(day))));
    if (Prompt::Current().Message(question, PromptButtons::OkCancel,
            day > now ? PromptIcon::Warning : PromptIcon::Question, QStringLiteral("Purge"), this)
        != PromptAnswer::Ok)
        return;

    long long deleted = -1;
    if (CDaoDatabase* db = m_data.OpenDatabase()) {
        try {
            const BusyCursor busy;
            deleted = db->Execute(QStringLiteral("DELETE FROM Observations WHERE ObsTime < ?"), { day });
        } catch (const CDaoException& e) {
            Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        }
    }
    if (deleted >= 0) {
        Prompt::Current().Message(QStringLiteral("%1 Records deleted!").arg(deleted), PromptButtons::Ok,
            PromptIcon::None, QStringLiteral("Purge"), this);
    }
    QDialog::accept();
}
