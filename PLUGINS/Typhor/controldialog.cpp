/*
 * Builds the instance window in code and keeps it in step with a print job list. updateState picks
 * icon, status text and enabled actions from a table; updateText turns the list's kind, name or
 * port into mInfo; both end in showInfo, which adds documents and failed jobs and fits the
 * window's height to the text. mInfo and mLastJobError hold what the last updates brought, so the
 * label can be rebuilt at any time. The stop action only emits a signal, so whoever is connected
 * to it does the stopping.
 */
#include "controldialog.h"

#include "configdialog.h"
#include "duravo.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "typhorwindowhooks.h"
#include "zavconfig.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStatusBar>
#include <QSysInfo>
#include <QToolBar>

#include <algorithm>

namespace {

// Only the opening tag: whoever appends it must append the closing p tag too. The same holds for
// kInfoBold and its closing span tag.
const char kInfoParagraph[] = "<p style=\" margin-top:12px; margin-bottom:12px; margin-left:0px; margin-right:0px; "
                              "-qt-block-indent:0; text-indent:0px;\">";
const char kInfoBold[] = "<span style=\" font-weight:600;\">";

// The empty rich-text document the info label starts with.
QString emptyInfoDocument()
{
    return QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
        "p, li { white-space: pre-wrap; }\n"
        "</style></head><body>\n"
        "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; "
        "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p></body></html>");
}

// How one state appears: whether the configuration action can be used, the message to translate
// for the status bar, the icon, and whether the info text is worked out anew from the job list.
struct StateLook
{
    bool configEnabled;
    const char *textId;
    const char *image;
    bool refresh;
};

// Fills in the look for a state number. A number outside the table returns false and leaves the
// target untouched, so the caller can skip the update.
bool stateLook(int state, StateLook *look)
{
    // The row's position is the state's number, so the rows must stay in the order of the
    // ThreadPrtJobList states. State 3, for example, takes the fourth row: configuration enabled,
    // status_printing.png, no refresh.
    static const StateLook looks[] = {
        {false, "PGM2945", "status_red.png", true},     {false, "PGM0179", "status_red.png", false},
        {true, "PGM0616", "status_green.png", true},    {true, "PGM3038", "status_printing.png", false},
        {true, "PGM0179", "status_yellow.png", false},  {false, "PGM2946", "status_yellow.png", false},
        {true, "PGM2947", "status_yellow.png", false},
    };
    // The upper bound is the index of the last of the seven rows; it has to change together with
    // the table, or the lookup reads past its end.
    if (state < 0 || state > 6)
        return false;
    *look = looks[state];
    return true;
}

} // namespace

// Creates the widgets with the window, or a widget inside it, as their parent, so Qt destroys them
// with the window and the form only holds pointers. The texts are set last, because retranslateUi
// writes into nearly all the objects made here.
void ControlDialogForm::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("ControlDialog"));
    window->resize(430, 125);
    mExitAction = new QAction(window);
    mExitAction->setObjectName(QStringLiteral("mExitAction"));
    mConfigAction = new QAction(window);
    mConfigAction->setObjectName(QStringLiteral("mConfigAction"));
    mAboutAction = new QAction(window);
    mAboutAction->setObjectName(QStringLiteral("mAboutAction"));
    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    horizontalLayout = new QHBoxLayout(centralwidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(6, 6, 6, 6);
    // The info text reads whole at every size: where the window is smaller than the text (its
    // least size, a folder with a long path), the text scrolls.
    scrollInfo = new QScrollArea(centralwidget);
    scrollInfo->setObjectName(QStringLiteral("scrollInfo"));
    scrollInfo->setFrameShape(QFrame::NoFrame);
    // The label follows the width of the scroll area, so its text wraps there and only the height
    // overflows.
    scrollInfo->setWidgetResizable(true);
    // The label's own least width of 200 plus a vertical scroll bar: when the bar appears, the
    // label still has its 200 and no sideways scrolling is needed.
    scrollInfo->setMinimumWidth(200 + scrollInfo->verticalScrollBar()->sizeHint().width());
    // Made without a parent; setWidget below hands it over to the scroll area, which then owns it.
    labelInfo = new QLabel;
    labelInfo->setObjectName(QStringLiteral("labelInfo"));
    labelInfo->setMinimumSize(200, 0);
    labelInfo->setTextFormat(Qt::RichText);
    labelInfo->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    labelInfo->setWordWrap(true);
    scrollInfo->setWidget(labelInfo);
    horizontalLayout->addWidget(scrollInfo);
    spacer = new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(spacer);
    pixmapState = new QLabel(centralwidget);
    pixmapState->setObjectName(QStringLiteral("pixmapState"));
    pixmapState->setMinimumSize(50, 0);
    pixmapState->setMaximumSize(16777215, 16777215);
    pixmapState->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    horizontalLayout->addWidget(pixmapState);
    window->setCentralWidget(centralwidget);
    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 430, 21));
    window->setMenuBar(menubar);
    statusbar = new QStatusBar(window);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(statusbar);
    toolBar = new QToolBar(window);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->addAction(mConfigAction);
    toolBar->addSeparator();
    toolBar->addAction(mExitAction);
    toolBar->addSeparator();
    toolBar->addAction(mAboutAction);
    retranslateUi(window);
}

