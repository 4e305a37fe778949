/*
 * Builds a tool bar and its four actions in the constructor and frees the actions in the
 * destructor. Only the test manager and start actions are placed in the bar here; the information
 * and stop actions exist from the start but stay out until a caller adds them. Callers reach the
 * actions through the getters and work on the same objects the bar holds.
 */
#include "testmanagertoolbar.h"

#include "duravo.h"
#include "testmanagerrunner.h"
#include "zavaction.h"

#include <QIcon>
#include <QStringList>

namespace {

// Text ids translated one by one and joined with a blank.
QString joinedText(const QStringList &ids)
{
    // Each id is looked up by itself in this class's translation context. Two ids whose texts are
    // "Start" and "Test" give "Start Test".
    QStringList texts;
    for (const QString &id : ids)
        texts << TestManagerToolBar::tr(id.toUtf8().constData());
    return texts.join(QLatin1Char(' '));
}

ZAVAction *makeAction(const QString &image, const QStringList &ids, const QString &name)
{
    auto *action = new ZAVAction(QIcon(GetDuravo()->checkImagePath(image, QString())), joinedText(ids), nullptr);
    action->setObjectName(name);
    return action;
}

} // namespace

TestManagerToolBar::TestManagerToolBar(QWidget *parent) : QToolBar(parent)
{
    setWindowTitle(tr("PGM2893"));
    toggleViewAction()->setText(tr("PGM3317"));
    setObjectName(QStringLiteral("TestManagerToolBar"));
    // Without a screen the height is 0, so the bar keeps its default icon size; at 640 and above
    // the icons become 48 by 48.
    if (TestManagerInternal::screenHeight() >= 640)
        setIconSize(QSize(48, 48));

    testManagerAction = makeAction(QStringLiteral("test_manager.png"), {QStringLiteral("PGM2822"), QStringLiteral("PGM3317")},
                                   QStringLiteral("TestManagerAction"));
    addAction(testManagerAction);
    informationAction = makeAction(QStringLiteral("test_manager_info.png"),
                                   {QStringLiteral("PGM3317"), QStringLiteral("PGM2703")},
                                   QStringLiteral("TestInformationDialog"));
    startRecordingAction = makeAction(QStringLiteral("test_manager_start.png"),
                                      {QStringLiteral("PGM3060"), QStringLiteral("PGM3320"), QStringLiteral("PGM3317")},
                                      QStringLiteral("TestStartRecordingAction"));
    addAction(startRecordingAction);
    stopRecordingAction = makeAction(QStringLiteral("test_manager_stop.png"),
                                     {QStringLiteral("PGM3324"), QStringLiteral("PGM3317")},
                                     QStringLiteral("TestStopRecordingAction"));
}

// Deleting an action also takes it out of the widgets that show it, so it does not matter which of
// the four are in the bar at this point.
TestManagerToolBar::~TestManagerToolBar()
{
    // The actions have no parent: the bar that made them frees them.
    delete testManagerAction;
    delete informationAction;
    delete startRecordingAction;
    delete stopRecordingAction;
}

// The bar keeps ownership of what the getters return: a caller may add, remove or connect the
// action but must not delete it, or the destructor would free it twice.
ZAVAction *TestManagerToolBar::getStartRecordingAction() const
{
    return startRecordingAction;
}

ZAVAction *TestManagerToolBar::getStopRecordingAction() const
{
    return stopRecordingAction;
}

ZAVAction *TestManagerToolBar::getTestManagerAction() const
{
    return testManagerAction;
}

ZAVAction *TestManagerToolBar::getInformationAction() const
{
    return informationAction;
}

void TestManagerToolBar::setStartActionDisabled(bool disabled)
{
    startRecordingAction->setEnabled(!disabled);
}
