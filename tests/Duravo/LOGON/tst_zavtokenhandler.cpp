// The login-token handler against a fake screen-request queue: the requests it builds, the
// answers it takes (create, renew, delete, host errors, control answers), the keep-alive and
// the Kerberos path through a fake ticket provider.

#include "kerberosticketprovider.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"
#include "zavdataformater.h"
#include "zavgenerictableitem.h"
#include "zavscreenrequestsink.h"
#include "zavtokenhandler.h"

#include <QTimer>
#include <QtTest>

#include <memory>
#include "testsupport.h"

namespace {

// A plain copy of one request. It is needed because the request object itself is gone by the time
// a test looks at it.
struct SentRequest
{
    QString program;
    QString format;
    QString objectName;
    QString sessionId;
    QString user;
    // A cell that was not marked as modified input text gets a "!" after its size, for example
    // "TOKEN=/32!", so that comparisons of the size or of the whole entry fail.
    QStringList fields; // "NAME=value/size"
    QString value(const QString &name) const
    {
        for (const QString &f : fields) {
            // The "=" is part of the match, so asking for TOKEN does not find TOKENTYPE.
            if (f.startsWith(name + QLatin1Char('=')))
                return f.mid(name.size() + 1).section(QLatin1Char('/'), 0, -2);
        }
        // Tells an absent cell from an empty one: the first token request does carry TOKEN, with
        // an empty value.
        return QStringLiteral("<none>");
    }
    QStringList names() const
    {
        QStringList n;
        // Cuts at the first "=", so the padding at the end of a base64 value does no harm.
        for (const QString &f : fields)
            n << f.section(QLatin1Char('='), 0, 0);
        return n;
    }
};

// Stands in for the real queue in both directions. Requests are recorded in sent and answers are
// emitted on demand, so a test can deliver an answer that no request asked for.
class FakeQueue : public ZAVScreenRequestSink
{
public:
    QList<SentRequest> sent;
    QStringList communicationTokens;

    QUuid requestScreen(const QString &program, const QString &format, QObject *request, const QString &sessionId,
                        const QString &userName) override
    {
        // The queue takes over the request and deletes it on return. Whatever a test wants to see
        // has to be copied before that.
        std::unique_ptr<QObject> owned(request);
        // The cast gives null for a request that is not a container, and describe() turns that
        // into an empty list.
        sent.append({program, format, request->objectName(), sessionId, userName,
                     describe(qobject_cast<ZAVDataContainer *>(request))});
        // The id is not kept, and answer() emits a different one. A handler that matched answers
        // by id would ignore them all here.
        return QUuid::createUuid();
    }
    void setCommunicationToken(const QString &token) override { communicationTokens << token; }

    // Answers as the queue delivers them.
    void answer(QObject *object, const QString &program = QStringLiteral("LGPGM2745"))
    {
        // The emitting side keeps the object. The tests hold it in a unique_ptr or on the stack,
        // so a receiver must copy what it needs and must not delete it.
        emit signalScreenAnswer(QUuid::createUuid(), program, object);
    }

