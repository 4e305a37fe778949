/*
 * Sends each modal dialog request either to an installed replacement function or to the ordinary
 * Qt dialog. Each replacement sits in a function-local static that is empty until its setter fills
 * it. The ask and run calls test it every time, so a change applies from the next dialog on.
 */
#include "wndmoddialogs.h"

#include <QDialog>
#include <QFileDialog>

namespace WndModInternal {

namespace {

QuestionPresenter &questionPresenter()
{
    static QuestionPresenter presenter;
    return presenter;
}

BoxRunner &boxRunner()
{
    static BoxRunner runner;
    return runner;
}

SaveFileAsker &saveFileAsker()
{
    static SaveFileAsker asker;
    return asker;
}

DialogRunner &dialogRunner()
{
    static DialogRunner runner;
    return runner;
}

} // namespace

void setQuestionPresenter(QuestionPresenter presenter)
{
    questionPresenter() = std::move(presenter);
}

QMessageBox::StandardButton askQuestion(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons)
{
    // An empty std::function tests false, which is how passing {} to the setter brings back the
    // real dialog.
    if (questionPresenter())
        return questionPresenter()(parent, title, text, buttons);
    return QMessageBox::question(parent, title, text, buttons);
}

void setBoxRunner(BoxRunner runner)
{
    boxRunner() = std::move(runner);
}

void runBox(QMessageBox &box)
{
    if (boxRunner()) {
        boxRunner()(box);
        return;
    }
    box.exec();
}

void showWarning(QWidget *parent, const QString &title, const QString &text)
{
    // The box lives on this stack frame, so a replacement runner must not keep the reference after
    // it returns.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    runBox(box);
}

void setSaveFileAsker(SaveFileAsker asker)
{
    saveFileAsker() = std::move(asker);
}

QString askSaveFileName(QWidget *parent, const QString &caption, const QString &start, const QString &filters,
                        QString *selectedFilter)
{
    if (saveFileAsker())
        return saveFileAsker()(parent, caption, start, filters, selectedFilter);
    return QFileDialog::getSaveFileName(parent, caption, start, filters, selectedFilter);
}

void setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

bool runDialog(QDialog &dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    // Rejected, the result of Escape or of closing the dialog, gives false.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace WndModInternal
