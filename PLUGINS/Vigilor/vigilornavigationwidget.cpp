/*
 * Fetches the navigation document over HTTP, fills the tree model from it and turns clicks on tree
 * items into work for views. initNavigation comes first: it stores the configurations and the
 * empty window, loads the tree and connects sigShowInstance, through which a double-click asks for
 * a view that is not open yet. New views are entered with addVigilorInstance and leave through
 * slotRemoveVigilorInstance; both keep the id table, the item's open mark and the empty window's
 * state in step. The table holds guarded pointers, so a view destroyed elsewhere reads as null
 * instead of dangling.
 */
#include "vigilornavigationwidget.h"

#include "logmodule.h"
#include "vigilordialogs.h"
#include "vigiloremptyinstance.h"
#include "vigilorfilterconf.h"
#include "vigilorfilterdialog.h"
#include "vigilorinstanceinterface.h"
#include "vigilortreeitem.h"
#include "vigilortreemodel.h"
#include "vigilorwebtraceinstance.h"
#include "zavclock.h"
#include "zavconfig.h"
#include "zavitemroles.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <functional>

#define VIGILORLOG(level) ZAVLOG(level, QStringLiteral("Vigilor"))

namespace {

// Renders 5 March 2024, 14:07:09 as 20240305_140709; without an AM/PM marker hh runs from 00 to
// 23.
const char kStamp[] = "yyyyMMdd_hhmmss";

// The navigation asks for the width of its widest name (the host's group with its address), up to
// half of the screen, so that the dock shows the names whole when it comes up.
class NavigationTree : public QTreeView
{
public:
    using QTreeView::QTreeView;

    // The base hint is the floor and half the screen the ceiling for the names. On a screen 1920
    // wide the bound is 960: content of 400 over a base hint of 256 gives 400, content of 1200
    // gives 960.
    QSize sizeHint() const override
    {
        QSize hint = QTreeView::sizeHint();
        // The scroll bar's width is counted even while the bar is hidden, so that its appearance
        // does not cut into the widest name.
        const int content = widestName() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
        const QScreen *shown = screen();
        // Without a screen the bound equals the content, so the limit has no effect.
        const int bound = shown ? shown->availableGeometry().width() / 2 : content;
        hint.setWidth(qMax(hint.width(), qMin(content, bound)));
        return hint;
    }

private:
    // Every name of the tree with its indentation, also before the view is shown and laid out
    // (sizeHintForColumn measures only the rows laid out in the viewport). The navigation
    // document's depth is bounded when it is read.
    int widestName() const
    {
        int widest = 0;
        const QAbstractItemModel *items = model();
        if (!items)
            return widest;
        // Indentation, the icon, the text and the margins the style puts around them.
        const int margins = 4 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        // A decorated root shifts even top-level names by one step: with an indentation of 20, a
        // name at depth 2 starts at 20 + 40 = 60 pixels.
        const int rootIndent = rootIsDecorated() ? indentation() : 0;
        // The lambda calls itself through the captured reference, which needs a declared type;
        // auto would not compile here.
        std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
            for (int row = 0; row < items->rowCount(parent); ++row) {
                const QModelIndex index = items->index(row, 0, parent);
                const int text = fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString());
                widest = qMax(widest, rootIndent + indentation() * depth + iconSize().width() + text + margins);
                walk(index, depth + 1);
            }
        };
        walk(rootIndex(), 0);
        return widest;
    }
};

// The guarded pointer turns null when a window that owns the dock deletes it. getInstance then
// builds a new dock, which has to go through initNavigation again.
QPointer<VigilorNavigationWidget> &dockInstance()
{
    static QPointer<VigilorNavigationWidget> dock;
    return dock;
}

} // namespace

VigilorNavigationWidget *VigilorNavigationWidget::getInstance()
{
    if (!dockInstance())
        dockInstance() = new VigilorNavigationWidget(nullptr);
    return dockInstance().data();
}