    static QStringList describe(ZAVDataContainer *container);
};

QStringList FakeQueue::describe(ZAVDataContainer *container)
{
    // The cells in column order: name, value and size; every cell marked modified, as input text.
    QStringList out;
    if (!container)
        return out;
    // Reads row 0 alone, as a request has one row with a column per field.
    for (int column = 0; column < container->getColumns(); ++column) {
        const QModelIndex cell = container->index(0, column);
        const auto format = cell.data(ZAVGenericTableItem::FormatRole).value<ZAVDataFormater>();
        // The type must be exactly input plus text; a further flag counts as unmarked just like a
        // missing one.
        const bool marked = cell.data(ZAVGenericTableItem::ModifiedRole).toBool()
                            && format.getFieldTypes() == (ZAVDataFormater::InputField | ZAVDataFormater::TextField);
        // With size 32 and value T1 this gives "TOKEN=T1/32" for a marked cell.
        out << QStringLiteral("%1=%2/%3%4")
                   .arg(cell.data(ZAVGenericTableItem::FieldNameRole).toString(),
                        cell.data(ZAVGenericTableItem::EditTextRole).toString())
                   .arg(format.getOriginalSize())
                   .arg(marked ? QString() : QStringLiteral("!"));
    }
    return out;
}

// An answer of the token program: one container with the fields given.
std::unique_ptr<ZAVDataContainer> answerOf(const QString &name, const QList<QPair<QString, QString>> &fields)
{
    // One row, with as many columns as there are fields, in the order given.
    auto container = std::make_unique<ZAVDataContainer>(1, fields.size());
    for (int column = 0; column < fields.size(); ++column)
        container->setColumnData(0, column, fields[column].first, fields[column].second, 32, false,
                                 QFlags<ZAVDataFormater::FieldType>());
    // The handler tells create, renew and delete answers apart by this name, such as CRTTKN_CTL.
    container->setObjectName(name);
    return container;
}

// The answer tree as the parser gives it: a root with the container below.
std::unique_ptr<QObject> treeWith(std::unique_ptr<ZAVDataContainer> container)
{
    auto root = std::make_unique<QObject>();
    // Ownership moves from the smart pointer to the root, which deletes the container with itself.
    // Keeping both owners would free it twice.
    container.release()->setParent(root.get());
    return root;
}

// Lets a test decide whether a ticket is available, without a Kerberos installation.
class FakeTicket : public KerberosTicketProvider
{
public:
    // Clear this before the handler is constructed, since the constructor already asks for a
    // ticket.
    bool ok = true;
    Result requestTicket(const QString &) override
    {
        Result r;
        r.ok = ok;
        // Step and text are filled in on success too; ok alone decides whether they count.
        r.failedStep = AcquireCredentials;
        r.statusText = QStringLiteral("No credentials cache found");
        // The bytes are not plain text, so the test can see that they reach the request
        // base64-encoded.
        if (ok)
            r.ticket = QByteArray("\x60\x82ticket");
        return r;
    }
};

} // namespace

class tst_ZAVTokenHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordCreateRequest();
    void missingArgumentsSendNothing_data();
    void missingArgumentsSendNothing();
    void kerberosCreateRequest();
    void kerberosFailureAtConstruction();
    void firstCreateAnswer();
    void keepAliveSpan_data();
    void keepAliveSpan();
    void secondCreateAnswerOnlyAppends();
    void renewAndKeepAlive();
    void hostErrors_data();
    void hostErrors();
    void deleteAndLogout();
    void controlAndForeignAnswers();
    void defaultQueue();

private:
    // Feeds the handler a complete create answer. The default span of 20 minutes keeps the timer
    // from firing while a test runs.
    void grant(const QString &token, const QString &span = QStringLiteral("20"));
    // Finds the timer by its object name, so that name is something the tests rely on.
    QTimer *keepAlive() const { return handler->findChild<QTimer *>(QStringLiteral("tokenKeepAlive")); }

    // Members are destroyed in reverse order, so the handler goes before the queue it points to,
    // just as in cleanup().
    std::unique_ptr<FakeQueue> queue;
    std::unique_ptr<ZAVTokenHandler> handler;
};

void tst_ZAVTokenHandler::init()
{
    // The handler receives a bare pointer, so the queue has to exist first. Both are new for each
    // test and each data row, which lets the counts start from zero.
    queue = std::make_unique<FakeQueue>();
    // The flag false means login with user and password; the Kerberos tests build handlers of
    // their own with true.
    ZAVTokenHandlerParam param(QStringLiteral("S42"), false, QStringLiteral("HTTP/host.example.com"));
    handler = std::make_unique<ZAVTokenHandler>(param, queue.get());
}

void tst_ZAVTokenHandler::cleanup()
{
    // The handler must be gone before its queue.
    handler.reset();
    queue.reset();
    // The provider is global to the process. Left in place, a fake ticket would reach the tests
    // that follow.
    KerberosTicketProvider::setDefaultProvider(nullptr);
}

