#include "testmanagertoolbar.h"

#include "duravo.h"
#include "zavaction.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

namespace {

TestManagerToolBar::ScreenHeightSource &heightSource()
{
    static TestManagerToolBar::ScreenHeightSource source;
    return source;
}

int screenHeight()
{
    if (heightSource())
        return heightSource()();
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

} // namespace

TestManagerToolBar::TestManagerToolBar(QWidget *parent) : QToolBar(parent)
{
    setWindowTitle(tr("PGM2893"));
    toggleViewAction()->setText(tr("PGM3317"));
    setObjectName(QStringLiteral("TestManagerToolBar"));
    if (screenHeight() >= 640)
        setIconSize(QSize(48, 48));
    mTestManager = makeAction("TestManagerAction", QStringLiteral("test_manager.png"), {"PGM2822", "PGM3317"});
    addAction(mTestManager);
    mInformation = makeAction("TestInformationDialog", QStringLiteral("test_manager_info.png"), {"PGM3317", "PGM2703"});
    mStartRecording = makeAction("TestStartRecordingAction", QStringLiteral("test_manager_start.png"),
                                 {"PGM3060", "PGM3320", "PGM3317"});
    addAction(mStartRecording);
    mStopRecording = makeAction("TestStopRecordingAction", QStringLiteral("test_manager_stop.png"), {"PGM3324", "PGM3317"});
}

TestManagerToolBar::~TestManagerToolBar()
{
    // Made without a parent so that the manager can take them off the bar and put them back.
    delete mTestManager;
    delete mInformation;
    delete mStartRecording;
    delete mStopRecording;
}

ZAVAction *TestManagerToolBar::makeAction(const char *objectName, const QString &icon, const QStringList &ids)
{
    QStringList texts;
    for (const QString &id : ids)
        texts << tr(qPrintable(id));
    auto *action = new ZAVAction(QIcon(GetDuravo()->checkImagePath(icon, QString())), texts.join(QLatin1Char(' ')),
                                 nullptr);
    action->setObjectName(QLatin1String(objectName));
    return action;
}

ZAVAction *TestManagerToolBar::getStartRecordingAction() const
{
    return mStartRecording;
}

ZAVAction *TestManagerToolBar::getStopRecordingAction() const
{
    return mStopRecording;
}

ZAVAction *TestManagerToolBar::getTestManagerAction() const
{
    return mTestManager;
}

ZAVAction *TestManagerToolBar::getInformationAction() const
{
    return mInformation;
}

void TestManagerToolBar::setStartActionDisabled(bool disabled)
{
    mStartRecording->setEnabled(!disabled);
}

void TestManagerToolBar::setScreenHeightSource(ScreenHeightSource source)
{
    heightSource() = std::move(source);
}