VigilorNavigationWidget::VigilorNavigationWidget(QWidget *parent) : QDockWidget(parent)
{
    auto *container = new QWidget(this);
    auto *layout = new QHBoxLayout(container);
    layout->setMargin(0);
    layout->setContentsMargins(0, 0, 0, 0);
    mTreeView = new NavigationTree(container);
    mTreeView->setIconSize(QSize(24, 24));
    layout->addWidget(mTreeView);
    mModel = new VigilorTreeModel(this);
    mModel->setHeaderData(0, Qt::Horizontal, tr("PGM2893"), Qt::EditRole);
    setWindowTitle(tr("PGM2893"));
    mTreeView->setModel(mModel);
    setWidget(container);
    // The first click of a double-click arrives as clicked too, so a view already open gets the
    // focus before the double-click hands it new parameters.
    connect(mTreeView, &QTreeView::clicked, this, &VigilorNavigationWidget::slotTreeViewClicked);
    connect(mTreeView, &QTreeView::doubleClicked, this, &VigilorNavigationWidget::slotTreeViewDblClick);
}

// Stays true after a failed download or with null configurations, so createInstance does not start
// a new download with each request.
bool VigilorNavigationWidget::isInitialized() const
{
    return mInitialized || mGlobalConfig || mInstanceConfig;
}

VigilorTreeModel *VigilorNavigationWidget::model() const
{
    return mModel;
}

QTreeView *VigilorNavigationWidget::treeView() const
{
    return mTreeView;
}

// Null both for an id that is not in the table and for a view that has been destroyed since it was
// entered.
VigilorInstanceInterface *VigilorNavigationWidget::openInstance(int itemId) const
{
    return mOpenInstances.value(itemId).data();
}

QList<int> VigilorNavigationWidget::openItemIds() const
{
    return mOpenInstances.keys();
}

void VigilorNavigationWidget::resetForTest()
{
    mOpenInstances.clear();
    if (mModel->rowCount() > 0)
        mModel->removeRows(0, mModel->rowCount());
    // Has to precede the clearing of mEmptyInstance below, because the pointer names the receiver
    // to disconnect.
    if (mEmptyInstance)
        disconnect(this, &VigilorNavigationWidget::sigShowInstance, mEmptyInstance.data(), nullptr);
    mGlobalConfig = nullptr;
    mInstanceConfig = nullptr;
    mEmptyInstance = nullptr;
    mInitialized = false;
}