void tst_ZAVTokenHandler::grant(const QString &token, const QString &span)
{
    // The tree dies at the end of this method, so tokens and spans read later prove that the
    // handler copied them.
    auto tree = treeWith(answerOf(QStringLiteral("CRTTKN_CTL"), {{"TOKEN", token},
                                                                  {"DEVICETYPE", "VK"},
                                                                  {"USERNAME", "HOSTUSER"},
                                                                  {"MAXSPAN", "480"},
                                                                  {"ALIVESPAN", span}}));
    queue->answer(tree.get());
}

void tst_ZAVTokenHandler::passwordCreateRequest()
{
    QVERIFY(handler->getMainTokenString().isNull());
    // The user name is trimmed, inner runs of blanks shrink to one and the letters become
    // capitals: " anna  maria " is sent as "ANNA MARIA".
    handler->generateNewToken(QStringLiteral(" anna  maria "), QStringLiteral("Päss"), QStringLiteral("{uuid}"),
                              QStringLiteral("VK"));
    QCOMPARE(queue->sent.size(), 1);
    // Refers into the list of requests. The next request may move the elements, so r must not be
    // read after the second generateNewToken.
    const SentRequest &r = queue->sent.first();
    QCOMPARE(r.program, QStringLiteral("LGPGM2745"));
    QCOMPARE(r.format, QStringLiteral("CRTTKN_CTL"));
    QCOMPARE(r.objectName, QStringLiteral("CRTTKN"));
    QCOMPARE(r.sessionId, QStringLiteral("S42"));
    QCOMPARE(r.user, QStringLiteral("ANNA MARIA"));
    QCOMPARE(r.names(), (QStringList{"LANGUAGE", "DEVICETYPE", "DEVICEUUID", "TOKEN", "AUTHMODE", "USERNAME", "PASSWORD"}));
    QCOMPARE(r.value("LANGUAGE"), QStringLiteral("ENU"));
    QCOMPARE(r.value("DEVICEUUID"), QStringLiteral("{uuid}"));
    QCOMPARE(r.value("TOKEN"), QString());
    QCOMPARE(r.value("AUTHMODE"), QStringLiteral("LOGIN"));
    QCOMPARE(r.value("USERNAME"), QStringLiteral("ANNA MARIA"));
    // The password is taken as Latin-1 before base64, so the umlaut is the single byte e4. Its
    // case is kept, unlike that of the user name.
    QCOMPARE(r.value("PASSWORD"), QString::fromLatin1(QByteArray("P\xe4ss").toBase64()));
    QCOMPARE(handler->getUserName(), QStringLiteral("ANNA MARIA"));
    QStringList sizes;
    for (const QString &f : r.fields)
        sizes << f.section(QLatin1Char('/'), -1);
    // Sizes in column order, from 3 for LANGUAGE to 40 for PASSWORD. An unmarked cell would show
    // up here too, as "32!" instead of "32".
    QCOMPARE(sizes, (QStringList{"3", "4", "36", "32", "8", "10", "40"}));

    // A further token on the strength of one held: two cells, the user name unchanged.
    handler->generateNewToken(QStringLiteral("T1"), QStringLiteral("SC"));
    QCOMPARE(queue->sent.size(), 2);
    QCOMPARE(queue->sent.last().names(), (QStringList{"DEVICETYPE", "TOKEN"}));
    QCOMPARE(queue->sent.last().value("TOKEN"), QStringLiteral("T1"));
    QCOMPARE(queue->sent.last().user, QStringLiteral("ANNA MARIA"));
}

void tst_ZAVTokenHandler::missingArgumentsSendNothing_data()
{
    // Four entries select the call with user and password, two the call with a held token; one
    // entry per row is empty.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no device id") << QStringList{"bob", "pw", "", "VK"};
    QTest::newRow("no user name") << QStringList{"", "pw", "id", "VK"};
    QTest::newRow("no password") << QStringList{"bob", "", "id", "VK"};
    QTest::newRow("no token for a further token") << QStringList{"", "VK"};
    QTest::newRow("no device type for a further token") << QStringList{"T1", ""};
}

