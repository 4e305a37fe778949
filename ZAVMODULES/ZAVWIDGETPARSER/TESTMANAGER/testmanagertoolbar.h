#pragma once
// The test manager's tool bar: start a replay, show the test information, start and stop a
// recording. The bar only makes and holds the four actions; the test manager decides which of
// them the bar shows. The actions belong to the bar and go with it.

#include "zavwidgetparser_export.h"

#include <QToolBar>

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

private:
    ZAVAction *startRecordingAction = nullptr;
    ZAVAction *stopRecordingAction = nullptr;
    ZAVAction *testManagerAction = nullptr;
    ZAVAction *informationAction = nullptr;
};
