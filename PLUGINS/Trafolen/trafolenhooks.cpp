/*
 * Routes each modal step through a replaceable function held in statics of this file. A run or
 * choose call first looks for an installed function and returns its answer; only without one does
 * it make the ordinary Qt call. The splash calls follow the same pattern, but share one screen
 * that begin creates, message writes on and end destroys. An installed function serves the whole
 * process until it is replaced or reset drops it.
 */
#include "trafolenhooks.h"

#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QSplashScreen>

namespace {
TrafolenHooks::BoxRunner sBoxRunner;
TrafolenHooks::MenuRunner sMenuRunner;
TrafolenHooks::DialogRunner sDialogRunner;
TrafolenHooks::SaveFileChooser sSaveFileChooser;
TrafolenHooks::SplashObserver sSplashObserver;
QPointer<QSplashScreen> sSplash;
} // namespace

void TrafolenHooks::setBoxRunner(BoxRunner runner)
{
    sBoxRunner = std::move(runner);
}

int TrafolenHooks::runBox(QMessageBox &box)
{
    if (sBoxRunner)
        return sBoxRunner(box);
    return box.exec();
}

void TrafolenHooks::setMenuRunner(MenuRunner runner)
{
    sMenuRunner = std::move(runner);
}

QAction *TrafolenHooks::runMenu(QMenu &menu, const QPoint &screenPos)
{
    if (sMenuRunner) {
        // An action the runner answers with stands for the user's click, which exec triggers.
        QAction *chosen = sMenuRunner(menu, screenPos);
        // Null stands for a menu left without a choice and is handed back as it is. A separator is
        // returned too, but not triggered.
        if (chosen && !chosen->isSeparator())
            chosen->trigger();
        return chosen;
    }
    return menu.exec(screenPos);
}

void TrafolenHooks::setSaveFileChooser(SaveFileChooser chooser)
{
    sSaveFileChooser = std::move(chooser);
}

QString TrafolenHooks::chooseSaveFile(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    if (sSaveFileChooser)
        return sSaveFileChooser(parent, caption, dir, filter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void TrafolenHooks::setDialogRunner(DialogRunner runner)
{
    sDialogRunner = std::move(runner);
}

int TrafolenHooks::runDialog(QDialog &dialog)
{
    if (sDialogRunner)
        return sDialogRunner(dialog);
    return dialog.exec();
}

void TrafolenHooks::setSplashObserver(SplashObserver observer)
{
    sSplashObserver = std::move(observer);
}

void TrafolenHooks::splashBegin(const QPixmap &pixmap)
{
    if (sSplashObserver) {
        sSplashObserver(SplashEvent::Begin, QString());
        return;
    }
    // A splash left from a begin without an end is removed first, so one at most is open; deleting
    // null does nothing.
    delete sSplash.data();
    sSplash = new QSplashScreen(pixmap);
    sSplash->show();
}

void TrafolenHooks::splashMessage(const QString &text)
{
    if (sSplashObserver) {
        sSplashObserver(SplashEvent::Message, text);
        return;
    }
    // Before a begin and after an end the pointer is null, and the text is dropped.
    if (sSplash)
        sSplash->showMessage(text, Qt::AlignLeft, Qt::black);
}

void TrafolenHooks::splashEnd()
{
    if (sSplashObserver) {
        sSplashObserver(SplashEvent::End, QString());
        return;
    }
    if (sSplash) {
        sSplash->close();
        // The QPointer turns null by itself on this delete, so a second end finds nothing to
        // close.
        delete sSplash.data();
    }
}

// Drops the installed functions only; a splash screen that is open stays until splashEnd or the
// next splashBegin.
void TrafolenHooks::reset()
{
    sBoxRunner = {};
    sMenuRunner = {};
    sDialogRunner = {};
    sSaveFileChooser = {};
    sSplashObserver = {};
}
