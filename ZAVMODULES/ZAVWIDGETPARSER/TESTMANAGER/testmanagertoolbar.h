#pragma once
// The test manager's tool bar: start a replay, the test information, start and stop a recording.
// The bar only makes and holds the four actions; the test manager adds them to the bar and takes
// them off as its state changes. The actions belong to the bar and go with it.

#include "zavwidgetparser_export.h"

#include <QToolBar>

#include <functional>

class ZAVAction;

class ZAVWIDGETPARSER_EXPORT TestManagerToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit TestManagerToolBar(QWidget *parent = nullptr);
    ~TestManagerToolBar() override;

    ZAVAction *getStartRecordingAction() const;
    ZAVAction *getStopRecordingAction() const;
    ZAVAction *getTestManagerAction() const;
    ZAVAction *getInformationAction() const;
    void setStartActionDisabled(bool disabled);

    // Where the bar learns the height of the primary screen; tests replace it. An empty
    // function restores the primary screen.
    using ScreenHeightSource = std::function<int()>;
    static void setScreenHeightSource(ScreenHeightSource source);

private:
    ZAVAction *makeAction(const char *objectName, const QString &icon, const QStringList &ids);

    ZAVAction *mStartRecording = nullptr;
    ZAVAction *mStopRecording = nullptr;
    ZAVAction *mTestManager = nullptr;
    ZAVAction *mInformation = nullptr;
};
