/*
 * Turns the find bar's controls into findText signals. The check boxes and the two search
 * directions share mFlags: a box changes its own bit and emits nothing, while findNext and
 * findPrev set the direction and send the field's text with all flags. A changed box therefore
 * takes effect at the next search.
 */
#include "finddialog.h"

#include "duravo.h"
#include "logmodule.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>

#define JOURNEXLOG(level) ZAVLOG(level, QStringLiteral("Journex"))

FindDialog::FindDialog(QWidget *parent) : QToolBar(parent)
{
    Duravo *duravo = GetDuravo();
    mField = new QLineEdit(this);
    mField->setObjectName(QStringLiteral("searchField"));
    mField->setFixedWidth(120);
    mSearch = new QAction(duravo->createIcon(QStringLiteral("window_search.png"), QString()), QString(), this);
    // The standard keys follow the platform, so the actual key combination can differ between
    // systems.
    mSearch->setShortcut(QKeySequence::Find);
    mSearch->setObjectName(QStringLiteral("searchAction"));
    mNext = new QAction(duravo->createIcon(QStringLiteral("window_next.png"), QString()), QString(), this);
    mNext->setShortcut(QKeySequence::FindNext);
    mNext->setObjectName(QStringLiteral("nextAction"));
    mPrevious = new QAction(duravo->createIcon(QStringLiteral("window_previous.png"), QString()), QString(), this);
    mPrevious->setShortcut(QKeySequence::FindPrevious);
    mPrevious->setObjectName(QStringLiteral("previousAction"));
    mCase = new QCheckBox(this);
    mCase->setObjectName(QStringLiteral("caseCheckBox"));
    mWholeWords = new QCheckBox(this);
    mWholeWords->setObjectName(QStringLiteral("wholeWordsCheckBox"));
    setWindowTitle(tr("PGM2859"));
    // The actions and boxes were made without text, so this must come after all of them exist.
    retranslate();

    addAction(mSearch);
    addWidget(mField);
    addAction(mPrevious);
    addAction(mNext);
    addWidget(mCase);
    addWidget(mWholeWords);

    // The search action only moves the focus to the field; Return there or the next action starts
    // the search.
    connect(mSearch, &QAction::triggered, mField, [this] { mField->setFocus(); });
    connect(mField, &QLineEdit::returnPressed, this, &FindDialog::findNext);
    connect(mNext, &QAction::triggered, this, &FindDialog::findNext);
    connect(mPrevious, &QAction::triggered, this, &FindDialog::findPrev);
    connect(mWholeWords, &QCheckBox::toggled, this, &FindDialog::setWholeWords);
    connect(mCase, &QCheckBox::toggled, this, &FindDialog::setCaseSensitiv);
}

FindDialog::~FindDialog() = default;

// Includes the direction of the last search, not just the two boxes.
QTextDocument::FindFlags FindDialog::flags() const
{
    return mFlags;
}

QLineEdit *FindDialog::searchField() const
{
    return mField;
}

void FindDialog::retranslate()
{
    mSearch->setText(tr("PGM2859"));
    mNext->setText(tr("PGM3040"));
    mPrevious->setText(tr("PGM3039"));
    mCase->setText(tr("PGM3053"));
    mWholeWords->setText(tr("PGM3051"));
}

void FindDialog::findNext()
{
    // findPrev leaves the backward bit set, so it has to be cleared here. With case on, a step
    // back sends backward plus case, and the following step forward sends case alone.
    mFlags &= ~QTextDocument::FindBackward;
    // Emitted even for an empty field; the receiver decides what that means.
    emit findText(mField->text(), mFlags);
}

void FindDialog::findPrev()
{
    mFlags |= QTextDocument::FindBackward;
    emit findText(mField->text(), mFlags);
}

void FindDialog::setCaseSensitiv(bool on)
{
    if (on)
        mFlags |= QTextDocument::FindCaseSensitively;
    else
        mFlags &= ~QTextDocument::FindCaseSensitively;
    JOURNEXLOG(DEBUG) << (on ? "CaseSensitively search enabled." : "CaseSensitively search disabled.");
}

// Touches only its own bit, so case and direction survive the toggle.
void FindDialog::setWholeWords(bool on)
{
    if (on)
        mFlags |= QTextDocument::FindWholeWords;
    else
        mFlags &= ~QTextDocument::FindWholeWords;
}

void FindDialog::changeEvent(QEvent *event)
{
    // Renews the texts of actions and boxes; the event still goes on to QToolBar for its own
    // handling.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QToolBar::changeEvent(event);
}
