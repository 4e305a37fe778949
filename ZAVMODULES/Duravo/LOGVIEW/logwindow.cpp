/*
 * Shows a LogModel through a proxy of its own and lets the user filter it and read single
 * messages. The constructor builds the table, the switches and the highlighter, restores the
 * stored state and then shows the window. From there signals drive it: a switch reaches
 * changeLogFilter, which sets the proxy and the column widths, and a new current row reaches
 * logItemSelected, which fills the detail pane from the source model. closeEvent writes back what
 * the constructor restored, under the same keys.
 */
#include "logwindow.h"

#include "duravo.h"
#include "logmodel.h"
#include "logmodule.h"
#include "logproxymodel.h"
#include "ui_logwindow.h"
#include "zavconfig.h"
#include "zavsyntaxhighlighter.h"
#include "zavxmlreader.h"

#include <QCloseEvent>
#include <QDomDocument>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QRegExp>

namespace {

const QString kGeometryKey = QStringLiteral("Logging/LogWindow/Geometry");
const QString kStateKey = QStringLiteral("Logging/LogWindow/State");
const QString kFatalKey = QStringLiteral("Logging/LogWindow/FatalEnabled");
const QString kErrorKey = QStringLiteral("Logging/LogWindow/ErrorEnabled");
const QString kWarningKey = QStringLiteral("Logging/LogWindow/WarningEnabled");
const QString kInformationKey = QStringLiteral("Logging/LogWindow/InformationEnabled");
const QString kDebugKey = QStringLiteral("Logging/LogWindow/DebugEnabled");
const QString kShowMoreKey = QStringLiteral("Logging/LogWindow/ShowMore");
const QString kAlwaysOnTopKey = QStringLiteral("Logging/LogWindow/ShowAlwaysOnTop");

// logItemSelected looks for these markers around the XML part of a message. The highlighter rule
// in the constructor spells both out again, so a change here has to be made there too.
const QString kStartMarker = QStringLiteral("START>>");
const QString kEndMarker = QStringLiteral("<<END");

} // namespace

class LogWindow::Private
{
public:
    Ui::LogWindow ui;
    // The indicator owns the model and may die before this window: the pointer follows that.
    QPointer<LogModel> mModel;
    // Child of the window, which deletes it. The table shows this proxy, so indexes from the table
    // are proxy indexes and need mapToSource before they are used on the model.
    LogProxyModel *mProxy = nullptr;
    // Set after the first sizing, so that later calls of resizeTable keep the widths the user has
    // dragged.
    bool mMainColumnsSized = false;
    // Cleared when the detail columns are switched off: the header forgets the widths of removed
    // columns, so they must be set again when the columns return.
    bool mDetailColumnsSized = false;
    // Not owned, and used again in closeEvent, so it has to live until the window was closed for
    // the last time.
    ZAVConfig *mConfig = nullptr;
    ZAVSyntaxHighlighter *mHighlighter = nullptr;

    // Type switches in message-type order (0 fatal .. 4 debug).
    QAction *typeAction(int type) const
    {
        switch (type) {
        case LogMessage::Fatal: return ui.actionFatal;
        case LogMessage::Error: return ui.actionError;
        case LogMessage::Warning: return ui.actionWarning;
        case LogMessage::Information: return ui.actionInformation;
        case LogMessage::Debug: return ui.actionDebug;
        // The constructor and show() use the result without a null check, which holds because they
        // pass only Fatal to Debug. A new message type needs its case here first.
        default: return nullptr;
        }
    }
};