// Sets the fixed texts only. It also empties the info label and shortens the window title, so a
// caller with a running job list has to call updateText afterwards.
void ControlDialogForm::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(ControlDialog::tr("Vovevovivaru"));
    mExitAction->setText(ControlDialog::tr("PGM2519"));
    mConfigAction->setText(ControlDialog::tr("PGM2857"));
    mAboutAction->setText(ControlDialog::tr("PGM2973"));
    labelInfo->setText(emptyInfoDocument());
    pixmapState->setText(QString());
    toolBar->setWindowTitle(ControlDialog::tr("toolBar"));
}

// The form must be set up before anything else, since the connections and both update calls use
// its widgets. The job list may be null; the info text then stays empty until one is set.
ControlDialog::ControlDialog(const QString &instanceKey, ThreadPrtJobList *jobList, QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags()), mForm(new ControlDialogForm), mJobList(jobList),
      mInstanceKey(instanceKey)
{
    mForm->setupUi(this);
    // The info text takes the width the state icon leaves (the spacer only fills in behind it), so
    // that a long text, such as a failed job's error, wraps over the window's width.
    mForm->horizontalLayout->setStretchFactor(mForm->scrollInfo, 1);
    mForm->mConfigAction->setIcon(GetDuravo()->createIcon(QStringLiteral("editconfig.png"), QString()));
    mForm->mExitAction->setIcon(GetDuravo()->createIcon(QStringLiteral("fileexit.png"), QString()));
    mForm->mAboutAction->setIcon(GetDuravo()->createIcon(QStringLiteral("log_info.png"), QString()));
    connect(mForm->mConfigAction, &QAction::triggered, this, &ControlDialog::config);
    // Signal to signal: the window passes the wish to stop on and does not close itself.
    connect(mForm->mExitAction, &QAction::triggered, this, &ControlDialog::stop);
    connect(mForm->mAboutAction, &QAction::triggered, this, &ControlDialog::showAboutKRT);
    updateText();
    updateState(ThreadPrtJobList::Initialize);
    // Changing the flags hides a window that is already shown, so this belongs in the constructor,
    // before the first show.
    setWindowFlags(Qt::Dialog);
    mVersionProfile = TyphorSettings::globalValue(TyphorSettings::GlobalVersion).toString() + QLatin1Char('@') +
                      TyphorSettings::globalValue(TyphorSettings::GlobalProfilname).toString();
    // Needs mVersionProfile, filled just above, and replaces any title set by the updateText call
    // earlier in the constructor.
    setWindowTitle(tr("Vovevovivaru") + QLatin1Char(' ') + mVersionProfile);
}

ControlDialog::~ControlDialog()
{
    // Frees only the holder of the pointers; the widgets themselves go with the window in the base
    // class destructor.
    delete mForm;
}

QString ControlDialog::buildVersionText()
{
    return QStringLiteral("%1 (%2)").arg(TyphorCTRL().getPluginVersionNumber(), QSysInfo::buildCpuArchitecture());
}

// Only swaps the pointer. The texts follow with the next updateText or updateState.
void ControlDialog::setJobList(ThreadPrtJobList *jobList)
{
    mJobList = jobList;
}

