/*
 * Shows questions and messages to the user through Qt's dialogs. The base class supplies defaults
 * for the list choice, the two-part question and the running of a dialog, so an implementation has
 * to write just the plain boxes and the choice among named buttons. MessageBoxPrompt does that
 * with parentless boxes and replaces the two-part default by a box with informative text. Callers
 * share its one instance, and a box blocks them in a modal event loop until it is answered.
 */
#include "zavtreeprompt.h"

#include <QAbstractButton>
#include <QDialog>
#include <QInputDialog>
#include <QPushButton>

ZAVTreePrompt::~ZAVTreePrompt() = default;

QString ZAVTreePrompt::getItem(const QString &title, const QString &label, const QStringList &items, int current,
                               bool editable, bool *ok)
{
    return QInputDialog::getItem(nullptr, title, label, items, current, editable, ok);
}

// Both parts reach question() as one text: "Delete?" and "Two rows go." are joined by a line
// break.
QMessageBox::StandardButton ZAVTreePrompt::questionWithDetails(const QString &title, const QString &text,
                                                               const QString &informativeText,
                                                               QMessageBox::StandardButtons buttons,
                                                               QMessageBox::StandardButton defaultButton)
{
    return question(title, text + QLatin1Char('\n') + informativeText, buttons, defaultButton);
}

int ZAVTreePrompt::execDialog(QDialog *dialog)
{
    // A null dialog counts as cancelled, so callers need no check of their own.
    return dialog ? dialog->exec() : QDialog::Rejected;
}

namespace {

class MessageBoxPrompt : public ZAVTreePrompt
{
public:
    QMessageBox::StandardButton critical(const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons) override
    {
        return QMessageBox::critical(nullptr, title, text, buttons);
    }
    QMessageBox::StandardButton information(const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons) override
    {
        return QMessageBox::information(nullptr, title, text, buttons);
    }
    QMessageBox::StandardButton warning(const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons) override
    {
        return QMessageBox::warning(nullptr, title, text, buttons);
    }
    QMessageBox::StandardButton question(const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        return QMessageBox::question(nullptr, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton questionWithDetails(const QString &title, const QString &text,
                                                    const QString &informativeText,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) override
    {
        QMessageBox box(QMessageBox::Question, title, text, buttons);
        box.setInformativeText(informativeText);
        box.setDefaultButton(defaultButton);
        // The box holds standard buttons alone, so the number from exec() is one of their values
        // and the cast holds.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    int choose(const QString &title, const QString &text, const QStringList &buttons, int defaultIndex,
               int escapeIndex) override
    {
        QMessageBox box(QMessageBox::Question, title, text);
        QList<QAbstractButton *> made;
        // The buttons are kept in the order of their texts, so a position in this list is also the
        // index the caller knows.
        for (const QString &label : buttons)
            made.append(box.addButton(label, QMessageBox::ActionRole));
        if (defaultIndex >= 0 && defaultIndex < made.size())
            box.setDefaultButton(static_cast<QPushButton *>(made.at(defaultIndex)));
        if (escapeIndex >= 0 && escapeIndex < made.size())
            box.setEscapeButton(made.at(escapeIndex));
        box.exec();
        // A box closed without a listed button gives -1 here, which becomes escapeIndex, even when
        // that is outside the list.
        const int chosen = made.indexOf(box.clickedButton());
        return chosen >= 0 ? chosen : escapeIndex;
    }
};

} // namespace

ZAVTreePrompt *ZAVTreePrompt::messageBoxes()
{
    // Made at the first call and owned by the process; callers must not delete it.
    static MessageBoxPrompt prompt;
    return &prompt;
}