LogWindow::LogWindow(ZAVConfig *config, LogModel *model, QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), d(new Private)
{
    Ui::LogWindow &ui = d->ui;
    ui.setupUi(this);
    setWindowTitle(tr("PGM3157"));
    const QPixmap windowPixmap = GetDuravo()->createPixmap(QStringLiteral("DURAVO_icon.png"), QString());
    if (!windowPixmap.isNull())
        setWindowIcon(QIcon(windowPixmap));

    d->mModel = model;
    d->mProxy = new LogProxyModel(this);
    d->mProxy->setSourceModel(model);
    // Setting the model gives the table a new selection model, so the connection to
    // currentRowChanged below has to come after this line.
    ui.tableLogView->setModel(d->mProxy);

    QHeaderView *header = ui.tableLogView->horizontalHeader();
    header->setVisible(true);
    header->setMinimumHeight(20);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    QHeaderView *rows = ui.tableLogView->verticalHeader();
    rows->setVisible(false);
    rows->setHighlightSections(false);
    ui.tableLogView->setSelectionBehavior(QAbstractItemView::SelectRows);

    ui.actionFatal->setIcon(GetDuravo()->createIcon(QStringLiteral("log_fatal.png"), QString()));
    ui.actionError->setIcon(GetDuravo()->createIcon(QStringLiteral("log_error.png"), QString()));
    ui.actionWarning->setIcon(GetDuravo()->createIcon(QStringLiteral("log_warning.png"), QString()));
    ui.actionInformation->setIcon(GetDuravo()->createIcon(QStringLiteral("log_info.png"), QString()));
    ui.actionDebug->setIcon(GetDuravo()->createIcon(QStringLiteral("log_debug.png"), QString()));
    ui.actionShowMore->setIcon(GetDuravo()->createIcon(QStringLiteral("more.png"), QString()));
    ui.actionAlwaysOnTop->setIcon(GetDuravo()->createIcon(QStringLiteral("window_top.png"), QString()));
    // The dock widget supplies this action itself and keeps its check mark in step with the dock's
    // visibility, so it needs no slot here.
    QAction *dockAction = ui.dockWidgetDetail->toggleViewAction();
    dockAction->setIcon(GetDuravo()->createIcon(QStringLiteral("log_details.png"), QString()));
    ui.toolBar->addAction(dockAction);

    // triggered reports user actions only, not setChecked. Restoring the switches below therefore
    // does not run changeLogFilter, and the proxy has to be set by hand there.
    for (QAction *action : {ui.actionFatal, ui.actionWarning, ui.actionError, ui.actionInformation,
                            ui.actionDebug, ui.actionShowMore})
        connect(action, &QAction::triggered, this, &LogWindow::changeLogFilter);
    connect(ui.actionAlwaysOnTop, &QAction::triggered, this, &LogWindow::showStayOnTop);
    connect(ui.tableLogView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &LogWindow::logItemSelected);

    d->mConfig = config;
    d->mMainColumnsSized = false;
    d->mDetailColumnsSized = false;
    d->mHighlighter = new ZAVSyntaxHighlighter(ui.textLogMessage->document());
    const QColor paper(Qt::white);
    d->mHighlighter->addHighlighterRule(QStringLiteral("<"), true, Qt::darkBlue, paper, ZAVSyntaxHighlighter::Bold);
    d->mHighlighter->addHighlighterRule(QStringLiteral(">"), true, Qt::darkBlue, paper, ZAVSyntaxHighlighter::Bold);
    d->mHighlighter->addHighlighterRule(QStringLiteral("/>"), true, Qt::darkBlue, paper, ZAVSyntaxHighlighter::Bold);
    d->mHighlighter->addHighlighterRule(QStringLiteral("\\b?xml\\b"), true, Qt::darkBlue, paper,
                                        ZAVSyntaxHighlighter::Bold);
    // The capture group colours the element name only, not the bracket.
    d->mHighlighter->addHighlighterRule(QStringLiteral("</?([^\\s/>]+)"), true, Qt::darkMagenta, paper,
                                        ZAVSyntaxHighlighter::Bold);
    // The lookahead leaves the equals sign out of the match: in id="5" only id is coloured.
    d->mHighlighter->addHighlighterRule(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\=)"), true, Qt::red, paper, {});
    d->mHighlighter->addHighlighterRule(QStringLiteral("(START>>|<<END)"), false, Qt::darkGreen, paper,
                                        ZAVSyntaxHighlighter::Bold);

    // Without a configuration the proxy keeps its initial state: no type hidden and no detail
    // columns.
    if (config) {
        const QByteArray geometry = config->valueDefault(kGeometryKey).toByteArray();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
        const QByteArray state = config->valueDefault(kStateKey).toByteArray();
        // The version 0 must equal the one given to saveState in closeEvent, otherwise Qt refuses
        // the stored layout. Toolbar and dock widget have to exist by now, since only existing
        // ones are restored.
        if (!state.isEmpty())
            restoreState(state, 0);
        ui.actionFatal->setChecked(config->valueDefault(kFatalKey, true).toBool());
        ui.actionError->setChecked(config->valueDefault(kErrorKey, true).toBool());
        ui.actionWarning->setChecked(config->valueDefault(kWarningKey, true).toBool());
        ui.actionInformation->setChecked(config->valueDefault(kInformationKey, true).toBool());
        // Debug is the one type switched off by default, so with nothing stored its messages start
        // out hidden.
        ui.actionDebug->setChecked(config->valueDefault(kDebugKey, false).toBool());
        ui.actionShowMore->setChecked(config->valueDefault(kShowMoreKey, false).toBool());
        ui.actionAlwaysOnTop->setChecked(config->valueDefault(kAlwaysOnTopKey, false).toBool());
        ui.widgetMore->setVisible(ui.actionShowMore->isChecked());
        // A switch says "show" while setFilter takes "hide", hence the negation.
        for (int type : {LogMessage::Fatal, LogMessage::Warning, LogMessage::Error, LogMessage::Information,
                         LogMessage::Debug})
            d->mProxy->setFilter(static_cast<LogMessage::MsgType>(type), !d->typeAction(type)->isChecked());
        d->mProxy->setShowDetailInformation(ui.actionShowMore->isChecked());
    }

    // Done before show(), because changing the flags of a visible window would hide it again.
    setWindowFlag(Qt::WindowStaysOnTopHint, ui.actionAlwaysOnTop->isChecked());
    show();
}

