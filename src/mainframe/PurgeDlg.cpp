#include "PurgeDlg.h"

#include <algorithm>

#include <QDateEdit>
#include <QFontMetrics>

#include "core/DateTime.h"
#include "core/DialogBuilder.h"
#include "core/Prompt.h"
#include "db/ObservationPurge.h"
#include "db/WindDatabase.h"
#include "PurgeRunner.h"
#include "res/DialogTemplates.h"

namespace {
// The width that shows every date of the picker's format whole. Its size hint measures only the earliest
// and the latest date it takes, whose month and weekday names need not be the longest.
int PickerWidth(const QDateEdit& picker)
{
    const QFontMetrics metrics(picker.font());
    const auto textWidth = [&](const QDate& date) {
        return metrics.horizontalAdvance(picker.locale().toString(date, picker.displayFormat()));
    };
    const int measured = std::max(textWidth(picker.minimumDate()), textWidth(picker.maximumDate()));
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        // A week of two-digit days: every weekday's name in every month's.
        for (int day = 22; day <= 28; ++day)
            widest = std::max(widest, textWidth(QDate(2000, month, day)));
    }
    return picker.sizeHint().width() + std::max(0, widest - measured);
}
} // namespace

CPurgeDlg::CPurgeDlg(CWindDatabase& data, CPurgeRunner& runner, QWidget* parent)
    : QDialog(parent)
    , m_data(data)
    , m_runner(runner)
    , m_datePicker(nullptr)
{
    setObjectName(QStringLiteral("PurgeDlg"));
    const DialogTemplate& form = PurgeTemplate();
    const DialogUnits units = SetUpDialog(*this, form);
    for (const DialogItem& item : form.items) {
        const QRect rect = units.Rect(item);
        if (item.kind == DialogItemKind::ComboBox) {
            // The date picker takes the drop-down's place, and so its place in the tab order.
            m_datePicker = new QDateEdit(this);
            m_datePicker->setObjectName(QStringLiteral("datePicker"));
            m_datePicker->setCalendarPopup(true);
            m_datePicker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
            m_datePicker->setGeometry(rect.x(), rect.y(), rect.width(), m_datePicker->sizeHint().height());
        } else {
            AddStandardItem(*this, item, rect);
        }
    }
    const DateTimeFields week = DateTime::Now().AddDays(-7).Fields();
    m_datePicker->setDate(QDate(week.year, week.month, week.day));

    // A long date needs more room than the template gave it: the picker widens, and the buttons to its
    // right move along with the dialog's edge.
    const int extra = PickerWidth(*m_datePicker) - m_datePicker->width();
    if (extra > 0) {
        const int pickerEnd = m_datePicker->geometry().right();
        for (QWidget* widget : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (widget->x() > pickerEnd)
                widget->move(widget->x() + extra, widget->y());
        }
        m_datePicker->resize(m_datePicker->width() + extra, m_datePicker->height());
        setFixedSize(width() + extra, height());
    }
    if (QWidget* first = FirstTabStop(*this))
        first->setFocus();
}

void CPurgeDlg::accept()
{
    const QDate picked = m_datePicker->date();
    const DateTime day(picked.year(), picked.month(), picked.day());
    const DateTime now = DateTime::Now();
    if (Prompt::Current().Message(PurgeQuestion(day, now), PromptButtons::OkCancel,
            day > now ? PromptIcon::Warning : PromptIcon::Question, QStringLiteral("Purge"), this)
        != PromptAnswer::Ok)
        return;

    // The file is found, or a missing one offered, as for any use; the purge itself has a connection of
    // its own.
    if (m_data.OpenDatabase())
        m_runner.Start(m_data.DatabasePath(), day);
    QDialog::accept();
}
