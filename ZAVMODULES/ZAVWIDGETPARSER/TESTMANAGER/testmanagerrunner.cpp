#include "testmanagerrunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTextEdit>

namespace TestManagerInternal {

namespace {

DialogRunner &runner()
{
    static DialogRunner current;
    return current;
}

bool readValue(const QWidget *widget, bool withComboBoxes, QString *value)
{
    if (auto *line = qobject_cast<const QLineEdit *>(widget)) {
        *value = line->text();
        return true;
    }
    if (auto *text = qobject_cast<const QTextEdit *>(widget)) {
        *value = text->toPlainText();
        return true;
    }
    if (withComboBoxes) {
        if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
            *value = combo->currentData(Qt::UserRole).toString();
            return true;
        }
    }
    if (auto *check = qobject_cast<const QCheckBox *>(widget)) {
        *value = check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    }
    return false;
}

bool findValue(const QObject *parent, const QString &objectName, bool withComboBoxes, QString *value)
{
    for (const QObject *child : parent->children()) {
        if (!child->isWidgetType())
            continue;
        const auto *widget = static_cast<const QWidget *>(child);
        if (widget->objectName() == objectName && readValue(widget, withComboBoxes, value))
            return true;
        if (findValue(widget, objectName, withComboBoxes, value))
            return true;
    }
    return false;
}

} // namespace

void setDialogRunner(DialogRunner r)
{
    runner() = std::move(r);
}

int runDialog(QDialog *dialog)
{
    if (runner())
        return runner()(dialog);
    return dialog->exec();
}

QString dialogValue(const QWidget *dialog, const QString &objectName, bool withComboBoxes)
{
    QString value;
    if (dialog)
        findValue(dialog, objectName, withComboBoxes, &value);
    return value;
}

} // namespace TestManagerInternal
