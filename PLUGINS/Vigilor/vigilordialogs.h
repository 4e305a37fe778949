#pragma once
// The modal parts of the system monitor - message boxes and the trace filter dialog - run
// through these calls. By default each runs modally; a test (or a host without a user) installs
// its own answer so that nothing waits for a person. An empty function restores the default.

#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

class VigilorDialogs
{
public:
    // Runs a prepared message box; returns the button pressed.
    using BoxRunner = std::function<int(QMessageBox &box)>;
    // Runs a prepared dialog; returns its result (QDialog::Accepted or Rejected).
    using DialogRunner = std::function<int(QDialog &dialog)>;

    static void setBoxRunner(BoxRunner runner);
    static void setDialogRunner(DialogRunner runner);
    static int runBox(QMessageBox &box);
    static int runDialog(QDialog &dialog);

    // A box with one Ok button through the box runner.
    static void showCritical(QWidget *parent, const QString &title, const QString &text);

private:
    VigilorDialogs() = delete;
};