void tst_ZAVTokenHandler::missingArgumentsSendNothing()
{
    QFETCH(QStringList, arguments);
    QSignalSpy errors(handler.get(), &ZAVTokenHandler::signalSendTokenError);
    if (arguments.size() == 4)
        handler->generateNewToken(arguments[0], arguments[1], arguments[2], arguments[3]);
    else
        handler->generateNewToken(arguments[0], arguments[1]);
    QVERIFY(queue->sent.isEmpty());
    // Nothing is sent and no token error is signalled either, so a caller has to check its
    // arguments itself.
    QCOMPARE(errors.count(), 0);
}

void tst_ZAVTokenHandler::kerberosCreateRequest()
{
    auto ticket = std::make_shared<FakeTicket>();
    // Must come before the handler is built, because the ticket is requested in its constructor.
    KerberosTicketProvider::setDefaultProvider(ticket);
    ZAVTokenHandlerParam param(QStringLiteral("S1"), true, QStringLiteral("HTTP/host.example.com"));
    // The handler from init() listens to the same queue and sees the answers below as well. The
    // checks therefore look at this one alone.
    ZAVTokenHandler kerberos(param, queue.get());
    QVERIFY(kerberos.isUsingKerberos());
    // User and password may stay empty, as the ticket takes their place; the device id and type
    // are still given.
    kerberos.generateNewToken(QString(), QString(), QStringLiteral("{id}"), QStringLiteral("VK"));
    QCOMPARE(queue->sent.size(), 1);
    const SentRequest &r = queue->sent.first();
    // The first five cells are those of the password request; the three Kerberos cells replace
    // USERNAME and PASSWORD.
    QCOMPARE(r.names(), (QStringList{"LANGUAGE", "DEVICETYPE", "DEVICEUUID", "TOKEN", "AUTHMODE", "KRBTOKEN",
                                     "TOKENTYPE", "KRBSRVNAME"}));
    QCOMPARE(r.value("AUTHMODE"), QStringLiteral("KERBEROS"));
    QCOMPARE(r.value("KRBTOKEN"), QString::fromLatin1(QByteArray("\x60\x82ticket").toBase64()));
    QCOMPARE(r.value("TOKENTYPE"), QStringLiteral("INITIALIZE"));
    QCOMPARE(r.value("KRBSRVNAME"), QStringLiteral("HTTP/host.example.com"));
    // Comparing whole entries covers name, value and size, and also that the cell is marked as
    // input.
    QVERIFY(r.fields.contains(QStringLiteral("KRBTOKEN=%1/4000").arg(r.value("KRBTOKEN"))));
    QVERIFY(r.fields.contains(QStringLiteral("TOKENTYPE=INITIALIZE/18")));
    QVERIFY(r.fields.contains(QStringLiteral("KRBSRVNAME=HTTP/host.example.com/50")));

    // The host names the user.
    auto tree = treeWith(answerOf(QStringLiteral("CRTTKN_CTL"), {{"TOKEN", "K1"}, {"USERNAME", "ALICE"}}));
    queue->answer(tree.get());
    QCOMPARE(kerberos.getUserName(), QStringLiteral("ALICE"));
    QCOMPARE(kerberos.getMainTokenString(), QStringLiteral("K1"));

    // The host's Kerberos error switches Kerberos off for good.
    QSignalSpy errors(&kerberos, &ZAVTokenHandler::signalSendTokenError);
    // The blanks around the message and behind the group are there to be trimmed: " no ticket "
    // becomes "Kerberos error: no ticket".
    auto refused = treeWith(answerOf(QStringLiteral("CRTTKN_CTL"), {{"KRTMSG", " no ticket "}, {"ERRGRP", "KRBERR "}}));
    queue->answer(refused.get());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(kerberos.getLastErrorMsg(), QStringLiteral("Kerberos error: no ticket"));
    QVERIFY(!kerberos.isUsingKerberos());
}

