#pragma once
// The tool bar of every session window for navigating the host menu: the direct-input line for a
// menu number (with completion from the menu model and Alt+D to reach it), the Enter action that
// sends the display, a menu button for the application menu, and the two window-wide scanner
// shortcuts (field exit and barcode start) read from the instance settings.

#include "navigationbarinterface.h"
#include "zavcompleterlineedit.h"

#include <QPointer>
#include <QToolBar>

#include <memory>

class QAbstractItemModel;
class QLineEdit;
class QMenu;
class QShortcut;
class QValidator;
class ZAVConfig;

class NavigationToolBar : public QToolBar, public NavigationBarInterface
{
    Q_OBJECT

public:
    NavigationToolBar(const QString &startType, QWidget *parent);
    ~NavigationToolBar() override;

    void readScannerShortcuts();
    void readScannerShortcuts(ZAVConfig *settings);
    // "0x" + hexadecimal: control notation below 32, else the key code; otherwise the native
    // text form of a key sequence.
    static QKeySequence keyFromText(const QString &text);
    void setCompleterModel(QAbstractItemModel *model);
    void setApplicationMenu(QMenu *menu);
    void setDirectLineVisible(bool visible);
    void installDirectLineEventFilter(QObject *filter);
    QAction *getEnterAction() const override;
    void setRedBackground(bool red);
    bool isRedBackground() const;
    void setDirectLineText(const QString &text) override;
    void setDirectLineReadOnly(bool readOnly) override;
    void setEnterActionDisabled(bool disabled) override;
    QList<QAction *> takeNonToolBarActions();
    void clearDisplayActions();
    // The function keys of a display leave the bar (every action but the bar's own and the
    // display-control action); the caller decides about their life.
    QList<QAction *> removeFunctionKeyActions();
    // The keys that do not stay in the bar for the display-control dialog (as takeNonToolBarActions).
    QList<QAction *> takeFunctionKeyActions();
    // Red background while an error key is shown.
    void setErrorHighlight(bool on);

    ZAVCompleterLineEdit *getDirectLine() const;
    QWidget *getDirectLineWidget() const override;
    QShortcut *getFieldExitShortcut() const;
    QShortcut *getBarcodeStartShortcut() const;
    QAction *getDirectLineAction() const;
    QAction *getMenuButtonAction() const;

public slots:
    void fieldExitTriggered();
    void barcodeStartTriggered();
    void applyAllowedCharsToDirectLineEdit(QString allowedChars);
    void directLineChanged(QString text);
    void setDirectLineCompleter();
    void directLineShortcutActivated();

protected:
    void changeEvent(QEvent *event) override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};
