#pragma once
// The modal questions of the test manager and its dialogs go through this call: by default a
// dialog runs with exec(); a test, or a run without a screen, installs its own runner, which may
// fill in the dialog and answers with the dialog's result. An empty function restores exec().

#include "zavwidgetparser_export.h"

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace TestManagerInternal {

using DialogRunner = std::function<int(QDialog *dialog)>;
ZAVWIDGETPARSER_EXPORT void setDialogRunner(DialogRunner runner);
ZAVWIDGETPARSER_EXPORT int runDialog(QDialog *dialog);

// The value of the first descendant of dialog (depth first, in child order) named objectName that
// can be read: a line edit's text, a text edit's plain text, with withComboBoxes a combo box's
// current item data, a check box "1" or "0"; empty when none.
ZAVWIDGETPARSER_EXPORT QString dialogValue(const QWidget *dialog, const QString &objectName, bool withComboBoxes);

} // namespace TestManagerInternal
