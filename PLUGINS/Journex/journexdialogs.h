#pragma once
// The modal parts of the log viewer - message boxes, the clean-up question, the settings and
// font dialogs - run through these calls. By default each runs modally; a test (or a host
// without a user) installs its own answer. An empty function restores the default.

#include <QMessageBox>

#include <functional>

class QDialog;

class JournexDialogs
{
public:
    // Runs a prepared message box (information, critical or question); returns the button.
    using BoxRunner = std::function<int(QMessageBox &box)>;
    // Runs a prepared dialog; returns its result.
    using DialogRunner = std::function<int(QDialog &dialog)>;

    static void setBoxRunner(BoxRunner runner);
    static void setDialogRunner(DialogRunner runner);
    static int runBox(QMessageBox &box);
    static int runDialog(QDialog &dialog);

private:
    JournexDialogs() = delete;
};