void tst_ZAVTokenHandler::kerberosFailureAtConstruction()
{
    auto ticket = std::make_shared<FakeTicket>();
    // Set before the handler exists, so that its first ticket request fails.
    ticket->ok = false;
    KerberosTicketProvider::setDefaultProvider(ticket);
    ZAVTokenHandlerParam param(QStringLiteral("S1"), true, QStringLiteral("HTTP/host"));
    ZAVTokenHandler kerberos(param, queue.get());
    // A failed ticket does not make the handler useless. It falls back to password login and keeps
    // the reason as its last error.
    QVERIFY(!kerberos.isUsingKerberos());
    // The text is made of the failed step, written as AcquireCredentialsHandle, and the status
    // text of the provider.
    QCOMPARE(kerberos.getLastErrorMsg(), QStringLiteral("Error AcquireCredentialsHandle: No credentials cache found"));
    // Without Kerberos a request needs user and password again.
    kerberos.generateNewToken(QString(), QString(), QStringLiteral("{id}"), QStringLiteral("VK"));
    QVERIFY(queue->sent.isEmpty());
}

void tst_ZAVTokenHandler::firstCreateAnswer()
{
    // The spies have to be in place before the answer, which is handled while grant() runs.
    QSignalSpy tokens(handler.get(), &ZAVTokenHandler::signalSendToken);
    QSignalSpy states(handler.get(), &ZAVTokenHandler::signalLoginStates);
    grant(QStringLiteral("MAIN"));
    QCOMPARE(tokens.count(), 1);
    QCOMPARE(tokens.first().first().toString(), QStringLiteral("MAIN"));
    // The first token also becomes the one the queue uses for its communication.
    QCOMPARE(queue->communicationTokens, QStringList{QStringLiteral("MAIN")});
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().first().value<ZAVTokenHandler::LoginStates>(), ZAVTokenHandler::LoginStates(ZAVTokenHandler::LoggedIn));
    QCOMPARE(handler->getMainTokenString(), QStringLiteral("MAIN"));
    // The name from the host is taken over although no request was made before.
    QCOMPARE(handler->getUserName(), QStringLiteral("HOSTUSER"));
    QCOMPARE(handler->getCurrentMaxLifeTime(), 480);
    QCOMPARE(handler->getCurrentKeepAlive(), 20);
    QCOMPARE(handler->getTokens().first().deviceType, QStringLiteral("VK"));
}

void tst_ZAVTokenHandler::keepAliveSpan_data()
{
    QTest::addColumn<QString>("span");
    // Expected timer interval in milliseconds; -1 stands for a timer that is not running.
    QTest::addColumn<int>("interval");
    // 20 minutes are 1200000 ms; less 30000 ms that makes 1170000.
    QTest::newRow("20 minutes: half a minute before they run out") << "20" << 1170000;
    // The same rule: 60000 less 30000 leaves 30000.
    QTest::newRow("1 minute: after 30 seconds") << "1" << 30000;
    QTest::newRow("0 arms nothing") << "0" << -1;
    QTest::newRow("a missing span arms nothing") << "" << -1;
    // 99999999 minutes are about 6 * 10^12 ms, far more than an int can hold. The product has to
    // be formed in a wider type and then cut to the largest int, or it would overflow.
    QTest::newRow("a span beyond a timer's range is bounded") << "99999999" << std::numeric_limits<int>::max();
}

void tst_ZAVTokenHandler::keepAliveSpan()
{
    QFETCH(QString, span);
    QFETCH(int, interval);
    grant(QStringLiteral("MAIN"), span);
    // The timer object is there in every row, even if the span arms nothing.
    QVERIFY(keepAlive());
    // The interval is compared for a running timer alone, since it says nothing while the timer is
    // stopped.
    QCOMPARE(keepAlive()->isActive(), interval >= 0);
    if (interval >= 0)
        QCOMPARE(keepAlive()->interval(), interval);
}

