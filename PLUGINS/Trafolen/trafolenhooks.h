#pragma once
// The modal pieces of the transport control - message boxes, popup menus, nested dialogs and the
// splash screen of a load - go through these calls. By default each runs the ordinary thing; a
// test installs its own answer so that nothing waits for a person. An empty function restores
// the default.

#include <QString>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QMessageBox;
class QPixmap;
class QPoint;
class QWidget;

class TrafolenHooks
{
public:
    // Runs a prepared message box modally and returns its result (default: exec).
    using BoxRunner = std::function<int(QMessageBox &box)>;
    // Shows a popup menu at a screen position and returns the chosen action, which is triggered
    // (default: exec).
    using MenuRunner = std::function<QAction *(QMenu &menu, const QPoint &screenPos)>;
    // Runs a prepared dialog modally and returns its result (default: exec).
    using DialogRunner = std::function<int(QDialog &dialog)>;
    // The splash of a load: Begin with the picture, one Message per step, End.
    enum class SplashEvent { Begin, Message, End };
    using SplashObserver = std::function<void(SplashEvent event, const QString &text)>;

    static void setBoxRunner(BoxRunner runner);
    static int runBox(QMessageBox &box);
    static void setMenuRunner(MenuRunner runner);
    static QAction *runMenu(QMenu &menu, const QPoint &screenPos);
    // Asks for the name of a file to save; an empty text when the user cancelled (default: the
    // toolkit's save-file dialog).
    using SaveFileChooser = std::function<QString(QWidget *parent, const QString &caption, const QString &dir,
                                                  const QString &filter)>;
    static void setSaveFileChooser(SaveFileChooser chooser);
    static QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    static void setDialogRunner(DialogRunner runner);
    static int runDialog(QDialog &dialog);
    // With an observer set no splash screen is shown; the observer sees its events instead.
    static void setSplashObserver(SplashObserver observer);
    static void splashBegin(const QPixmap &pixmap);
    static void splashMessage(const QString &text);
    static void splashEnd();

    static void reset();
};
