/*
 * Plays a host list to a session: builds the list display and its row blocks as XML and hooks into
 * a SessionHost so that logins, scroll requests and return data get them. A login or return data
 * sends the whole display and sets the row cursor behind its first block; an incremental request
 * then takes the next block and moves the cursor on. Cursor, counters and received documents sit
 * in one shared state behind a mutex, because the responders run in the host's thread. There is
 * one cursor for the list, not one per connection.
 */
#include "listhost.h"

#include "screenhost.h"

#include <QMutex>
#include <QMutexLocker>

namespace ZavHostSim {

struct ListHost::Shared
{
    // Written by the constructor alone, before serve() can install a responder, so dataRows(),
    // display() and block() read it without the mutex.
    ListScreen screen;
    mutable QMutex mutex;
    int nextRow = 0; // 1-based data row of the next block
    int requests = 0;
    int displays = 0;
    QList<QByteArray> returnData;
    std::function<void()> returnDataGate;
};

namespace {

QString listCells(int first, int count, const QString &among = QString())
{
    QString xml;
    xml.reserve(count * 150);
    for (int r = first; r < first + count; ++r) {
        // The extra objects go in front of the middle row: for rows 101 to 200 that is row 151. An
        // empty block has no rows and so leaves them out.
        if (r == first + count / 2)
            xml += among;
        xml += QStringLiteral(R"(<I R="%1" C="1" fmt="SFL01" fld="OPT" type="10" sz="1" T=""/>)"
                              R"(<I R="%1" C="2" fmt="SFL01" fld="TXT" type="10" sz="10" ro="1" T="Row %1"/>)")
                   .arg(r);
    }
    return xml;
}

int listDataRows(const ListScreen &s)
{
    return qMax(0, s.announced - (s.inputRow ? 1 : 0));
}

// Keeps the first block within the list: with 30 data rows and a block of 100 it is 30. A
// firstBlock of 0 stays 0 and gives a display without rows.
int listFirstBlock(const ListScreen &s)
{
    return qMin(listDataRows(s), s.firstBlock >= 0 ? s.firstBlock : s.block);
}

QByteArray listDisplay(const ListScreen &s)
{
    const int first = listFirstBlock(s);
    QString xml = QStringLiteral(R"(<SubDisplay Name="LIST" dds="LGDSP500" fmt="CTL01" user="USER">)") + s.beforeObjects
                  + QStringLiteral(R"(<ButtonArea Name="OPTAREA">)"
                                 R"(<Button Name="OB2" type="OB" aval="2" T="Change"/>)"
                                 R"(<Button Name="OB4" type="OB" aval="4" T="Delete"/>)"
                                 R"(</ButtonArea>)");
    xml += QStringLiteral(R"(<Table Name="T" rows="%1" incRows="%2" cols="2" header="1" btnArea="OPTAREA"%3 %4>)")
               .arg(listDataRows(s))
               .arg(first)
               .arg(s.inputRow ? QStringLiteral(R"( input="1")") : QString(), s.tableAttributes);
    xml += QStringLiteral(R"(<H C="1" selCol="1" T="Opt"/><H C="2" T="Text"/>)");
    if (s.inputRow)
        xml += QStringLiteral(R"(<IR C="2" fmt="CTL01" fld="FLT" type="10" sz="10" T=""/>)");
    xml += listCells(1, first, s.amongObjects);
    xml += QStringLiteral("</Table>") + s.behindObjects + QStringLiteral("</SubDisplay>");
    return ScreenHost::document(xml.toUtf8());
}

QByteArray listBlock(const ListScreen &s, int first, int count)
{
    const QString xml =
        QStringLiteral(R"(<SubDisplay Name="LIST" incData="1">%1<Table Name="T" incRows="%2">%3</Table>%4</SubDisplay>)")
            .arg(s.beforeObjects)
            .arg(count)
            .arg(listCells(first, count, s.amongObjects), s.behindObjects);
    return ScreenHost::document(xml.toUtf8());
}

} // namespace

ListHost::ListHost(const ListScreen &screen)
    : mShared(std::make_shared<Shared>())
{
    mShared->screen = screen;
}

ListHost::~ListHost() = default;

int ListHost::dataRows() const
{
    return listDataRows(mShared->screen);
}

QByteArray ListHost::display() const
{
    return listDisplay(mShared->screen);
}

QByteArray ListHost::block(int first, int count) const
{
    return listBlock(mShared->screen, first, count);
}

void ListHost::serve(SessionHost &host)
{
    std::weak_ptr<Shared> weak = mShared;
    // The host keeps its responders beyond this object: they hold the list weakly.
    auto answerDisplay = [weak]() -> SessionReply {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return SessionReply::drop();
        QMutexLocker locker(&shared->mutex);
        // A full display starts the list over: with a first block of 100 rows the next request
        // begins at row 101.
        shared->nextRow = listFirstBlock(shared->screen) + 1;
        ++shared->displays;
        return SessionReply::display(listDisplay(shared->screen));
    };
    host.setLoginResponder([answerDisplay](const LoginRecord &) { return answerDisplay(); });
    host.setTelegramResponder([weak, answerDisplay](const SessionTelegram &telegram) -> SessionReply {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return SessionReply::silent();
        if (telegram.controlType == QLatin1String("IncrementalRequest")) {
            QMutexLocker locker(&shared->mutex);
            ++shared->requests;
            const int first = shared->nextRow;
            // The rows left bound the block: of 250 rows in blocks of 100, the request at row 201
            // gets min(100, 250 - 201 + 1) = 50. The next one, at row 251, gets 0 and an empty
            // block, and the cursor stays.
            const int count = qMax(0, qMin(shared->screen.block, listDataRows(shared->screen) - first + 1));
            shared->nextRow += count;
            return SessionReply::display(listBlock(shared->screen, first, count));
        }
        if (telegram.controlType == QLatin1String("MenuRequest")
            && telegram.attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
            return SessionReply::control(QStringLiteral("Exit"));
        if (telegram.controlType.isEmpty() && telegram.payload.contains("<ROOT")) {
            std::function<void()> gate;
            {
                QMutexLocker locker(&shared->mutex);
                shared->returnData.append(telegram.payload);
                // The gate is copied so that it can run without the mutex. It may block, and
                // meanwhile returnData() and the counters must stay readable from other threads;
                // answerDisplay() also locks this mutex, which is not recursive.
                gate = shared->returnDataGate;
            }
            if (gate)
                gate();
            return answerDisplay();
        }
        return SessionReply::silent();
    });
}

void ListHost::setReturnDataGate(std::function<void()> gate)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->returnDataGate = std::move(gate);
}

int ListHost::incrementalRequests() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->requests;
}

QList<QByteArray> ListHost::returnData() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->returnData;
}

int ListHost::displaysSent() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->displays;
}

} // namespace ZavHostSim
