#pragma once
// A host list (subfile) served to a GUI session block by block, beside a SessionHost. The login is
// answered with the list display and its first block; every "IncrementalRequest" control telegram
// with the next block as an incremental display ("incData"), until every announced row went out;
// return data ("ROOT" documents) with the list display again, as the host shows a list after
// Enter. The exit request gets its "Exit" telegram.
//
// The list: an option column (field "OPT", one character, editable, the table's selection
// column) and a read-only text column (field "TXT") whose cell in row r reads "Row r"; with an
// input row, that row's filter field "FLT" comes first and takes one announced position. Option
// buttons "2" and "4" stand in the button area "OPTAREA" that the table names.
//
// The responder runs in the host's thread; the counters and documents may be read from any
// thread.

#include "sessionhost.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace ZavHostSim {

struct ListScreen
{
    int announced = 1000; // rows the Table element announces (the input row included)
    int block = 100;      // rows per block
    int firstBlock = -1;  // rows of the first block; -1: a whole block
    bool inputRow = false;
    QString tableAttributes; // further attributes of the Table element
    // Written in front of the objects of the display and of every block (behind the sub-display's
    // start tag), among them (in the middle of the rows) and behind them (before the sub-display's
    // end tag): runtime information, as hosts place it.
    QString beforeObjects;
    QString amongObjects;
    QString behindObjects;
};

class ListHost
{
public:
    explicit ListHost(const ListScreen &screen);
    ~ListHost();

    // The list display with its first block, and the incremental answer of count rows from the
    // 1-based data row first (an empty block for count 0).
    QByteArray display() const;
    QByteArray block(int first, int count) const;
    // Data rows of the list (the announced rows without the input row).
    int dataRows() const;

    // Answers the host's logins and session telegrams from now on.
    void serve(SessionHost &host);
    // Runs in the host's thread when return data came, before it is answered: a test holds the
    // answer back while it looks at what the session does meanwhile.
    void setReturnDataGate(std::function<void()> gate);

    int incrementalRequests() const;
    QList<QByteArray> returnData() const;
    int displaysSent() const;

private:
    struct Shared;
    std::shared_ptr<Shared> mShared;
};

} // namespace ZavHostSim
