#pragma once
// The check box of host screens ("CheckBox"): a yes/no (or yes/no/undecided) host field whose
// states map to the host's value strings ("cD", "uD", "tD"). A changed box returns its value; with
// "auto" every change asks for the display. The box joins the window's text search by its label.
// While a test is recorded, the box offers a menu that tells the recorder how its value is checked
// on replay, and an unchanged box leaves a comment with its value in the recorded return data.

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavtranslation.h"

#include <QCheckBox>

#include <memory>

class QMenu;
class TestManager;
class ZAVCheckBoxPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVCheckBox : public QCheckBox, public ZAVObject, public ZAVTranslation
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QCheckBox)

    explicit ZAVCheckBox(QWidget *parent = nullptr);
    ~ZAVCheckBox() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    QString getCheckValue() const;
    void setCheckValue(const QString &value);
    // The recorder sets the flag after replaying a value.
    void setModified(bool modified);
    bool isAutoSend() const;
    void setTestManager(TestManager *manager);
    TestManager *getTestManager() const;
    // The test menu once built (null before the first request while recording).
    QMenu *testMenu() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    bool isModified() const;
    void initializeFindText(bool forward);
    bool findText(const QString &xText, bool xForward, bool &xIsGraphicsEffect);
    void testManagerMenuAction(const QString &command);
    void testManagerMenuAction();
    void slotStateChanged(int state);
    void createContextMenu(const QPoint &position);

private:
    const std::unique_ptr<ZAVCheckBoxPrivate> d;
};