// Shows one state together with the error of the last failed job. An unknown state changes
// nothing, not even the remembered error.
void ControlDialog::updateState(ThreadPrtJobList::State state, QString lastJobError)
{
    StateLook look{};
    if (!stateLook(int(state), &look))
        return;
    mForm->mConfigAction->setEnabled(look.configEnabled);
    QString text = tr("Vovevovivaru") + QStringLiteral(" - ") + tr(look.textId);
    QString image = QString::fromLatin1(look.image);
    // A job that could not be printed stays in sight until the next one succeeds: never green.
    // The status bar has one short line; the error itself, often longer than the window is wide,
    // is shown whole in the info area.
    if (!lastJobError.isEmpty()) {
        // Only green is replaced: a failed job in state 2 shows yellow, while red and the printing
        // icon stay as the table gives them.
        text += QStringLiteral(" - ") + tr("The last print job failed");
        if (image == QLatin1String("status_green.png"))
            image = QStringLiteral("status_yellow.png");
    }
    mForm->statusbar->showMessage(text);
    mForm->statusbar->setToolTip(lastJobError);
    mForm->pixmapState->setPixmap(GetDuravo()->createPixmap(image, QString()));
    // Stored before the redraw below, because showInfo falls back on it when the job list has no
    // failed jobs to name.
    mLastJobError = lastJobError;
    // The list of failed jobs and the last document may have changed with it.
    if (look.refresh)
        updateText();
    else
        showInfo();
}