LogWindow::~LogWindow() = default;

// QWidget::show is not virtual: a call through a QWidget or QMainWindow pointer shows the window
// but leaves out the update of the switches and column widths.
void LogWindow::show()
{
    QMainWindow::show();
    const int level = LogModule::getCurrentLevel();
    // Compares the level with the type numbers directly, so both scales must run alike. At level 2
    // the switches 0 to 2 (fatal, error, warning) are visible and 3 and 4 are not. Only the
    // buttons change here; the filter set for a hidden switch stays in force.
    for (int type = LogMessage::Fatal; type <= LogMessage::Debug; ++type)
        d->typeAction(type)->setVisible(level >= type);
    resizeTable();
}

void LogWindow::changeLogFilter(bool checked)
{
    if (!d->mProxy)
        return;
    // The sender tells which switch was used, so the slot works only through a signal. Called
    // directly, it finds no matching action and merely runs resizeTable.
    QObject *action = sender();
    if (action == d->ui.actionShowMore) {
        d->mProxy->setShowDetailInformation(checked);
        d->ui.widgetMore->setVisible(checked);
        if (!checked)
            d->mDetailColumnsSized = false;
    } else {
        for (int type = LogMessage::Fatal; type <= LogMessage::Debug; ++type) {
            if (action == d->typeAction(type))
                d->mProxy->setFilter(static_cast<LogMessage::MsgType>(type), !checked);
        }
    }
    resizeTable();
}

// Uses LogModel's column numbers on the proxy's columns. That works because the proxy drops only
// the last three, so the remaining numbers do not shift.
void LogWindow::resizeTable()
{
    QTableView *table = d->ui.tableLogView;
    if (!d->mMainColumnsSized) {
        table->setColumnWidth(LogModel::TextColumn, 600);
        table->setColumnWidth(LogModel::TimeColumn, 120);
        d->mMainColumnsSized = true;
    }
    // The detail widths wait until the proxy lets those columns through; before that the table has
    // no such columns to size.
    if (d->mProxy && d->mProxy->getShowDetailInformation() && !d->mDetailColumnsSized) {
        table->setColumnWidth(LogModel::ModuleColumn, 70);
        table->setColumnWidth(LogModel::FileColumn, 220);
        table->setColumnWidth(LogModel::LineColumn, 40);
        d->mDetailColumnsSized = true;
    }
}

void LogWindow::showStayOnTop(bool on)
{
    // Changing the flags hides the window; it comes back through show().
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    show();
}