void tst_ZAVTokenHandler::secondCreateAnswerOnlyAppends()
{
    grant(QStringLiteral("MAIN"), QStringLiteral("20"));
    QSignalSpy tokens(handler.get(), &ZAVTokenHandler::signalSendToken);
    QSignalSpy states(handler.get(), &ZAVTokenHandler::signalLoginStates);
    // With a span of 1 a re-armed timer would stand at 30000, so the unchanged interval below is
    // meaningful.
    grant(QStringLiteral("SECOND"), QStringLiteral("1"));
    // The token signal belongs to the first token; a further one is announced through the login
    // states alone.
    QCOMPARE(tokens.count(), 0);
    QCOMPARE(states.count(), 1);
    QCOMPARE(queue->communicationTokens, QStringList{QStringLiteral("MAIN")});
    QCOMPARE(keepAlive()->interval(), 1170000); // not re-armed
    QCOMPARE(handler->getTokens().size(), 2);
    QCOMPARE(handler->getMainTokenString(), QStringLiteral("MAIN"));
}

void tst_ZAVTokenHandler::renewAndKeepAlive()
{
    grant(QStringLiteral("A"));
    grant(QStringLiteral("B"));
    // Counting starts here, so the test does not depend on what the grants may have sent.
    queue->sent.clear();
    handler->slotSendTokenKeepAlive();
    // One request per held token, in the order in which they were granted.
    QCOMPARE(queue->sent.size(), 2);
    QCOMPARE(queue->sent[0].format, QStringLiteral("UPDTKN_CTL"));
    QCOMPARE(queue->sent[0].objectName, QStringLiteral("UPDTKN"));
    QCOMPARE(queue->sent[0].value("TOKEN"), QStringLiteral("A"));
    QCOMPARE(queue->sent[1].value("TOKEN"), QStringLiteral("B"));

    // Two renew answers: still one pending shot, armed by the last.
    QSignalSpy states(handler.get(), &ZAVTokenHandler::signalLoginStates);
    // These spans would give 270000 ms and 90000 ms. The second answer has to replace the first
    // interval and not start a timer beside it.
    auto first = treeWith(answerOf(QStringLiteral("UPDTKN_CTL"), {{"MAXSPAN", "60"}, {"ALIVESPAN", "5"}}));
    auto second = treeWith(answerOf(QStringLiteral("UPDTKN_CTL"), {{"MAXSPAN", "60"}, {"ALIVESPAN", "2"}}));
    queue->answer(first.get());
    queue->answer(second.get());
    // Counts all timer children, whatever their name, so a leftover one-shot timer would be
    // noticed.
    QCOMPARE(handler->findChildren<QTimer *>().size(), 1);
    QCOMPARE(keepAlive()->interval(), 90000);
    QVERIFY(keepAlive()->isActive());
    QCOMPARE(handler->getCurrentMaxLifeTime(), 60);
    QCOMPARE(states.count(), 0); // the list did not change

    // The shot renews every held token.
    queue->sent.clear();
    // Shortens the wait of 90 seconds to a millisecond; start() then uses the new interval.
    keepAlive()->setInterval(1);
    keepAlive()->start();
    // The timer needs the event loop to fire, so this waits for the requests instead of comparing
    // at once.
    ZAV_TRY_COMPARE(queue->sent.size(), 2);
}

void tst_ZAVTokenHandler::hostErrors_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("group");
    // The expected message; empty means that the error must not be reported at all.
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("tokensLeft");
    QTest::addColumn<int>("stateSignals");

    QTest::newRow("a general error in a create answer")
        << "CRTTKN_CTL" << "GENERAL" << "General error: broken" << 1 << 0;
    // The answer names MAIN, the one token held, so removing it leaves none and the login state
    // changes once.
    QTest::newRow("an expired main token in a renew answer empties the list")
        << "UPDTKN_CTL" << "EXPIRED" << "Token expired: broken" << 0 << 1;
    QTest::newRow("an expired token in a delete answer") << "DLTTKN_CTL" << "EXPIRED" << "Token expired: broken" << 0 << 1;
    // Unlike in a create answer, a Kerberos error here is neither signalled nor kept as the last
    // error.
    QTest::newRow("a Kerberos error in a renew answer changes nothing") << "UPDTKN_CTL" << "KRBERR" << "" << 1 << 0;
    QTest::newRow("a Kerberos error in a delete answer changes nothing") << "DLTTKN_CTL" << "KRBERR" << "" << 1 << 0;
    QTest::newRow("an unknown group is ignored") << "CRTTKN_CTL" << "OTHER" << "" << 1 << 0;
}