// The members are set before the download for two reasons: loadNavigationDocument reads its
// timeout from mInstanceConfig, and it runs an event loop in which another createInstance call may
// ask isInitialized. A failed download is reported and leaves the tree as it was; the geometry and
// the signal connection are still set up.
void VigilorNavigationWidget::initNavigation(ZAVConfig *globalConfig, ZAVConfig *instanceConfig,
                                             VigilorEmptyInstance *emptyInstance)
{
    mGlobalConfig = globalConfig;
    mInstanceConfig = instanceConfig;
    mEmptyInstance = emptyInstance;
    mInitialized = true;

    QUrl url(VigilorTreeModel::serverAddress(globalConfig));
    url.setPath(QStringLiteral("/navigation"));
    bool ok = false;
    QString errorText;
    const QDomDocument document = loadNavigationDocument(url, &ok, &errorText);
    if (ok) {
        mModel->setGlobalConfig(globalConfig);
        mModel->loadDocument(document, 0, QModelIndex());
        // The server's pages and traces show at once, ready for a double-click, rather than
        // behind the collapsed groups.
        mTreeView->expandAll();
        // The size hint depends on the names in the model, so the layout has to ask for it again
        // now that they have been loaded.
        mTreeView->updateGeometry();
    } else {
        VigilorDialogs::showCritical(this, tr("KRT2053"), errorText);
    }
    if (instanceConfig) {
        const QByteArray geometry = instanceConfig->value(QStringLiteral("Vigilor/DirGeometry")).toByteArray();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    // The unique connection keeps a repeated call with the same window from doubling it; otherwise
    // one double-click would request two views.
    if (emptyInstance)
        connect(this, &VigilorNavigationWidget::sigShowInstance, emptyInstance, &VigilorEmptyInstance::slotOpenSession,
                Qt::UniqueConnection);
}

// Makes the asynchronous request look synchronous: a nested event loop ends on the reply's
// finished signal or on the timer, and the reply's state afterwards selects the outcome. Both out
// parameters may be null. On refusal, timeout or network error the returned document is empty.
QDomDocument VigilorNavigationWidget::loadNavigationDocument(const QUrl &url, bool *ok, QString *errorText)
{
    bool localOk = true;
    QString localError;
    // The references bind to the caller's variables or to the locals, so the code below writes
    // them without null checks.
    bool &result = ok ? *ok : localOk;
    QString &error = errorText ? *errorText : localError;
    result = true;
    // Events are still delivered while the nested loop runs, so a second call can arrive before
    // the first returns; the flag turns it away.
    if (mDownloading) {
        VIGILORLOG(ERROR) << "Navigation download already running; request for " << url.toString() << " refused";
        error = tr("KRT2048");
        result = false;
        return QDomDocument();
    }
    mDownloading = true;

    int seconds = mInstanceConfig ? mInstanceConfig->valueDefault(QStringLiteral("NavigationTimeout"), 30).toInt() : 30;
    // A timer of zero would fire at once and turn each request into a timeout, so zero and
    // negative settings fall back to 30.
    if (seconds <= 0)
        seconds = 30;
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply = manager->get(QNetworkRequest(url));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(seconds * 1000);
    // A reply that has already finished sends no further signal, and the loop would then wait for
    // the full timeout.
    if (!reply->isFinished())
        loop.exec();
    mDownloading = false;

    QDomDocument document;
    // A reply still unfinished after the loop counts as a timeout and is aborted, so that the
    // transfer does not go on unobserved.
    if (!reply->isFinished()) {
        reply->abort();
        error = tr("KRT2048");
        VIGILORLOG(ERROR) << "Error on connecting to LogCollectorServer QNetworkReply::NetworkError:"
                          << int(QNetworkReply::TimeoutError) << " (no answer within " << seconds << " s)";
        result = false;
    } else if (reply->error() != QNetworkReply::NoError) {
        error = tr("KRT2048");
        VIGILORLOG(ERROR) << "Error on connecting to LogCollectorServer QNetworkReply::NetworkError:"
                          << int(reply->error());
        result = false;
    } else {
        QString why;
        if (!VigilorTreeModel::readDocument(reply->readAll(), &document, &why)) {
            error = tr("PGM3416");
            VIGILORLOG(ERROR) << "LogCollector XML file is invalid: " << why;
            result = false;
        }
    }
    reply->deleteLater();
    manager->deleteLater();
    return document;
}

// Works on a copy of the item's parameters: it fills in date and time, asks for a filter where
// needed, then updates the open view or requests a new one. The model keeps its placeholders, so
// the next double-click resolves them afresh.
void VigilorNavigationWidget::slotTreeViewDblClick(const QModelIndex &index)
{
    QVariantHash parameters = mModel->data(index, VigilorTreeRoles::ParametersRole).toHash();
    if (parameters.isEmpty())
        return;
    const int type = mModel->data(index, VigilorTreeRoles::ItemTypeRole).toInt();
    if (type == 0 || type == 1) {
        QVariantHash query = parameters.value(QStringLiteral("httpparams")).toHash();
        // On 5 March 2024 the value $$_DATE_$$_000000 becomes 20240305_000000. This has to happen
        // before checkFilterValues, which is given the resolved values.
        for (auto it = query.begin(); it != query.end(); ++it) {
            QString value = it.value().toString();
            if (!value.contains(QLatin1String("$$_DATE_$$")) && !value.contains(QLatin1String("$$_TIME_$$")))
                continue;
            value.replace(QStringLiteral("$$_DATE_$$"), ZAVClock::currentDateTime().toString(QStringLiteral("yyyyMMdd")));
            value.replace(QStringLiteral("$$_TIME_$$"), ZAVClock::currentDateTime().toString(QStringLiteral("hhmmss")));
            it.value() = value;
        }
        bool dialog = mModel->data(index, VigilorTreeRoles::FilterDialogEnabledRole).toBool();
        if (!dialog) {
            QVariant from = query.value(QStringLiteral("from"));
            QVariant to = query.value(QStringLiteral("to"));
            QVariant now = parameters.value(QStringLiteral("now"));
            QVariant level = query.value(QStringLiteral("loglevel"));
            // Values that fail the check bring up the dialog even though the item does not ask for
            // it.
            dialog = !VigilorWebTraceInstance::checkFilterValues(from, to, now, level);
        }
        if (dialog) {
            VigilorFilterConf conf;
            // Cancelling leaves before anything is handed on, so a view already open keeps its
            // present parameters.
            if (VigilorFilterDialog::execFilterDialog(&conf) == 0)
                return;
            const auto range = conf.getTimeRange();
            query.insert(QStringLiteral("from"), range.first.toString(QLatin1String(kStamp)));
            query.insert(QStringLiteral("to"), range.second.toString(QLatin1String(kStamp)));
            query.insert(QStringLiteral("loglevel"), QString::number(conf.getLogLevels()));
            query.insert(QStringLiteral("filtertext"), conf.getFilterText());
            parameters.insert(QStringLiteral("now"), conf.isNow());
        }
        // query is a copy, so the changes take effect only once it is put back.
        parameters.insert(QStringLiteral("httpparams"), query);
    }
    const int id = mModel->data(index, VigilorTreeRoles::ItemIdRole).toInt();
    VigilorInstanceInterface *open = openInstance(id);
    // createInstance picks the kind of view by itemtype, so the request has to carry it along with
    // the id.
    if (!open) {
        parameters.insert(QStringLiteral("itemid"), id);
        parameters.insert(QStringLiteral("itemtype"), type);
        emit sigShowInstance(parameters);
        return;
    }
    open->setParameters(parameters);
    open->load();
}

void VigilorNavigationWidget::slotTreeViewClicked(const QModelIndex &index)
{
    const int id = mModel->data(index, VigilorTreeRoles::ItemIdRole).toInt();
    if (VigilorInstanceInterface *open = openInstance(id))
        open->setFocus();
}

// Sets the role that marks the item as open and repaints it. An id that is not in the tree, such
// as -1 for a view without an item, changes nothing.
void VigilorNavigationWidget::setOpen(int itemId, bool open)
{
    const QModelIndex found = mModel->findIndexById(itemId, mModel->index(0, 0));
    if (!found.isValid())
        return;
    mModel->setData(found, open, VigilorTreeRoles::InstanceOpenRole);
    mTreeView->update(found);
}

// The view must have its parameters by now, because its item id is read here and becomes the table
// key. A second view with the same id replaces the first entry.
void VigilorNavigationWidget::addVigilorInstance(VigilorInstanceInterface *instance)
{
    if (!instance)
        return;
    const int id = instance->getItemId();
    mOpenInstances.insert(id, instance);
    setOpen(id, true);
    updateEmptyInstance();
}

void VigilorNavigationWidget::slotRemoveVigilorInstance(int itemId)
{
    mOpenInstances.remove(itemId);
    setOpen(itemId, false);
    updateEmptyInstance();
}

void VigilorNavigationWidget::updateEmptyInstance()
{
    if (!mEmptyInstance)
        return;
    bool open = false;
    // Entries whose view is already gone do not count as open pages.
    for (const QPointer<VigilorInstanceInterface> &instance : qAsConst(mOpenInstances))
        open = open || !instance.isNull();
    mEmptyInstance->setPagesOpen(open);
}

void VigilorNavigationWidget::slotRemoveAllInstances()
{
    // Closing a view may lead to slotRemoveVigilorInstance, which changes the table; the loop
    // therefore runs over a copy. Its pointers are guarded too, so a view deleted along the way is
    // skipped.
    const QHash<int, QPointer<VigilorInstanceInterface>> snapshot = mOpenInstances;
    for (const QPointer<VigilorInstanceInterface> &instance : snapshot) {
        if (instance)
            instance->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags());
    }
    if (mEmptyInstance)
        mEmptyInstance->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags());
}