// Builds the whole label text anew from mInfo, without changing mInfo, so repeated calls do not
// pile up paragraphs. Then it adjusts the height: mGrownFrom remembers where growth began and
// mGrownTo the height this method last left, which is how a resize by the user is recognised.
void ControlDialog::showInfo()
{
    QLabel *label = mForm->labelInfo;
    // Escapes first and turns line breaks into tags second; the other way round the new tags would
    // be escaped as well. "a<b", a line break and "c" become "a&lt;b<br/>c".
    auto paragraph = [](const QString &text) {
        QString html = text.toHtmlEscaped();
        html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        return html;
    };
    QString text = mInfo;
    // Where printed documents go, and the one written last.
    const QString folder = TyphorCTRL::copyToFolderText();
    // mJobList is a QPointer and turns null when the list is destroyed, hence the check at each
    // use.
    const QString document = mJobList ? mJobList->getLastDocument() : QString();
    if (!folder.isEmpty() || !document.isEmpty()) {
        text += QString::fromLatin1(kInfoParagraph);
        if (!folder.isEmpty())
            text += tr("Printed documents go to: %1").arg(paragraph(folder));
        if (!document.isEmpty())
            text += (folder.isEmpty() ? QString() : QStringLiteral("<br/>")) +
                    tr("Last document: %1").arg(paragraph(document));
        text += QStringLiteral("</p>");
    }
    // Every failed job of the run stays in sight (the latest ones, newest first), not only the
    // last: an earlier failure of another kind is not hidden by a later one.
    const QStringList failures = mJobList ? mJobList->getRecentJobErrors() : QStringList();
    // Counts all failures, while the list above holds only the recent ones, so the two can differ.
    const int failed = mJobList ? mJobList->getFailedJobCount() : 0;
    if (!failures.isEmpty()) {
        text += QString::fromLatin1(kInfoParagraph) + QString::fromLatin1(kInfoBold) +
                tr("Print jobs that failed since the start: %1").arg(failed) + QStringLiteral("</span></p>");
        // Each job on its own: its time and name, then its errors.
        for (int i = failures.size() - 1; i >= 0; --i) {
            const QString &entry = failures.at(i);
            // The first colon followed by a space parts heading from errors. In "10:15 Order: disk
            // full" the colon in the time does not count; split is 11, and the error text starts
            // at 13. Without such a colon, or with it at the very start, the entry is shown
            // unsplit.
            const int split = entry.indexOf(QStringLiteral(": "));
            text += QStringLiteral("<p style=\" margin-top:4px; margin-bottom:0px; margin-left:8px;\">");
            if (split > 0)
                text += QString::fromLatin1(kInfoBold) + paragraph(entry.left(split)) + QStringLiteral("</span><br/>") +
                        paragraph(entry.mid(split + 2));
            else
                text += paragraph(entry);
            text += QStringLiteral("</p>");
        }
        // With 12 failures counted and 5 listed, the line names 7 earlier ones.
        if (failed > failures.size())
            text += QStringLiteral("<p style=\" margin-top:4px; margin-bottom:0px; margin-left:8px;\">") +
                    tr("(%1 earlier ones in the log)").arg(failed - failures.size()) + QStringLiteral("</p>");
    } else if (!mLastJobError.isEmpty()) {
        // Reached when the job list is gone or lists no failure, but updateState was given an
        // error.
        text += QString::fromLatin1(kInfoParagraph) + tr("The last print job failed: %1").arg(paragraph(mLastJobError)) +
                QStringLiteral("</p>");
    }
    // A window the user sized himself since it grew is left as he made it.
    if (mGrownFrom > 0 && height() != mGrownTo)
        mGrownFrom = 0;
    // Taken before the new text is set, because activating the layouts below can already enlarge
    // the window when its least size rises.
    const int heightBefore = height();
    label->setText(text);
    // A hidden window gets its text but keeps its height; the fitting happens at the next call
    // while it is visible.
    if (!isVisible())
        return;
    // The inner layout first: the window's least size follows from it.
    if (mForm->centralwidget->layout())
        mForm->centralwidget->layout()->activate();
    if (layout())
        layout()->activate();
    // The room the text has in sight (its width without a scroll bar); the window grows until
    // the text fits, as far as the screen allows, and the text scrolls beyond that.
    QScrollArea *area = mForm->scrollInfo;
    // The height on offer against the height the text needs at the current width; their difference
    // drives both growing and shrinking.
    const int shown = area->contentsRect().height();
    const int needed = label->heightForWidth(area->contentsRect().width());
    int tallest = QWIDGETSIZE_MAX;
    // The title bar and borders count against the screen: 1040 free with 30 of frame leave 1010.
    // The current height is the lower limit, so a window already taller is not cut down here.
    if (const QScreen *onScreen = screen())
        tallest = std::max(height(), onScreen->availableGeometry().height() - (frameGeometry().height() - height()));
    // At height 125 with 60 shown and 200 needed, the window grows to 265, or to tallest if that
    // is less.
    if (needed > shown && height() < tallest)
        resize(width(), std::min(height() + needed - shown, tallest));
    // Also catches growth caused by the layouts alone. Only the first growth sets mGrownFrom, so
    // after several longer texts the window can still return to its original height.
    if (height() > heightBefore) {
        if (mGrownFrom <= 0)
            mGrownFrom = heightBefore;
    } else if (mGrownFrom > 0) {
        // The longer text has gone: the window gives back what it grew by, as far as the text
        // now shown allows, and never below the size it had before.
        const int target = std::max({mGrownFrom, height() - (shown - std::max(needed, 0)),
                                     minimumSizeHint().height()});
        if (target < height())
            resize(width(), target);
        // Back at the starting height, the growth is over and a later one starts from a fresh
        // height.
        if (height() <= mGrownFrom)
            mGrownFrom = 0;
    }
    // The next call compares this with the actual height; a difference means the window was
    // resized in between.
    mGrownTo = height();
}

