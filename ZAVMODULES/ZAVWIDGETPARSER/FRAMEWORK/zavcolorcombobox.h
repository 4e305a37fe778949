#pragma once
// The colour choice of host screens ("ColorComboBox"): a fixed list of named colours with a
// swatch painted in front of the current entry. The host's "T" preselects a colour; the picked
// colour goes back as "#rrggbb" (cut to "sz" characters when the element gives a size).

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavtranslation.h"

#include <QComboBox>

#include <memory>

class ZAVColorComboBoxPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVColorComboBox : public QComboBox, public ZAVObject, public ZAVTranslation
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QComboBox)

    explicit ZAVColorComboBox(QWidget *parent = nullptr);
    ~ZAVColorComboBox() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    // Character data of the element is ignored.
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // Selects the first entry, from the top, whose colour is the named colour; none otherwise.
    void setCurrentColor(QString color);
    // -1 when the element gives no size.
    int getSize() const;
    bool isAutoSend() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type = ZAVCommonObject::NormalRequest);
    void signalLostFocus(Qt::FocusReason reason);

public slots:
    void setPaddingLeft(int pixels);
    void slotInvertBlinkProperty();
    bool isModified() const;
    void slotCurrentIndexChanged(int index);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const std::unique_ptr<ZAVColorComboBoxPrivate> d;
};