void tst_ZAVTokenHandler::hostErrors()
{
    QFETCH(QString, container);
    QFETCH(QString, group);
    QFETCH(QString, error);
    QFETCH(int, tokensLeft);
    QFETCH(int, stateSignals);
    grant(QStringLiteral("MAIN"));
    QSignalSpy errors(handler.get(), &ZAVTokenHandler::signalSendTokenError);
    QSignalSpy general(handler.get(), &ZAVTokenHandler::signalSendGeneralError);
    QSignalSpy states(handler.get(), &ZAVTokenHandler::signalLoginStates);
    // One shape serves all rows. The message is padded to check trimming, and TOKEN names the
    // token that the expired rows remove.
    auto tree = treeWith(answerOf(container, {{"KRTMSG", " broken "}, {"ERRGRP", group}, {"TOKEN", "MAIN"}}));
    queue->answer(tree.get());
    QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(errors.first().first().toString(), error);
    // The handler is new in each row, so an empty text shows that an ignored error left no trace.
    QCOMPARE(handler->getLastErrorMsg(), error);
    // Errors reported by the host belong to the token error signal; the general one is for control
    // answers.
    QCOMPARE(general.count(), 0);
    QCOMPARE(handler->getTokens().size(), tokensLeft);
    QCOMPARE(states.count(), stateSignals);
    // Zero means that no state flag is set, so the user is no longer logged in.
    if (stateSignals)
        QCOMPARE(int(states.first().first().value<ZAVTokenHandler::LoginStates>()), 0);
}

void tst_ZAVTokenHandler::deleteAndLogout()
{
    grant(QStringLiteral("A"));
    grant(QStringLiteral("B"));
    queue->sent.clear();
    // With an empty token and the flag true, a delete request goes out for every token held.
    handler->deleteToken(QString(), true);
    QCOMPARE(queue->sent.size(), 2);
    QCOMPARE(queue->sent[0].format, QStringLiteral("DLTTKN_CTL"));
    QCOMPARE(queue->sent[0].objectName, QStringLiteral("DLTTKN"));
    QCOMPARE(queue->sent[0].value("TOKEN"), QStringLiteral("A"));
    QCOMPARE(queue->sent[1].value("TOKEN"), QStringLiteral("B"));

    // Logout deletes every held token once, and sends no request with an empty token.
    queue->sent.clear();
    handler->logout();
    // Again two requests: asking for deletion does not remove a token from the list, which changes
    // only once the host has answered.
    QCOMPARE(queue->sent.size(), 2);

    queue->sent.clear();
    // A named token is sent as it is, even though X is not among those held.
    handler->deleteToken(QStringLiteral("X"), false);
    QCOMPARE(queue->sent.size(), 1);

    QSignalSpy deleted(handler.get(), &ZAVTokenHandler::signalTokenDeleted);
    QSignalSpy states(handler.get(), &ZAVTokenHandler::signalLoginStates);
    // The host may pad the token; it has to be trimmed before it is looked up.
    auto answer = treeWith(answerOf(QStringLiteral("DLTTKN_CTL"), {{"TOKEN", " A "}}));
    queue->answer(answer.get());
    QCOMPARE(deleted.count(), 1);
    // With A gone, the next token in the list moves up as the main one.
    QCOMPARE(handler->getMainTokenString(), QStringLiteral("B"));
    QCOMPARE(states.count(), 1);
    auto unknown = treeWith(answerOf(QStringLiteral("DLTTKN_CTL"), {{"TOKEN", "Z"}}));
    queue->answer(unknown.get());
    QCOMPARE(states.count(), 2); // reported as a change even when nothing was removed
    auto last = treeWith(answerOf(QStringLiteral("DLTTKN_CTL"), {{"TOKEN", "B"}}));
    queue->answer(last.get());
    // Removing the last token clears the login state, and the main token is null again as before
    // the first login.
    QCOMPARE(int(states.last().first().value<ZAVTokenHandler::LoginStates>()), 0);
    QVERIFY(handler->getMainTokenString().isNull());
}

