#pragma once
// Fixtures of the screen request tests: a listener that records every answer of a conversation
// or a queue (and takes the answer objects, so that they can be inspected afterwards), and small
// builders of request objects.

#include "comuixml.h"
#include "comuixmldata.h"
#include "multicomuixml.h"
#include "screenhost.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVector>

#include <memory>

namespace ScreenRequestTest {

struct Answer
{
    QUuid uuid;
    QString program;
    QString session;
    QString rawTelegram;
    std::shared_ptr<QObject> object; // taken from the record
    int controlType = -1;             // -1: no control object
    QString message;
    QString objectName;
};

class AnswerLog : public QObject
{
public:
    template<typename Sender>
    explicit AnswerLog(Sender *sender)
    {
        connect(sender, &Sender::responseCOMUIXML, this, [this](COMUIXMLData response) { record(response); });
    }

    QVector<Answer> answers;

    int count() const { return answers.size(); }
    QVector<Answer> of(const QUuid &uuid) const
    {
        QVector<Answer> out;
        for (const Answer &a : answers) {
            if (a.uuid == uuid)
                out << a;
        }
        return out;
    }
    QVector<int> typesOf(const QUuid &uuid) const
    {
        QVector<int> out;
        for (const Answer &a : of(uuid))
            out << a.controlType;
        return out;
    }

private:
    void record(COMUIXMLData response)
    {
        Answer a;
        a.uuid = response.getUuid();
        a.program = response.getProgramName();
        a.session = response.getSessionID();
        a.rawTelegram = response.getRawTelegram();
        QObject *object = response.takeObject();
        a.object.reset(object);
        if (auto *control = qobject_cast<ZAVCOMControl *>(object)) {
            a.controlType = control->getType();
            a.message = control->getMessage();
        }
        if (object)
            a.objectName = object->objectName();
        answers << a;
    }
};

// A one-row container with modified cells, as programs build request data in code.
inline ZAVDataContainer *requestContainer(const QString &format, const QList<QPair<QString, QString>> &fields)
{
    auto *container = new ZAVDataContainer(1, fields.size(), nullptr);
    container->setFormat(format);
    container->setObjectName(format);
    for (int i = 0; i < fields.size(); ++i)
        container->setColumnData(0, i, fields.at(i).first, fields.at(i).second, 10, true,
                                 QFlags<ZAVDataFormater::FieldType>(10));
    return container;
}

inline QUrl hostUrl(quint16 port)
{
    QUrl url;
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    return url;
}

// A port on loopback that nobody listens on.
inline quint16 closedPort()
{
    ZavHostSim::ScreenHost probe;
    probe.start();
    const quint16 port = probe.port();
    probe.stop();
    return port;
}

} // namespace ScreenRequestTest
