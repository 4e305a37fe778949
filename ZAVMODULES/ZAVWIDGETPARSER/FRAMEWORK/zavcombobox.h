#pragma once
// The drop-down list of host screens ("ComboBox"): entries from "VE" child elements (value, shown
// text, optional picture), one value to preselect, and the picked value in the display's return
// data. The table view uses the same class as the cell editor of list columns (setItems,
// setCurrentValue, isModified). An entry whose value begins with "?" is the box's prompt entry:
// triggerQuestionMark selects it and sends the display.
//
// While the session's test recorder records, the box offers a context menu that tells the
// recorder how its value is to be checked on replay, and an unchanged box leaves a comment with
// its value in the recorded return data.

#include "zavwidgetparser_export.h"

#include "zavdataformater.h"
#include "zavobject.h"
#include "zavtranslation.h"

#include <QComboBox>
#include <QPixmap>
#include <QUuid>

#include <memory>

class TestManagerInterface;
class ZAVComboBoxPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVComboBox : public QComboBox,
                                           public ZAVObject,
                                           public ZAVTranslation,
                                           public ZAVDataFormater
{
    Q_OBJECT
    Q_PROPERTY(bool isPopupShown READ isPopupShown)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QComboBox)

    explicit ZAVComboBox(QWidget *parent = nullptr);
    ~ZAVComboBox() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // Below the node, the element named by the return format (shared by all objects of that
    // format) gets an element named by the return field holding the picked value. A changed box
    // without selection refuses the send.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    // {"VE"}: the entries are the box's own child elements.
    QSet<QString> getObjectNodeNames() override;

    // Cell-editor filling: values empty means every text is its own value.
    void setItems(const QStringList &texts, QStringList values);
    // Selects the entry with that value (none when no entry has it) and rebuilds the tool tip.
    void setCurrentValue(QString value);
    // The cell editor starts modified when its cell is marked.
    void setModified(bool modified);
    // The recorder that attaches itself to the box while a display is shown; null detaches.
    void setTestManager(TestManagerInterface *manager);
    TestManagerInterface *getTestManager() const;
    QString getPresetValue() const;
    bool isAutoSend() const;

signals:
    void signalValueHasChanged(int value);
    void triggerDisplayRequest(ZAVCommonObject::RequestType type = ZAVCommonObject::NormalRequest);
    void signalLostFocus(Qt::FocusReason reason);

public slots:
    void slotInvertBlinkProperty();
    void showPopup() override;
    void hidePopup() override;
    bool isPopupShown() const;
    bool isModified() const;
    void testManagerMenuAction(QString action = QString());
    void slotReceivedPixmap(const QUuid &requestId, const QPixmap &pixmap);
    void slotCurrentIndexChanged(int index);
    void triggerQuestionMark();
    void createContextMenu(const QPoint &pos);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyEntry(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &sessionId);
    void bindQuestionMarkButton();
    QString selectionToolTip(bool found) const;

    const std::unique_ptr<ZAVComboBoxPrivate> d;
};
