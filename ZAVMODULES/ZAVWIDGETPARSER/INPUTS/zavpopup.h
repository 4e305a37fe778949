#pragma once
// The message a host attaches to a display ("Popup"). The widget stays hidden and only collects
// a title, a rich text of up to five lines, the same lines as plain text and a message type
// (0 information, 1 question, 2 warning, 3 critical, other values no icon). The session shows the
// first pop-up of a new display as a message box (createMessageBox) and the test recorder keeps
// its plain text.

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavtranslation.h"

#include <QMessageBox>
#include <QWidget>

class ZAVWIDGETPARSER_EXPORT ZAVPopUp : public QWidget, public ZAVObject, public ZAVTranslation
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit ZAVPopUp(QWidget *parent = nullptr);
    ~ZAVPopUp() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    QString getTitle() const;
    QString getText() const;
    QString getPlainText() const;
    int getType() const;
    // The box's icon for the type.
    QMessageBox::Icon getMessageBoxIcon() const;
    // A modal box with parent, the title, the rich text and the icon, not yet shown; the caller
    // owns it.
    QMessageBox *createMessageBox(QWidget *parent) const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

private:
    QString mTitle;
    QString mText;
    QString mPlainText;
    int mType = 0;
};
