#pragma once
// Every modal question of the test manager (its dialogs, input questions and message boxes)
// runs through this call. By default the dialog runs modally; a test, or a run without a
// screen, installs its own runner, which answers the dialog and returns its result code. An
// empty function restores the default. The screen height that chooses the tool bar's icon size
// is replaceable the same way.

#include "zavwidgetparser_export.h"

#include <QDateTime>

#include <functional>

class QDialog;

namespace TestManagerInternal {

using DialogRunner = std::function<int(QDialog *dialog)>;
ZAVWIDGETPARSER_EXPORT void setDialogRunner(DialogRunner runner);
ZAVWIDGETPARSER_EXPORT int runDialog(QDialog *dialog);

// Height in pixels of the primary screen (0 without a screen).
using ScreenHeight = std::function<int()>;
ZAVWIDGETPARSER_EXPORT void setScreenHeight(ScreenHeight height);
ZAVWIDGETPARSER_EXPORT int screenHeight();

// The clock of the test report (its name, header and entry stamps): local time unless a test
// sets its own.
using Clock = std::function<QDateTime()>;
ZAVWIDGETPARSER_EXPORT void setClock(Clock clock);
ZAVWIDGETPARSER_EXPORT QDateTime currentDateTime();

} // namespace TestManagerInternal
