/*
 * Builds a menu with a radio button for each offered clipboard text type and an editable separator
 * box beside the separator type. The button ids are the type values, so a click reaches
 * slotTypeChanged as the type itself. That slot keeps the box enabled for the separator type only,
 * and both slots report through the two overloads of signalTypeChanged, first with the separator
 * and then without.
 */
#include "zavclipboardimportexportmenu.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidgetAction>

ZAVClipboardImportExportMenu::ZAVClipboardImportExportMenu(int types, const QString &title,
                                                           ZAVTableView::TextClipboardConf current,
                                                           const QString &separator, QWidget *parent)
    : QMenu(title, parent)
    , mTypes(types | int(current))
    , mGroup(new QButtonGroup(this))
{
    const QList<QPair<const char *, int>> candidates = {{"PGM3366", ZAVTableView::TextWithSeparator},
                                                        {"PGM0099", ZAVTableView::FormatedPlainText},
                                                        {"PGM3051", ZAVTableView::PlainText}};
    for (const auto &candidate : candidates) {
        // The current type was merged into mTypes, so it is offered even when the caller's types
        // leave it out.
        if (!(mTypes & candidate.second))
            continue;
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(3, 3, 3, 3);
        auto *button = new QRadioButton(tr(candidate.first), row);
        layout->addWidget(button);
        mGroup->addButton(button, candidate.second);
        button->setChecked(candidate.second == int(current));
        if (candidate.second == ZAVTableView::TextWithSeparator) {
            mSeparator = new QComboBox(row);
            mSeparator->setEditable(true);
            mSeparator->setMinimumWidth(75);
            mSeparator->addItems({QStringLiteral("TAB"), QStringLiteral(";"), QStringLiteral(","),
                                  QStringLiteral(":"), QStringLiteral(".")});
            // Filling an empty box selects its first entry; this clears it again until the
            // separator type is chosen.
            mSeparator->setCurrentIndex(-1);
            mSeparator->setEnabled(false);
            layout->addWidget(mSeparator);
            connect(mSeparator, &QComboBox::currentTextChanged, this,
                    &ZAVClipboardImportExportMenu::slotSeparatorChanged);
            connect(mSeparator, &QComboBox::editTextChanged, this,
                    &ZAVClipboardImportExportMenu::slotSeparatorChanged);
        }
        auto *action = new QWidgetAction(this);
        action->setDefaultWidget(row);
        addAction(action);
    }
    if (current == ZAVTableView::TextWithSeparator && mSeparator) {
        // The box is already connected, so without the blocker showing the initial value would be
        // reported as a change. An empty separator is shown as "TAB", and one outside the list,
        // such as "|", goes into the edit field.
        const QSignalBlocker blocker(mSeparator);
        const QString shown = separator.isEmpty() ? QStringLiteral("TAB") : separator;
        const int found = mSeparator->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0)
            mSeparator->setCurrentIndex(found);
        else
            mSeparator->setEditText(shown);
        mSeparator->setEnabled(true);
    }
    connect(mGroup, static_cast<void (QButtonGroup::*)(int)>(&QButtonGroup::buttonClicked), this,
            &ZAVClipboardImportExportMenu::slotTypeChanged);
}

ZAVClipboardImportExportMenu::~ZAVClipboardImportExportMenu()
{
    // The rows go with their actions while the menu is whole. Left to QMenu's destructor, each
    // row would be released to a life without parent and restyled on the way, while the widgets
    // around the menu (a table view taking down its context menus) are already being destroyed.
    const QList<QAction *> own = actions();
    for (QAction *action : own) {
        if (qobject_cast<QWidgetAction *>(action) && action->parent() == this)
            delete action;
    }
}

int ZAVClipboardImportExportMenu::getOfferedTypes() const
{
    return mTypes;
}

QComboBox *ZAVClipboardImportExportMenu::getSeparatorBox() const
{
    return mSeparator;
}

QButtonGroup *ZAVClipboardImportExportMenu::getButtonGroup() const
{
    return mGroup;
}

void ZAVClipboardImportExportMenu::slotTypeChanged(int type)
{
    QString separator;
    if (mSeparator) {
        // Blocked so that changing the box here does not run slotSeparatorChanged as well.
        const QSignalBlocker blocker(mSeparator);
        if (type == ZAVTableView::TextWithSeparator) {
            // A disabled box means the type was just switched, so it starts at "TAB". Clicking the
            // active type again keeps the separator already entered.
            if (!mSeparator->isEnabled()) {
                mSeparator->setCurrentIndex(0);
                mSeparator->setEnabled(true);
            }
            separator = mSeparator->currentText();
        } else {
            mSeparator->setCurrentIndex(-1);
            mSeparator->setEnabled(false);
        }
    }
    // For the other types the separator is empty.
    emit signalTypeChanged(ZAVTableView::TextClipboardConf(type), separator);
    emit signalTypeChanged(ZAVTableView::TextClipboardConf(type));
}

// A change in the box implies the separator type. The text is passed on as shown, so a tab is
// reported as the word "TAB".
void ZAVClipboardImportExportMenu::slotSeparatorChanged(QString text)
{
    emit signalTypeChanged(ZAVTableView::TextWithSeparator, text);
    emit signalTypeChanged(ZAVTableView::TextWithSeparator);
}