void tst_ZAVTokenHandler::controlAndForeignAnswers()
{
    QSignalSpy general(handler.get(), &ZAVTokenHandler::signalSendGeneralError);
    QSignalSpy com(handler.get(), &ZAVTokenHandler::signalComError);
    QSignalSpy states(handler.get(), &ZAVTokenHandler::signalLoginStates);

    // An error control without a message is reported as a timeout. It has no parent and lives on
    // the stack, so the handler must leave it alone.
    ZAVCOMControl timeout(ZAVCOMControl::ErrorSignalisation, nullptr);
    queue->answer(&timeout);
    QCOMPARE(general.count(), 1);
    QCOMPARE(general.first().first().toString(), QStringLiteral("Timeout error occured."));
    QCOMPARE(com.count(), 1);

    ZAVCOMControl failed(ZAVCOMControl::ErrorSignalisation, nullptr);
    // If the control brings a message, that text becomes the last error in place of the timeout
    // text.
    failed.setMessage(QStringLiteral("connection refused"));
    queue->answer(&failed);
    QCOMPARE(handler->getLastErrorMsg(), QStringLiteral("connection refused"));

    ZAVCOMControl exitTelegram(ZAVCOMControl::Exit, nullptr);
    queue->answer(&exitTelegram);
    QCOMPARE(general.count(), 2);
    // The two errors and the exit have each raised signalComError, while signalSendGeneralError
    // stands at two.
    QCOMPARE(com.count(), 3);

    ZAVCOMControl info(ZAVCOMControl::MessageInfo, nullptr);
    // A control that only informs raises no communication error.
    queue->answer(&info);
    QCOMPARE(com.count(), 3);

    // Answers of other programs, and of this one without a token container, are not ours.
    auto foreign = treeWith(answerOf(QStringLiteral("CRTTKN_CTL"), {{"TOKEN", "X"}}));
    // The name of the container fits, but the program does not. The same goes for the timeout sent
    // next, so the program has to be checked for controls as well.
    queue->answer(foreign.get(), QStringLiteral("LGPGM9999"));
    queue->answer(&timeout, QStringLiteral("LGPGM9999"));
    // Here the program fits and the container name is unknown.
    auto other = treeWith(answerOf(QStringLiteral("OTHER_CTL"), {{"TOKEN", "X"}}));
    queue->answer(other.get());
    QCOMPARE(states.count(), 0);
    QVERIFY(handler->getTokens().isEmpty());
    QCOMPARE(general.count(), 2);
}

void tst_ZAVTokenHandler::defaultQueue()
{
    // The handler the process creates talks to the installed queue.
    ZAVScreenRequestSink::setDefault(queue.get());
    ZAVTokenHandlerParam param(QStringLiteral("S9"), false, QString());
    // Given no queue, the handler uses the default, which therefore has to be installed before it
    // is constructed.
    ZAVTokenHandler processHandler(param);
    processHandler.generateNewToken(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("id"), QStringLiteral("VK"));
    QCOMPARE(queue->sent.size(), 1);
    QCOMPARE(queue->sent.first().sessionId, QStringLiteral("S9"));
    // The default is a bare pointer and cleanup() destroys the queue, so it is withdrawn here.
    ZAVScreenRequestSink::setDefault(nullptr);

    // Without a queue nothing is sent and nothing breaks.
    ZAVTokenHandler lonely(param, static_cast<ZAVScreenRequestSink *>(nullptr));
    lonely.generateNewToken(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("id"), QStringLiteral("VK"));
    // No token is held here, so this covers a logout with an empty list as well as with no queue.
    lonely.logout();
}

// A core application without widgets is enough: the handler needs an event loop for its timer but
// no display.
QTEST_GUILESS_MAIN(tst_ZAVTokenHandler)
#include "tst_zavtokenhandler.moc"
