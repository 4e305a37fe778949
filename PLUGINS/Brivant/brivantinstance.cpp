/*
 * Runs one numbered analytics window from start to shutdown. startInstance makes the two actions,
 * loads the element from its library and gives it the resolved document path; buildStorage then
 * packs menus and element into a WidgetStorage, which is announced by signal. Close requests pass
 * through closeWidgetStorage and end in shutdown, which does its work once. Widgets are held by
 * QPointer, so one that is deleted elsewhere reads as null here.
 */
#include "brivantinstance.h"

#include "brivant.h"
#include "brivantprompt.h"
#include "configdialog.h"
#include "duravo.h"
#include "logmodule.h"
#include "tivanel.h"
#include "widgetstorage.h"
#include "zavcommonobject.h"
#include "zavconfig.h"
#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPluginLoader>
#include <QUrl>
#include <QXmlAttributes>

// QXmlAttributes belongs to Qt's deprecated SAX classes and createObject takes one, so deprecation
// warnings stay off until the matching pop at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#define INSTANCELOG(level) ZAVLOG(level, mLabel)

namespace {

// The analytics library beside the plug-in.
QString elementLibrary()
{
    return QDir::toNativeSeparators(QDir(Brivant::pluginPath()).absoluteFilePath(QStringLiteral("libTivanel.so")));
}

} // namespace

BrivantInstance::BrivantInstance(int number, Brivant *) : mLabel(QStringLiteral("QAN-%1").arg(number)), mNumber(number)
{
    Brivant::instanceConstructed(this);
}

BrivantInstance::~BrivantInstance()
{
    // Once a storage exists, the element was handed to it in buildStorage and is not deleted here.
    // Without one, as after a refused document, this destructor has to delete it.
    if (!mStorage && mElement)
        delete mElement.data();
}

void BrivantInstance::startInstance()
{
    Duravo *duravo = GetDuravo();
    // This action has no parent, so shutdown must dispose of it; the config action below is a
    // child of the instance and goes with it.
    mExitAction = new QAction(duravo->createIcon(QStringLiteral("fileexit.png"), QString()), tr("PGM2519"), nullptr);
    mExitAction->setObjectName(QStringLiteral("fileExitAction"));
    connect(mExitAction.data(), &QAction::triggered, this, &BrivantInstance::exitApplication);
    mConfigAction = new QAction(duravo->createIcon(QStringLiteral("editconfig.png"), QString()), tr("PGM2857"), this);
    mConfigAction->setObjectName(QStringLiteral("editConfigAction"));
    connect(mConfigAction.data(), &QAction::triggered, this, &BrivantInstance::openConfig);

    // Plug-ins are never unloaded: the loader is kept with the library.
    auto *loader = new QPluginLoader(elementLibrary(), this);
    QObject *root = loader->instance();
    auto *plugin = qobject_cast<ZAVObjectPluginInterface *>(root);
    // A null root, as after a failed load, makes both casts null, so the block that creates the
    // element is skipped.
    auto *creator = dynamic_cast<ZAVObjectCreateInterface *>(root);
    if (loader->isLoaded() && plugin)
        INSTANCELOG(INFO) << "Additional plugin Tivanel was loaded.";
    else
        INSTANCELOG(ERROR) << "Unable to load additional plugin Tivanel." << " Error message: " << loader->errorString();

    if (plugin && creator) {
        plugin->setGlobalConfig(Brivant::globalConfig());
        ZAVCommonObject *object = creator->createObject(QStringLiteral("View"), QXmlAttributes(), nullptr, mLabel, nullptr);
        // An object of another type leaves mElement null and is deleted at once, as nothing here
        // keeps a pointer to it.
        mElement = dynamic_cast<Tivanel *>(object);
        if (!mElement)
            delete dynamic_cast<QObject *>(object);
    }
    if (!mElement) {
        INSTANCELOG(ERROR) << "Tivanel could not be created";
        return;
    }

    ZAVConfig *global = Brivant::globalConfig();
    ZAVConfig *config = Brivant::instanceConfig();
    const QUrl base(global ? global->valueDefault(QStringLiteral("Server/QANDOCS/Path"), QString()).toString() : QString());
    INSTANCELOG(DEBUG) << "QlikView base path: " << base.toString();
    const QUrl file(config ? config->valueDefault(QStringLiteral("qvwFile"), QString()).toString() : QString());
    // A relative file replaces whatever follows the last slash of the base: "/docs/" with "a.qvw"
    // gives "/docs/a.qvw", but "/docs" gives "/a.qvw". A file with its own scheme ignores the
    // base.
    const QUrl resolved = base.resolved(file);
    INSTANCELOG(DEBUG) << "QlikView file path: " << file.toString();
    INSTANCELOG(DEBUG) << "QlikView resolved path: " << resolved.toString();
    QString path = resolved.toString();
    if (mElement->setQlikViewPath(path, global) == -1) {
        const QString first = tr("KRT3844");
        const QString second = tr("KRT2338").replace(QLatin1String("%1"), path);
        BrivantPrompt::critical(tr("KRT2053"), first + QLatin1Char('\n') + second);
        INSTANCELOG(ERROR) << first << " " << second;
        INSTANCELOG(ERROR) << "Please check the QlikOCX Version. Version 9.0 is requried!";
        // The start stops right after this, before any storage is built or announced.
        shutdown(Immediate);
        return;
    }
    mElement->setWindowTitle(path);
    mElement->setProperty("SessionLabel", mLabel);
    buildStorage();
    emit addWidgetStorage(mStorage.data());
}