void LogWindow::logItemSelected(const QModelIndex &current, const QModelIndex &)
{
    Ui::LogWindow &ui = d->ui;
    // Without a current row, or once the model has died with its owner, the pane is emptied and
    // nothing is read through the proxy.
    if (!current.isValid() || !d->mProxy || !d->mModel) {
        ui.labelLogIcon->clear();
        ui.textLogMessage->clear();
        d->mHighlighter->setEnabled(false);
        ui.labelLogDateTime->setText(tr("KRT0153"));
        ui.widgetMore->hide();
        ui.labelLogPGM->clear();
        ui.labelLogSourceFilename->clear();
        ui.labelLogSourceLine->clear();
        return;
    }

    // Reading from the source model reaches module, file and line even while the proxy hides those
    // columns.
    const QModelIndex source = d->mProxy->mapToSource(current);
    const int row = source.row();
    const QAbstractItemModel *model = source.model();
    const int type = source.data(LogModel::MessageTypeRole).toInt();
    const QString iconFile = LogModel::iconFileName(type);
    if (!iconFile.isEmpty())
        ui.labelLogIcon->setPixmap(GetDuravo()->createPixmap(iconFile, QString()));

    // FullTextRole gives the whole message; the display text of this column is cut after 200
    // characters.
    QString text = model->index(row, LogModel::TextColumn).data(LogModel::FullTextRole).toString();
    // The first branch makes "<" optional, so the bare letters "xml" count as XML too.
    static const QRegExp xmlMarker(QStringLiteral("(<?xml)|(<DataOut)|(<DataIn)|(<DataIn)|(<xsl:stylesheet)"),
                                   Qt::CaseSensitive);
    // Matching records its result inside the QRegExp, even though indexIn is const. The copy keeps
    // the shared static object unchanged.
    const bool isXml = QRegExp(xmlMarker).indexIn(text) != -1;
    if (isXml) {
        int from = -1;
        int to = -1;
        QString part = Duravo::getTextBetweenSearchText(text, kStartMarker, kEndMarker, from, to, true);
        // If from is still -1, no marked part was found and the message is shown as it is.
        if (from != -1) {
            QDomDocument document;
            // If the part does not parse, it is kept as it stands; otherwise it is replaced by the
            // document written out with an indent of 4.
            if (ZAVXmlReader::readDom(document, part).ok)
                part = document.toString(4);
            // All insertions use the same position, so each later one lands in front of the
            // earlier. With from at 8 the part starts at 9 after the first line break, and at 10
            // if the second is added too.
            text.insert(from, part);
            text.insert(from, QLatin1Char('\n'));
            if (!text.startsWith(kStartMarker))
                text.insert(from, QLatin1Char('\n'));
        }
    }
    d->mHighlighter->setEnabled(isXml);
    ui.textLogMessage->setText(text);

    // data() without a role asks for the display text, so the time appears in the same system
    // format as in the table.
    ui.labelLogDateTime->setText(model->index(row, LogModel::TimeColumn).data().toString());
    ui.labelLogPGM->setText(model->index(row, LogModel::ModuleColumn).data().toString());
    ui.labelLogSourceFilename->setText(model->index(row, LogModel::FileColumn).data().toString());
    ui.labelLogSourceLine->setText(model->index(row, LogModel::LineColumn).data().toString());
    // Brings the detail fields back after the empty case above has hidden them, but only if the
    // details are switched on.
    ui.widgetMore->setVisible(d->mProxy->getShowDetailInformation());
}

void LogWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        d->ui.retranslateUi(this);
        // retranslateUi sets the form's own title, so this one has to be set again afterwards.
        setWindowTitle(tr("PGM3157"));
        // The form's message document is empty; the placeholders of the labels come back with
        // the form texts, so the pane stays empty until the next selection.
        d->ui.textLogMessage->clear();
    }
}

void LogWindow::closeEvent(QCloseEvent *event)
{
    // The only place that stores the state: a window destroyed without a close event leaves the
    // configuration as it was.
    if (ZAVConfig *config = d->mConfig) {
        config->setDefaultValue(kGeometryKey, saveGeometry());
        config->setDefaultValue(kStateKey, saveState(0));
        config->setDefaultValue(kFatalKey, d->ui.actionFatal->isChecked());
        config->setDefaultValue(kErrorKey, d->ui.actionError->isChecked());
        config->setDefaultValue(kWarningKey, d->ui.actionWarning->isChecked());
        config->setDefaultValue(kInformationKey, d->ui.actionInformation->isChecked());
        config->setDefaultValue(kDebugKey, d->ui.actionDebug->isChecked());
        config->setDefaultValue(kShowMoreKey, d->ui.actionShowMore->isChecked());
        config->setDefaultValue(kAlwaysOnTopKey, d->ui.actionAlwaysOnTop->isChecked());
    }
    event->accept();
}
