#pragma once
// The modal dialogs of the window module (questions, the about box, the screenshot's file and
// print dialogs, the help browser's print preview) go through these calls. By default each one
// runs the ordinary dialog; a test, or a run without a screen, installs its own answer so that
// nothing waits for a user. An empty function restores the default.

#include "zavwndmod_export.h"

#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace WndModInternal {

// QMessageBox::question with the given buttons; the answer.
using QuestionPresenter = std::function<QMessageBox::StandardButton(
    QWidget *parent, const QString &title, const QString &text, QMessageBox::StandardButtons buttons)>;
ZAVWNDMOD_EXPORT void setQuestionPresenter(QuestionPresenter presenter);
ZAVWNDMOD_EXPORT QMessageBox::StandardButton askQuestion(QWidget *parent, const QString &title, const QString &text,
                                                         QMessageBox::StandardButtons buttons);

// A prepared message box (the about box, failure notes); runs it modally.
using BoxRunner = std::function<void(QMessageBox &box)>;
ZAVWNDMOD_EXPORT void setBoxRunner(BoxRunner runner);
ZAVWNDMOD_EXPORT void runBox(QMessageBox &box);
// A warning box with one OK button, through the box runner.
ZAVWNDMOD_EXPORT void showWarning(QWidget *parent, const QString &title, const QString &text);

// QFileDialog::getSaveFileName: the chosen file name (empty on cancel) and the chosen filter.
using SaveFileAsker = std::function<QString(QWidget *parent, const QString &caption, const QString &start,
                                            const QString &filters, QString *selectedFilter)>;
ZAVWNDMOD_EXPORT void setSaveFileAsker(SaveFileAsker asker);
ZAVWNDMOD_EXPORT QString askSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                                         const QString &filters, QString *selectedFilter);

// A prepared print or print-preview dialog; true when it was accepted.
using DialogRunner = std::function<bool(QDialog &dialog)>;
ZAVWNDMOD_EXPORT void setDialogRunner(DialogRunner runner);
ZAVWNDMOD_EXPORT bool runDialog(QDialog &dialog);

} // namespace WndModInternal
