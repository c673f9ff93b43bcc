/*
 * Answers the program's prompts with modal Qt dialogs. Each Show method builds its dialog on the
 * stack, runs it with exec and turns the outcome into the prompt's own terms: a PromptAnswer, a
 * path or a bool. Opening and saving share AskForFile, which has NameFilters rewrite the request's
 * filter into the form Qt expects.
 */
#include "WidgetPrompt.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "res/Strings.h"
#include <QRegularExpression>

namespace {
QMessageBox::Icon ToIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::None:
        break;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    // PromptIcon::None and a value outside the enumerators both end here.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToButtons(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
        break;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}
} // namespace

PromptAnswer WidgetPrompt::ShowMessage(const PromptMessage& message)
{
    QMessageBox box(
        ToIcon(message.icon), message.caption, message.text, ToButtons(message.buttons), message.owner);
    // The default format would render a text that looks like HTML; this one shows its characters
    // as they are.
    box.setTextFormat(Qt::PlainText);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Retry:
        return PromptAnswer::Retry;
    // Takes in the Cancel button and whatever else exec may return.
    default:
        return PromptAnswer::Cancel;
    }
}

namespace {
QString AskForFile(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(request.owner, request.title);
    dialog.setAcceptMode(mode);
    // A name that does not exist yet is allowed: the program offers to create it.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.askBeforeReplacing)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(NameFilters(request.filter));
    QString suffix = request.defaultExtension;
    // "*.db" and ".db" both become "db", and "db" stays as it is; a star left in would end up in
    // the file names.
    suffix.remove(QRegularExpression(QStringLiteral("^\\*?\\.")));
    dialog.setDefaultSuffix(suffix);
    if (!request.initialPath.isEmpty())
        dialog.selectFile(request.initialPath);
    // The second test keeps constFirst from running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
} // namespace

QString WidgetPrompt::ShowOpenFile(const FileDialogRequest& request)
{
    return AskForFile(request, QFileDialog::AcceptOpen);
}

QString WidgetPrompt::ShowSaveFile(const FileDialogRequest& request)
{
    return AskForFile(request, QFileDialog::AcceptSave);
}

bool WidgetPrompt::ShowCredentials(const QString& text, QString& user, QString& password)
{
    QDialog dialog;
    dialog.setWindowTitle(LoadString(AFX_IDS_APP_TITLE));
    auto* layout = new QFormLayout(&dialog);
    auto* message = new QLabel(text, &dialog);
    message->setWordWrap(true);
    layout->addRow(message);
    // The caller's user name fills its field beforehand, while the password field starts empty
    // whatever password holds.
    auto* userEdit = new QLineEdit(user, &dialog);
    layout->addRow(QStringLiteral("&User name:"), userEdit);
    auto* passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("&Password:"), passwordEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // On a cancel both references keep the values they came with.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The fields are children of the dialog and go with it, so their texts are copied out before
    // the return.
    user = userEdit->text();
    password = passwordEdit->text();
    return true;
}

// Splits at each bar and takes the parts in pairs: "Data (*.a)|*.a;*.b|All Files|*.*||" gives
// "Data (*.a *.b)" and "All Files (*)". The closing double bar leaves an empty description, which
// ends the loop; a last description without a pattern is dropped.
QStringList NameFilters(const QString& filter)
{
    // Patterns already named in the description are cut off, or the entry would read "Data (*.a)
    // (*.a)".
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString name = parts[i];
        name.remove(trailingPatterns);
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // "*.*" means every file, also one without a dot.
            if (pattern == u"*.*")
                pattern = QStringLiteral("*");
        }
        // Both values go in with one call, so that a "%2" inside name is not taken for a
        // placeholder. Qt separates patterns by spaces, hence the join.
        filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(u' '));
    }
    return filters;
}
