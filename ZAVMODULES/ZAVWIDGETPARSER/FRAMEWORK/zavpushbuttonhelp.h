#pragma once
// What makes a widget a host button, shared by push buttons, the actions and client actions of
// button areas and tiles: its value ("aval"/"buttonValue"), its type ("type": CA, CF, OB/BA, AB,
// LN), the value an unclicked AB button returns ("pval"/"defaultValue"), its shortcut, link and
// menu number, whether it was clicked and what it writes into the display's return data.
//
// The mix-in is no QObject; its helper object receives the widget's click signal for it. A click
// reaches the host in two steps: the button marks itself clicked and asks for a display; the
// return-data assembly then lets the clicked button write its value under its field name.

#include "zavwidgetparser_export.h"

#include <QDomNode>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class ObjectSettings;
class QXmlAttributes;
class ZAVPushButtonHelp;
class ZAVPushButtonHelpPrivate;

// Receives the widget's click for its mix-in.
class ZAVWIDGETPARSER_EXPORT ZAVPushButtonHelp_Helper : public QObject
{
    Q_OBJECT

public:
    explicit ZAVPushButtonHelp_Helper(ZAVPushButtonHelp *help);
    ~ZAVPushButtonHelp_Helper() override;

public slots:
    void slotClientClick();

private:
    friend class ZAVPushButtonHelp;
    ZAVPushButtonHelp *mHelp;
};

class ZAVWIDGETPARSER_EXPORT ZAVPushButtonHelp
{
public:
    // Type codes of the "type" attribute.
    enum ButtonType { CA = 0, CF = 1, OB = 2, AB = 4, LN = 8 };

    ZAVPushButtonHelp();
    virtual ~ZAVPushButtonHelp();
    ZAVPushButtonHelp(const ZAVPushButtonHelp &) = delete;
    ZAVPushButtonHelp &operator=(const ZAVPushButtonHelp &) = delete;

    QString getButtonValue() const;
    QString getDefaultValue() const;
    QString getButtonName() const;
    void setButtonName(const QString &name);
    QString getMenuNumber() const;
    void setMenuNumber(const QString &number);
    bool hasMenuNumber() const;
    int getButtonType() const;
    void setButtonType(int type);
    // CF, OB/BA and AB send the display when clicked.
    bool isTransmittingType() const;
    bool getDoNotSendReturnData() const;
    void setDoNotSendReturnData(bool doNotSend);
    // The inverse of "fix".
    int getNoFixedBtn() const;
    void setNoFixedBtn(int noFixed);
    QString getShortcut() const;
    bool getShowShortcut() const;
    void setShowShortcut(bool show);
    int getErrorState() const;
    void setErrorState(int state);
    QString getLink() const;
    bool getSendDefaultValue() const;
    bool isClicked() const;

    // Marks the button clicked; an LN button opens its link.
    void click();
    // The QObject whose slotClientClick() the widget connects to its click signal.
    QObject *getHelper() const;

    // Writes the value of a clicked button (or the default value of an unclicked AB button
    // asked with flag) under field below the element format of node ("Record" R=record when
    // record > -1). OB/BA buttons write nothing. Always true.
    bool appendButtonData(QDomNode node, bool flag, int record, const QString &format, const QString &field);
    // The mix-in's attributes; the screen's settings decide whether the shortcut is shown.
    void applyButtonAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                               const QString &logId);

    // Key sequences for a shortcut text: "F1".."F12", "F13".."F24" (Shift+F1.. first), "ENTER"
    // (Return, then the keypad's Enter), else the text in portable form.
    static QList<QKeySequence> getShortcutList(const QString &shortcut);

protected:
    // Asked before a clicked LN button opens its link; a button class that opens fewer kinds of
    // address than the desktop service answers false (and logs why).
    virtual bool mayOpenLink(const QString &link) const;

private:
    const std::unique_ptr<ZAVPushButtonHelpPrivate> d;
};
