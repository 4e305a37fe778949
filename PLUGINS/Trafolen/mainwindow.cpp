#include "mainwindow.h"

#include "addtransportmdialog.h"
#include "blockedclosekeeper.h"
#include "calculationrun.h"
#include "choosecompanydialog.h"
#include "choosequadrantdialog.h"
#include "company.h"
#include "configdialog.h"
#include "duravo.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "multiselectiondialog.h"
#include "quadrant.h"
#include "sheet.h"
#include "symbols.h"
#include "tlsalgorithmus.h"
#include "tlsalgorithmusdbfill.h"
#include "tlsdatalogger.h"
#include "tlsdatastore.h"
#include "tlsmanagementdialog.h"
#include "trafolenhooks.h"
#include "transportmean.h"
#include "transportmeandialog.h"
#include "view.h"
#include "route.h"
#include "zavconfig.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

const char kTextIdProperty[] = "PGMTXT";

QString stars()
{
    return QString(58, QLatin1Char('*'));
}

// The text's places %1, %2 and %3 filled in one pass; a text without them stays as it is.
QString withArguments(const QString &text, const QStringList &arguments)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const int number = text.at(i + 1).digitValue();
            if (number >= 1 && number <= arguments.size()) {
                out += arguments.at(number - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

// The window on the screen that holds a widget: the host shows a zoomed window's content in a
// graphics view, whose window then holds it.
QWidget *screenWindow(QWidget *widget)
{
    QWidget *top = widget ? widget->window() : nullptr;
    while (top && top->graphicsProxyWidget()) {
        QGraphicsScene *scene = top->graphicsProxyWidget()->scene();
        const QList<QGraphicsView *> views = scene ? scene->views() : QList<QGraphicsView *>();
        top = views.isEmpty() ? nullptr : views.first()->window();
    }
    return top;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent, Qt::WindowFlags())
{
    setMinimumSize(350, 350);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

MainWindow::~MainWindow()
{
    // The sheet must leave the scene before the model's items go; the rest goes with the tree.
    for (QObject *object : std::initializer_list<QObject *>{mView, mSheet, mManagementDialog, mCompanyChooser,
                                                            mQuadrantChooser, mTransportMeanDialog}) {
        if (object)
            object->deleteLater();
    }
}

void MainWindow::setupLayout()
{
    mManagementDialog = new TLSManagementDialog(this);
    mMultiSelectionDialog = new MultiSelectionDialog(this);
    mCompanyChooser = new ChooseCompanyDialog(this);
    mQuadrantChooser = new ChooseQuadrantDialog(this);
    mTransportMeanDialog = new TransportMeanDialog(this);

    mSheet = new Sheet(this);
    mView = new View(mSheet, this);
    mView->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    auto *layout = new QVBoxLayout;
    layout->addWidget(mView, 0);
    setLayout(layout);
    mSheet->updateGraphics();
    mView->centreNetwork();

    mStatusLabel = new QLabel;
    auto *bar = new QStatusBar(this);
    bar->setMaximumHeight(20);
    bar->addPermanentWidget(mStatusLabel, 0);

    mBusyBar = new QProgressBar;
    mBusyBar->setTextVisible(false);
    mBusyBar->hide();
    mBusyBar->setRange(0, 100);
    mBusyBar->setMaximumWidth(100);
    bar->addPermanentWidget(mBusyBar);

    mCalculationLabel = new QLabel(bar);
    mCalculationLabel->setMaximumHeight(20);
    mCalculationLabel->hide();
    bar->addPermanentWidget(mCalculationLabel);

    mIterationBar = new QProgressBar(bar);
    mIterationBar->setTextVisible(false);
    mIterationBar->hide();
    mIterationBar->setRange(0, 100);
    mIterationBar->setMaximumWidth(100);
    bar->addPermanentWidget(mIterationBar);

    layout->addWidget(bar);

    TLSDataStore *store = TLSDataStore::instance();
    if (store)
        connect(store, &TLSDataStore::setStatusBarInfo, this, &MainWindow::updateStatusBar);
    connect(mManagementDialog, SIGNAL(graphicsUpdateSignal()), mSheet, SLOT(updateGraphics()));
    connect(mSheet, &Sheet::routesSelected, mMultiSelectionDialog,
            [this](QList<Route *> &routes) { mMultiSelectionDialog->routesSelected(routes); });
    if (store)
        store->setManagementDialog(mManagementDialog);
}

QMenu *MainWindow::newMenu(const char *id)
{
    auto *menu = new QMenu(this);
    menu->setProperty(kTextIdProperty, QString::fromLatin1(id));
    menu->setTitle(tr(id));
    return menu;
}

QAction *MainWindow::newAction(QMenu *menu, const char *id, const QObject *receiver, const char *slot)
{
    QAction *action = menu->addAction(tr(id));
    action->setProperty(kTextIdProperty, QString::fromLatin1(id));
    connect(action, SIGNAL(triggered()), receiver, slot);
    return action;
}

QList<QPointer<QMenu>> MainWindow::createMenus()
{
    QMenu *edit = newMenu("PGM2808");
    newAction(edit, "PGM2808", this, SLOT(tlsManagement()));
    edit->addSeparator();
    if (mTransportMeanDialog)
        newAction(edit, "PGM2678", mTransportMeanDialog, SLOT(show()));
    newAction(edit, "PGM4041", this, SLOT(symbolsDescription()));
    edit->addSeparator();
    QAction *config = newAction(edit, "PGM2857", this, SLOT(openConfig()));
    config->setIcon(QIcon(GetDuravo()->checkImagePath(QStringLiteral("editconfig.png"), QString())));
    edit->addSeparator();

    QMenu *show = newMenu("PGM2814");
    newAction(show, "PGM2825", this, SLOT(showByTransportMeans()))->setObjectName(QStringLiteral("showByTransportMean"));
    newAction(show, "PGM2826", this, SLOT(showByTransportMeans()))->setObjectName(QStringLiteral("showAll"));

    QMenu *choose = newMenu("PGM2815");
    newAction(choose, "PGM2818", this, SLOT(chooseCompany()));
    newAction(choose, "PGM2819", this, SLOT(chooseQuadrant()));
    newAction(choose, "PGM2820", this, SLOT(chooseBackgroundImage()));
    newAction(choose, "PGM2821", this, SLOT(removeBackgroundImage()));

    QMenu *calculate = newMenu("PGM2817");
    newAction(calculate, "PGM2822", this, SLOT(startCalculation()));

    QMenu *reload = newMenu("PGM2816");
    newAction(reload, "PGM2828", this, SLOT(reloadDatabase()));

    return {edit, show, choose, calculate, reload};
}

QStatusBar *MainWindow::statusBar() const
{
    return findChild<QStatusBar *>();
}

void MainWindow::updateSheet()
{
    if (!mSheet)
        return;
    mSheet->invalidate(QRectF(), QGraphicsScene::AllLayers);
    mSheet->clearItems();
    mSheet->updateGraphics();
    mView->centreNetwork();
}

void MainWindow::chooseCompany()
{
    if (!mCompanyChooser || TrafolenHooks::runDialog(*mCompanyChooser) != QDialog::Accepted)
        return;
    if (TLSDataStore *store = TLSDataStore::instance())
        store->loadAll();
    chooseQuadrant();
}

void MainWindow::setParentsSize()
{
    QWidget *active = QApplication::activeWindow();
    if (!active) {
        QTimer::singleShot(150, this, &MainWindow::setParentsSize);
        return;
    }
    active->setMinimumSize(800, 530);
    active->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

void MainWindow::tlsManagement()
{
    if (mManagementDialog)
        mManagementDialog->show();
}

void MainWindow::chooseQuadrant()
{
    if (!mQuadrantChooser || TrafolenHooks::runDialog(*mQuadrantChooser) != QDialog::Accepted)
        return;
    updateStatusBar();
    updateSheet();
}

void MainWindow::chooseBackgroundImage()
{
    ZAVConfig *config = KRTTLSSes::pluginConfig();
    const QString folder = config ? config->valueDefault(QStringLiteral("fileDialogLastPath"), QDir::homePath()).toString()
                                  : QDir::homePath();
    const QString fileName = TrafolenHooks::chooseOpenFile(nullptr, tr("Image choice"), folder,
                                                           tr("Images (*.tif *.gif *.png *.jpg *.bmp)"));
    if (fileName.isEmpty())
        return;
    if (config)
        config->setDefaultValue(QStringLiteral("fileDialogLastPath"), QFileInfo(fileName).absolutePath());
    if (mSheet)
        mSheet->setBackgroundImage(fileName);
}

void MainWindow::removeBackgroundImage()
{
    if (mSheet)
        mSheet->setBackgroundImage(QString());
}

void MainWindow::symbolsDescription()
{
    auto *symbols = new Symbols(this);
    symbols->setAttribute(Qt::WA_DeleteOnClose);
    symbols->show();
}

void MainWindow::openConfig()
{
    ZAVConfig *config = KRTTLSSes::pluginConfig();
    KRTTLSSes::configDialog()->openConfig(config ? config->getDefaultGroupPrefix() : QString());
}

void MainWindow::exit()
{
    // The loader's frame asks the session (closeWidgetStorage) and ends when its last window goes.
    window()->close();
}

void MainWindow::showByTransportMeans()
{
    TLSDataStore *store = TLSDataStore::instance();
    if (!store)
        return;
    if (sender() && sender()->objectName() == QLatin1String("showAll")) {
        store->showAllItems();
        return;
    }
    AddTransportMDialog dialog(nullptr);
    dialog.prepareMeanSelection();
    if (TrafolenHooks::runDialog(dialog) != QDialog::Accepted)
        return;
    // Only the selection is read; the entries the acceptance made are ours to free.
    qDeleteAll(dialog.chosenTransportMeans());
    dialog.clearChosenTransportMeans();
    store->showOnlyItemsWithTransportMeans(dialog.selectedKeys());
}

void MainWindow::startCalculation()
{
    TLSDataStore *store = TLSDataStore::instance();
    if (!store || store->isEnding())
        return;
    Company *company = store->currentCompany();
    if (!company)
        return;
    // From here on the run reads the network while it lets events through, and the session's end
    // may come in there: the store keeps the companies until the run has returned, and the run
    // stops at its next step.
    struct CalculationScope
    {
        explicit CalculationScope(TLSDataStore *s) : store(s) { store->beginCalculation(); }
        ~CalculationScope() { store->endCalculation(); }
        TLSDataStore *store;
    } scope(store);
    AddTransportMDialog dialog(nullptr);
    dialog.prepareMeanSelection();
    if (TrafolenHooks::runDialog(dialog) != QDialog::Accepted)
        return;
    // Only the selection is read; the entries the acceptance made are ours to free.
    qDeleteAll(dialog.chosenTransportMeans());
    dialog.clearChosenTransportMeans();
    TLSAlgorithmus *algorithm = store->algorithm();
    if (!algorithm || store->isEnding())
        return;
    TLSAlgorithmusDBFill writer(algorithm);
    algorithm->reset();
    if (dialog.table()->selectedRanges().isEmpty())
        return;

    // The run holds the user's input back, the window manager's close of the window with it. Any
    // box the run shows (the closing box, and one per mean for a company without waypoints) lets
    // the held close in while the box blocks the window, where it would be dropped: it is kept
    // for the whole run and carried out once the closing box has gone, as is a close asked for
    // while one of the boxes is open.
    QPointer<QWidget> onScreen = screenWindow(this);
    auto keeper = std::make_unique<TrafolenInternal::BlockedCloseKeeper>(onScreen ? onScreen->windowHandle() : nullptr);

    ZAVConfig *config = KRTTLSSes::pluginConfig();
    auto setting = [config](const char *key, const QVariant &fallback) {
        return config ? config->value(QLatin1String(key), fallback) : fallback;
    };
    auto logger = std::make_unique<TlsDataLogger>(setting("CalculationLogEnabled", false).toBool(),
                                                  setting("CalculationLogPath", QString()).toString());
    algorithm->setLogger(logger.get());
    logger->writeLine(stars());
    logger->writeLine(QStringLiteral("*** ") + systemTitle() + QStringLiteral(" - Version ") + KRTTLSSes::versionText()
                      + QStringLiteral(" ***"));
    logger->writeLine(stars());

    const QStringList means = dialog.selectedKeys();
    const int count = means.size();
    logger->writeLine(QStringLiteral("About to calculate %1 means of transport.").arg(count));
    logger->writeLine(QStringLiteral("*** Calculation process started ***"));
    logger->writeLine(QStringLiteral(" Settings:"));
    logger->writeLine(QStringLiteral("  YoYo protection           : %1").arg(onOff(setting("Jojoprotection", false).toBool())));
    logger->writeLine(QStringLiteral("  Group limit (loaded only) : %1").arg(company->value(QStringLiteral("Bytesggnf")).toInt()));
    logger->writeLine(QStringLiteral("  Triangular handling       : %1").arg(onOff(setting("Triangularhandling", false).toBool())));
    logger->writeLine(QStringLiteral("  Handover points           : %1").arg(onOff(setting("TransferPointCheck", false).toBool())));
    logger->writeLine(QStringLiteral("  Use Direct Route           : %1").arg(onOff(setting("UseDirectRoute", false).toBool())));

    QElapsedTimer timer;
    timer.start();
    const int iterations = algorithm->iterationCount(means);
    algorithm->setProgressEnabled(iterations > 0);
    TLSLOG(DEBUG) << Q_FUNC_INFO << " Iterations: " << iterations;

    mIterationBar->setMinimum(0);
    mIterationBar->setMaximum(iterations > 0 ? iterations : 0);
    mIterationBar->setValue(0);
    mIterationBar->setTextVisible(true);
    mBusyBar->setValue(0);
    mBusyBar->setRange(0, 0);
    if (iterations > 0) {
        connect(algorithm, &TLSAlgorithmus::signalIteration, this, &MainWindow::updateAlgorithmenProgressBarValue);
        mIterationBar->show();
    }
    mCalculationLabel->show();
    mBusyBar->show();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);

    // Several means are calculated side by side on the machine's cores; each is written to the
    // host, in their order, while the later ones are still calculating. Their log lines are
    // kept until it is their turn, and their progress adds up in the configured algorithm.
    std::unique_ptr<CalculationRun> run;
    if (count > 1) {
        run = std::make_unique<CalculationRun>(algorithm, means);
        if (!run->isValid())
            run.reset();
    }
    if (run) {
        for (int i = 0; i < count; ++i)
            run->algorithm(i)->setProgressEnabled(iterations > 0);
        connect(run.get(), &CalculationRun::progressed, this, [algorithm](int steps) { algorithm->advanceProgress(steps); });
        // The window may go while the run waits (the orderly end deletes it), or the session may
        // end: the wait ends then.
        connect(this, &QObject::destroyed, run.get(), &CalculationRun::stop);
        connect(store, &TLSDataStore::endRequested, run.get(), &CalculationRun::stop);
    }
    // A window that goes stops a relaxation of the configured algorithm at its next step.
    const QMetaObject::Connection stopOnDestruction =
        connect(this, &QObject::destroyed, algorithm, [algorithm] { algorithm->requestStop(); });

    // Every wait below lets events through, deferred deletions included: when the window has gone
    // or the session ends meanwhile, the run stops, starts no further write to the host, and
    // nothing of a window gone is touched again.
    const QPointer<MainWindow> self(this);
    auto stopping = [&]() { return !self || store->isEnding() || algorithm->stopRequested(); };
    auto leave = [&]() {
        if (!self)
            TLSLOG(WARNING) << "The transport control window went during the calculation; the run stops.";
        else
            TLSLOG(WARNING) << "The session ends during the calculation; the run stops.";
        if (run)
            run->stop();
        run.reset();
        disconnect(stopOnDestruction);
        algorithm->removeMatrix();
        algorithm->setLogger(nullptr);
        disconnect(algorithm, &TLSAlgorithmus::signalIteration, nullptr, nullptr);
        if (logger)
            logger->writeLine(QStringLiteral("*** Calculation stopped ***"));
        logger.reset();
        QGuiApplication::restoreOverrideCursor();
        if (self) {
            mIterationBar->hide();
            mCalculationLabel->hide();
            mBusyBar->hide();
            emit calculationStopped();
        }
    };

    QStringList failedWrites;
    int position = 0;
    for (const QString &mean : means) {
        ++position;
        mCalculationLabel->setText(withArguments(tr("PGM4285"), {mean, QString::number(position), QString::number(count)}));
        store->letEventsThrough(true);
        if (stopping())
            return leave();
        logger->writeLine(QStringLiteral(" ** New means of transport: \"") + mean
                          + QStringLiteral("\" (%2/%3).").arg(position).arg(count));
        logger->writeLine(QStringLiteral("    Begin calculation."));
        TLSAlgorithmus *calculated = algorithm;
        std::unique_ptr<TLSAlgorithmusDBFill> ownWriter;
        if (run) {
            if (position == 1)
                run->start();
            calculated = stopping() ? nullptr : run->waitFor(position - 1);
            if (stopping() || !calculated)
                return leave();
            for (const QString &line : calculated->takeLogLines())
                logger->writeLine(line);
            calculated->setKeepLogLines(false);
            calculated->setLogger(logger.get());
            ownWriter = std::make_unique<TLSAlgorithmusDBFill>(calculated);
        } else {
            algorithm->setTransportMeanKey(mean);
            algorithm->calculate();
        }
        // No mean's writing starts once the session or the application has begun to end.
        store->letEventsThrough(true);
        if (stopping()) {
            if (calculated != algorithm)
                calculated->setLogger(nullptr);
            return leave();
        }
        logger->writeLine(QStringLiteral("    Transfering data to server."));
        mCalculationLabel->setText(withArguments(tr("PGM4286"), {mean, QString::number(position), QString::number(count)}));
        // Deleting a mean's rows and writing them again belong together: once begun, the writing
        // goes on to the mean's end even when the session's end comes in meanwhile.
        const bool written = (ownWriter ? *ownWriter : writer).fillDatabase();
        if (stopping()) {
            if (calculated != algorithm)
                calculated->setLogger(nullptr);
            return leave();
        }
        if (!written) {
            failedWrites << mean;
            logger->writeLine(QStringLiteral("    Writing the route matrix of \"") + mean
                              + QStringLiteral("\" to the server failed."));
            TLSLOG(ERROR) << "Writing the route matrix of " << mean << " to the server failed.";
        }
        logger->writeLine(QStringLiteral(" ** Means of transport \"") + mean + QStringLiteral("\" is finished."));
        if (run) {
            calculated->setLogger(nullptr);
            run->release(position - 1);
        } else {
            algorithm->removeMatrix();
        }
    }
    run.reset();
    disconnect(stopOnDestruction);

    mIterationBar->hide();
    mCalculationLabel->hide();
    QGuiApplication::restoreOverrideCursor();
    mBusyBar->hide();

    logger->writeLine(QStringLiteral("*** Calculation finished ***"));
    logger->writeLine(QStringLiteral("############"));
    logger->writeLine(QStringLiteral("# Summary: #"));
    logger->writeLine(QStringLiteral("############"));
    logger->writeLine(QStringLiteral(" %1 means of transport were calculated:").arg(count));
    logger->writeLine(QLatin1Char(' ') + means.join(QStringLiteral(", ")));
    if (!failedWrites.isEmpty())
        logger->writeLine(QStringLiteral(" Writing to the server failed for: ") + failedWrites.join(QStringLiteral(", ")));
    logger->writeLine(QStringLiteral(" Time for calculation process: %1")
                          .arg(TlsDataLogger::formatDuration(static_cast<int>(timer.elapsed()))));
    logger->writeLine(stars());
    logger->writeLine(QStringLiteral("*** ") + systemTitle() + QStringLiteral(" - Process finished    ***"));
    logger->writeLine(stars());
    algorithm->setLogger(nullptr);
    logger.reset();

    // The box is the window's child: made on the heap, so that a window going while it is open
    // takes it along rather than deleting it from under its owner here.
    QPointer<QMessageBox> boxGuard(new QMessageBox(this));
    QMessageBox &box = *boxGuard;
    box.setText(tr("PGM2831"));
    QString details = tr("PGM2678:") + QStringLiteral("\n\n") + means.join(QStringLiteral(", "));
    if (!failedWrites.isEmpty()) {
        // The host's text tables may not know this id yet: without a phrase the English text
        // stands in for the bare id.
        QString failed = tr("PGM4287");
        if (failed == QLatin1String("PGM4287"))
            failed = QStringLiteral("Writing to the server failed for:");
        details += QStringLiteral("\n\n") + failed + QStringLiteral("\n\n") + failedWrites.join(QStringLiteral(", "));
    }
    box.setInformativeText(details);
    // The drawing is on the screen before the box comes over it: the window paints what the
    // run left to paint (its status bar without the progress, the region a dialog uncovered)
    // at once, rather than leave it to the box's own event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    repaint();
    TrafolenHooks::runBox(box);
    const bool closeAsked = keeper->closeAsked();
    keeper.reset();
    disconnect(algorithm, &TLSAlgorithmus::signalIteration, nullptr, nullptr);
    if (!self)
        return;
    delete boxGuard.data();
    emit calculationFinished(means, failedWrites);
    if (closeAsked && onScreen) {
        TLSLOG(INFO) << "The window was closed during the calculation; it closes now that the calculation has ended.";
        // Queued: the session ends with the window, and the calculation's caller is still below.
        QMetaObject::invokeMethod(
            onScreen, [onScreen] {
                if (onScreen)
                    onScreen->close();
            },
            Qt::QueuedConnection);
    }
}

void MainWindow::reloadDatabase()
{
    if (TLSDataStore *store = TLSDataStore::instance())
        store->loadCompanies();
    if (mSheet)
        mSheet->updateGraphics();
    if (mView)
        mView->centreNetwork();
}

void MainWindow::updateStatusBar()
{
    TLSDataStore *store = TLSDataStore::instance();
    Company *company = store ? store->currentCompany() : nullptr;
    Quadrant *quadrant = company ? company->currentQuadrant() : nullptr;
    if (!quadrant || !mStatusLabel)
        return;
    const QString key = company->key();
    mStatusLabel->setText(withArguments(tr("PGM2829"), {key.left(3), key.right(3), quadrant->key()}));
}

void MainWindow::updateAlgorithmenProgressBarValue(int value)
{
    if (mIterationBar)
        mIterationBar->setValue(value);
}

void MainWindow::setAlgorithmenProgressBarMinMaxValue(int minimum, int maximum)
{
    if (mIterationBar)
        mIterationBar->setRange(minimum, maximum);
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MainWindow::retranslate()
{
    const QList<QMenu *> menus = findChildren<QMenu *>();
    for (QMenu *menu : menus) {
        const QString id = menu->property(kTextIdProperty).toString();
        if (!id.isEmpty())
            menu->setTitle(tr(id.toLatin1().constData()));
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            const QString actionId = action->property(kTextIdProperty).toString();
            if (!actionId.isEmpty())
                action->setText(tr(actionId.toLatin1().constData()));
        }
    }
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *label : labels)
        label->setText(tr(label->text().toLatin1().constData()));
}
