#pragma once
// A function button of a button area whose function runs on the client ("ClientAction" inside a
// "ButtonArea"). It is a full ZAVAction; its "type" adds one of two functions:
//  - "AutoRefresh": a one-shot timer triggers the action after "Timeout" seconds (5 by default),
//    so that the display refreshes itself when the user does nothing. The session stops the
//    timers of a display before it sends a function call; collecting the return data stops the
//    action's own timer too.
//  - "IPTrigger": triggering sends "SendString" as Latin-1 bytes to "Host":"Port" over TCP and
//    asks for no display. The exchange is one-way and blocks the GUI thread for at most 5 s
//    (connect), 3 s (write) and 3 s (disconnect); failures show a message box (through
//    WidgetParserInternal::runBox). A port outside 1..65535 is refused at once.

#include "zavwidgetparser_export.h"

#include "zavaction.h"

class QTimer;
class ZAVClientActionPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVClientAction : public ZAVAction
{
    Q_OBJECT

public:
    enum Kind { NoKind = 0, AutoRefreshKind = 1, IPTriggerKind = 2 };

    explicit ZAVClientAction(QObject *parent = nullptr);
    ~ZAVClientAction() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // Stops the refresh timer; an auto refresh then writes as an action, the others nothing.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    int getKind() const;
    // Null until an auto refresh with a positive "Timeout" made it.
    QTimer *getRefreshTimer() const;
    QString getHost() const;
    int getPort() const;
    QString getSendString() const;

    // Milliseconds in one second of "Timeout" (1000); tests shorten it.
    static void setSecondLength(int ms);
    static int getSecondLength();

public slots:
    // The IP trigger; nothing for the other kinds.
    void slotTriggerInternalFunction();
    void slotStopTimer();

private:
    void showError(const QString &textId);

    const std::unique_ptr<ZAVClientActionPrivate> d;
};