void BrivantInstance::buildStorage()
{
    if (mStorage)
        return;
    mStorage = new WidgetStorage();
    mFileMenu = new QMenu(tr("PGM2889"));
    mFileMenu->setObjectName(QStringLiteral("mFileMenu"));
    mFileMenu->addAction(mExitAction.data());
    mEditMenu = new QMenu(tr("PGM2706"));
    mEditMenu->setObjectName(QStringLiteral("mEditMenu"));
    mEditMenu->addAction(mConfigAction.data());
    mStorage->getPtrMenues()->append(mFileMenu.data());
    mStorage->getPtrMenues()->append(mEditMenu.data());
    mStorage->getToolBarActions() = WidgetStorage::ActionFlags();
    for (int flag : {0x2, 0x20, 0x40, 0x80, 0x800})
        mStorage->appendMenuActions(WidgetStorage::ActionFlags(flag));
    mStorage->setWidget(mElement.data());
}

void BrivantInstance::shutdown(ZAVInstanceInterface::ShutdownOptions)
{
    // Finished is reported once; a second request finds nothing to do.
    if (mFinished)
        return;
    // Set before the cleanup, so a shutdown call that arrives while it runs returns at once.
    mFinished = true;
    INSTANCELOG(DEBUG) << "Start shutdown session";
    INSTANCELOG(INFO) << "Cleanup session, remove all objects";
    // Deletion is deferred because the Exit action may be the sender of the very signal that led
    // here through exitApplication. mConfigAction is left out since its parent is this instance.
    for (QObject *object : std::initializer_list<QObject *>{mExitAction.data(), mFileMenu.data(), mEditMenu.data()}) {
        if (object)
            object->deleteLater();
    }
    QApplication::restoreOverrideCursor();
    // The instance must outlive this call: the log line below reads mLabel, and the signal is
    // emitted from this object.
    Brivant::instanceFinished(this);
    INSTANCELOG(DEBUG) << "Finished terminate session";
    emit changedState(Finished);
}

void BrivantInstance::shutdown()
{
    shutdown(Clean);
}

void BrivantInstance::slotLanguageChanged()
{
    // Menus and actions are missing before the start and after their deletion, so each pointer is
    // checked on its own.
    if (mFileMenu)
        mFileMenu->setTitle(tr("PGM2889"));
    if (mEditMenu)
        mEditMenu->setTitle(tr("PGM2706"));
    if (mExitAction)
        mExitAction->setText(tr("PGM2519"));
    if (mConfigAction)
        mConfigAction->setText(tr("PGM2857"));
}

void BrivantInstance::openConfig()
{
    ZAVConfig *config = Brivant::instanceConfig();
    Brivant::configDialog()->openConfig(config ? config->getDefaultGroupPrefix() : QString());
}

bool BrivantInstance::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags closeFlag)
{
    // Every request that says "without question" closes at once (also when it closes all sessions).
    if (closeFlag.testFlag(CloseWithoutQuestion)) {
        shutdown(Immediate);
        return false;
    }
    // mCloseAnswer stays -1 until the user says Yes. A No is not stored, so the next request asks
    // again.
    if (mCloseAnswer != -1)
        return false;
    // With "QAN-0" and "QAN-1" running, closing the second puts "QAN-1" for %1 and both labels,
    // joined by a comma, for %2.
    const QString text = tr("PGM2922")
                             .replace(QLatin1String("%1"), mLabel)
                             .replace(QLatin1String("%2"), getSessionInfoList().join(QStringLiteral(", ")));
    if (BrivantPrompt::question(Brivant::displayName(), text) == QMessageBox::Yes) {
        mCloseAnswer = QMessageBox::Yes;
        shutdown(Clean);
    }
    // False comes back on every path, even after a Yes; the end of the instance is reported by
    // changedState from shutdown.
    return false;
}

void BrivantInstance::exitApplication()
{
    closeWidgetStorage(mStorage.data(), CloseFlags());
}

QString BrivantInstance::getSessionID()
{
    return mLabel;
}

QStringList BrivantInstance::getSessionInfoList()
{
    QStringList labels;
    for (BrivantInstance *instance : Brivant::runningInstances())
        labels << instance->label();
    return labels;
}

int BrivantInstance::number() const
{
    return mNumber;
}

QString BrivantInstance::label() const
{
    return mLabel;
}

Tivanel *BrivantInstance::element() const
{
    return mElement.data();
}

WidgetStorage *BrivantInstance::widgetStorage() const
{
    return mStorage.data();
}

QMenu *BrivantInstance::fileMenu() const
{
    return mFileMenu.data();
}

QMenu *BrivantInstance::editMenu() const
{
    return mEditMenu.data();
}

QAction *BrivantInstance::exitAction() const
{
    return mExitAction.data();
}

QAction *BrivantInstance::configAction() const
{
    return mConfigAction.data();
}

QT_WARNING_POP