// Works out mInfo and the window title from the job list. Without a list both stay as they are,
// and showInfo is not called.
void ControlDialog::updateText()
{
    if (!mJobList)
        return;
    const int kind = int(mJobList->getCoreType());
    const QString name = mJobList->getName();
    // Leaves the paragraph and the bold span open; each case below closes the span after the kind
    // and the paragraph at its end.
    const QString head = QString::fromLatin1(kInfoParagraph) + QString::fromLatin1(kInfoBold) + tr("PGM2943:") +
                         QLatin1Char(' ');
    QString info;
    // Stays null for a kind not handled below: mInfo then becomes empty and the title is left
    // alone.
    const char *kindId = nullptr;
    switch (kind) {
    case ThreadPrtJobList::PRTMNG:
        kindId = "PGM2906";
        info = head + tr(kindId) + QStringLiteral("</span><br/>") + tr("PGM2745:") + QLatin1Char(' ') + name +
               QStringLiteral("</p>");
        break;
    case ThreadPrtJobList::PRTSESSION: {
        kindId = "PGM2913";
        // The printer comes from the settings, not from the job list like the name and the port.
        const QString printer = TyphorSettings::value(TyphorSettings::PRTSESSPrinterName, QString()).toString();
        info = head + tr(kindId) + QStringLiteral("</span><br/>") + tr("PGM2745:") + QLatin1Char(' ') + name +
               QStringLiteral("<br/>") + tr("PGM2381:") + QLatin1Char(' ') + printer + QStringLiteral("</p>");
        break;
    }
    case ThreadPrtJobList::PRTSVR:
        kindId = "PGM2914";
        info = head + tr(kindId) + QStringLiteral("</span><br/>") +
               tr("Port: %1").arg(QString::number(mJobList->getPort())) + QStringLiteral("</p>");
        break;
    default:
        break;
    }
    // Must be set before showInfo, which starts its text from it.
    mInfo = info;
    showInfo();
    if (kindId)
        setWindowTitle(tr("Vovevovivaru") + QLatin1Char(' ') + mVersionProfile + QLatin1Char(' ') + name +
                       QStringLiteral(" - ") + tr(kindId));
}

// Puts the text on the label directly, without documents, failed jobs or a change of height. Those
// return with the next showInfo, and the next updateText with a job list replaces the text itself.
// It is taken as it stands, so markup in it takes effect.
void ControlDialog::setInfo(QString text)
{
    mInfo = text;
    mForm->labelInfo->setText(text);
}

void ControlDialog::config()
{
    // Has no parent that would destroy it, hence the delete once execConfig has returned.
    ConfigDialog *dialog = new ConfigDialog(true, nullptr);
    dialog->setWindowIcon(windowIcon());
    // The instance key makes the argument specific to this window: the key "main" gives
    // "Instances/main".
    dialog->execConfig(QStringLiteral("Instances/") + mInstanceKey);
    delete dialog;
}

void ControlDialog::showAboutKRT()
{
    QString text = QStringLiteral("<h2>%1</h2>").arg(QStringLiteral("Vovevovivaru"));
    text += tr("KRT2084:") + QLatin1Char(' ') + buildVersionText() + QStringLiteral("<br><hr><br>");
    // The maker, as the loader's about box names it.
    text += QStringLiteral("<b>%1</b><br>").arg(QStringLiteral("Zavira Software"));
    text += QStringLiteral("%1<br><br>").arg(QStringLiteral("Warehouse Management Workstation"));
    text += QStringLiteral("<a href=\"%1\">%1</a><br>").arg(QStringLiteral("https://www.zavira.example/"));
    text += QStringLiteral("<hr><br>This product includes software developed by the OpenSSL Project<br>"
                           "for use in the OpenSSL Toolkit<br>(<a href=\"https://www.openssl.org/\">"
                           "https://www.openssl.org/</a>)");
    QMessageBox box(this);
    box.setWindowTitle(tr("PGM2973"));
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    // A missing or unreadable image gives a null pixmap, and the box then appears without a logo.
    const QPixmap logo(GetDuravo()->checkImagePath(QStringLiteral("Typhor_logo.png"), QString()));
    if (!logo.isNull())
        box.setIconPixmap(logo.scaled(QSize(64, 64), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape counts as Ok, so closing the box that way does not lead to the Qt box below.
    box.setEscapeButton(QMessageBox::Ok);
    // This button ends the box as Ok does; the Qt box opens only afterwards, once clickedButton
    // tells which one was pressed.
    QPushButton *aboutQt = box.addButton(tr("PGM2973") + QStringLiteral(" Qt"), QMessageBox::ActionRole);
    aboutQt->setObjectName(QStringLiteral("aboutQtButton"));
    TyphorWindowHooks::runBox(box);
    if (box.clickedButton() == aboutQt)
        TyphorWindowHooks::showAboutQt();
}

void ControlDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Vovevovivaru"));
        // Comes before updateText, because it empties the info label that updateText then fills in
        // the new language.
        mForm->retranslateUi(this);
        updateText();
    }
    QWidget::changeEvent(event);
}

void ControlDialog::closeEvent(QCloseEvent *event)
{
    showMinimized();
    // Ignoring the event keeps Qt from closing the window, so it stays in existence, minimised,
    // and can still show later states.
    event->ignore();
}
