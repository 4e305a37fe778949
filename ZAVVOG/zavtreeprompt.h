#pragma once
// The questions and messages a screen-description tree puts to the designer's user: a critical
// error, an information, a warning, and a question with standard or with named buttons. The
// tree models hold one and their items reach it through their model, so that no model shows a
// modal box of its own; a designer may install its own, tests install a recording fake. The
// default shows Qt's message boxes without a parent window.

#include "zavvog_export.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;

class ZAVVOG_EXPORT ZAVTreePrompt
{
public:
    virtual ~ZAVTreePrompt();

    virtual QMessageBox::StandardButton critical(const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok) = 0;
    virtual QMessageBox::StandardButton information(const QString &title, const QString &text,
                                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok) = 0;
    virtual QMessageBox::StandardButton warning(const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok) = 0;
    virtual QMessageBox::StandardButton question(const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    // A question whose second part is the box's informative text. Unless overridden it is the
    // question above with both parts on lines of their own, so prompts made for that one serve.
    virtual QMessageBox::StandardButton questionWithDetails(const QString &title, const QString &text,
                                                            const QString &informativeText,
                                                            QMessageBox::StandardButtons buttons,
                                                            QMessageBox::StandardButton defaultButton);
    // Buttons with the given texts; the result is the index of the one chosen, or escapeIndex
    // when the box is closed without a choice.
    virtual int choose(const QString &title, const QString &text, const QStringList &buttons, int defaultIndex,
                       int escapeIndex) = 0;

    // One entry chosen from a list (current: the entry shown first); ok is false when the user
    // cancelled. Qt's input dialog unless overridden.
    virtual QString getItem(const QString &title, const QString &label, const QStringList &items, int current,
                            bool editable, bool *ok);

    // Runs a dialog the tree built (its widgets set up and connected) modally and answers its
    // result; the default runs its own event loop. A fake may work the dialog's widgets and
    // answer without showing it. The caller keeps the dialog.
    virtual int execDialog(QDialog *dialog);

    // Qt's message boxes; one instance per process.
    static ZAVTreePrompt *messageBoxes();
};
