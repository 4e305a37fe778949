#pragma once
// Everything the demonstration installation's programs need from a host, behind one loopback
// port (DemoFront): the GUI session's screens and phrases (DemoHost on a SessionHost), the print
// manager's output queue with the jobs of "print/" (OutqHost), the transport tables of
// "transport/network.xml" with their logon (TransportHost), a rotary table on a port of its own
// (DemoRotaryTable), and over HTTP the system monitor's
// navigation and pages ("monitor/"), map tiles it draws itself ("/tiles/z/x/y.png") and the files
// of a folder (function icons, keyboard layouts, pictures). All data are files of the demo folder
// that a reader can open and change; screens, pages and jobs are read when they are asked for.
// In screens, pages and the navigation, "@DEMO_HTTP@" stands for the host's HTTP address.

#include "demofront.h"
#include "demohost.h"
#include "demorotary.h"
#include "hostsimulator.h"
#include "outqhost.h"
#include "sessionhost.h"
#include "transporthost.h"

#include <QByteArray>
#include <QList>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace ZavHostSim {

class DemoServices : public QObject
{
    Q_OBJECT

public:
    explicit DemoServices(const QString &folder, QObject *parent = nullptr);
    ~DemoServices() override;

    // Reads the screens, phrases and tables; false with a message.
    bool load(QString *error);
    // The files the host's file server hands out below "/" (function icons, keyboards, pictures).
    void setFileFolder(const QString &folder);
    // The user and password the transport logon accepts (default demo/demo, any case of the user).
    void setTransportLogon(const QString &user, const QString &password);
    // Starts the hosts on free ports and the front on port (0: any free one); every part runs in
    // a thread of its own, so a caller that blocks on a host answer does not block the host.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;

    DemoHost *demoHost();
    // The rotary table of the device screen (its port is the screens' "@DEMO_ROTARY_PORT@").
    DemoRotaryTable *rotaryTable();
    SessionHost *sessionHost();
    OutqHost *outqHost();
    TransportHost *transportHost();
    HostSimulator *tableHost();

    // The rows of "transport/network.xml": <Tables><Table name="PFISTAM"><Row FSKONZ="1" …/>…
    static bool readTables(const QString &path, TransportHost *host, QString *error);
    // The job documents of the folder's "print/*.xml", in name order.
    QList<QByteArray> printJobs() const;
    // A map tile (PNG) of the demo's own drawing; empty for a tile outside the zoom range.
    static QByteArray tile(int z, int x, int y);
    // The answer to an HTTP path (with its query) of the demo, false for one it does not serve
    // itself.
    bool httpAnswer(const QString &path, const QString &query, QByteArray *body, QByteArray *contentType) const;
    // The rows of the telegram trace ("monitor/trace.txt") that a trace request's query asks for,
    // stamped from the host's start, as the table rows of the trace page.
    QByteArray traceRows(const QString &query) const;

signals:
    void logon(const QString &user, const QString &session);

private:
    QString mFolder;
    QString mFileFolder;
    QString mTransportUser = QStringLiteral("DEMO");
    QString mTransportPassword = QStringLiteral("demo");
    DemoHost mDemo;
    SessionHost mSession;
    OutqHost mOutq;
    TransportHost mTables;
    HostSimulator mTableHost;
    DemoRotaryTable *mRotary = nullptr;
    DemoFront *mFront = nullptr;
    quint16 mPort = 0;
    QDateTime mStarted = QDateTime::currentDateTime();
    class QThread *mFrontThread = nullptr;
};

} // namespace ZavHostSim
