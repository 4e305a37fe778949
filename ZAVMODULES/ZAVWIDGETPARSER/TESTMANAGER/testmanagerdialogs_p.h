#pragma once
// Shared by the test manager's dialogs: the form they are laid out in and the reader of their
// answers by object name.

#include <QString>

class QDialog;
class QFormLayout;
class QWidget;

namespace TestManagerInternal {

// Fixed size, a form above OK and Cancel; the form's layout is returned.
QFormLayout *buildDialogFrame(QDialog *dialog);
QString rowLabel(const char *id);
QString readValue(const QWidget *root, const QString &objectName, bool withComboBoxes);
QString xmlFilter();

} // namespace TestManagerInternal
