// The screen object bases (common attributes, readiness, defaults), the layout mix-in and the
// parser settings with their keyed store.

#include "screentestsupport.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

// Drives the screen object base directly, without a parser run. One group of tests feeds
// attributes through the list form and the hash form of interpretXMLAttributes and reads the
// results back through the getters. A second reports readiness at the lower end of small object
// trees and counts the signals that the carriers emit on the way up. The rest covers the life of
// those carriers, the walk of the HTML print, copies of the layout mix-in and the keyed store of
// ObjectSettings. Every test builds its own objects, so no state passes from one slot to the next.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ScreenTest;

namespace {

// Records which objects were asked for their share of an HTML print.
class PrintObject : public RecordingObject
{
public:
    PrintObject(QStringList *log, QObject *parent) : RecordingObject(parent), mLog(log) {}
    // Logs the name before handing on to the base, so a parent stands ahead of its children in the
    // list. The base call carries the walk further down; without it "grandChild" would never be
    // logged.
    bool appendHtmlPrintData(QDomNode parent) const override
    {
        *mLog << objectName();
        return RecordingObject::appendHtmlPrintData(parent);
    }

private:
    // Not owned: the list has to outlive the objects that write to it.
    QStringList *mLog;
};

class TestLayout : public ZAVStructureObject
{
public:
    // The widget may be null, which structureObjectCopies uses to change the source after it has
    // been copied.
    void set(QWidget *w, const QString &fullscreen)
    {
        setLayoutWidget(w);
        setFullscreen(fullscreen);
    }
    QWidget *widget() const { return getLayoutWidget(); }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration; a slot ending in "_data"
// supplies the rows for the slot of the same name without that ending.
class TestZAVCommonObject : public QObject
{
    Q_OBJECT

private slots:
    void nameAndReturnField_data();
    void nameAndReturnField();
    void commonAttributesAreCounted();
    void hashFormConsumesTheCommonKeys();
    void laterAttributeWinsInTheHash();
    void readinessPropagatesToTheDisplayRoot();
    void readinessWithoutChangeStaysLocal();
    void readinessWaitsForEveryChild();
    void signalCarrierOutlivesItsObject();
    void signalCarrierOfAFinishedThreadGoesAtOnce();
    void htmlPrintVisitsDirectScreenChildren();
    void structureObjectCopies();
    void settingsDefaults();
    void settingsStore();
    void settingsShortFormsUseTheCurrentDisplay();
};

// Two input attributes, then the three values read back. "marked" stands for the presence of the
// dynamic property "qm".
void TestZAVCommonObject::nameAndReturnField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fld"); // null: attribute absent
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("returnField");

    // The prefix goes in front of the whole name, question mark included. As no fld is sent, the
    // return field follows the changed name and not the one that arrived.
    QTest::newRow("a name starting with a question mark is unconnected and marked")
        << "?abc" << QString() << "unconnected?abc" << true << "unconnected?abc";
    QTest::newRow("a trailing question mark is taken as it stands")
        << "abc?" << QString() << "abc?" << false << "abc?";
    QTest::newRow("without fld the object name is the return field")
        << "Field1" << QString() << "Field1" << false << "Field1";
    // Empty is not the same input as absent here: the test sends an empty fld as an attribute and
    // leaves out only a null one.
    QTest::newRow("an empty fld also falls back to the object name")
        << "Field1" << QString("") << "Field1" << false << "Field1";
    QTest::newRow("fld names the return field") << "Field1" << "F_001" << "Field1" << false << "F_001";
}

void TestZAVCommonObject::nameAndReturnField()
{
    QFETCH(QString, name);
    QFETCH(QString, fld);
    QFETCH(QString, objectName);
    QFETCH(bool, marked);
    QFETCH(QString, returnField);

    QList<QPair<QString, QString>> pairs{{QStringLiteral("Name"), name}};
    if (!fld.isNull())
        pairs << qMakePair(QStringLiteral("fld"), fld);
    RecordingObject object;
    object.interpretXMLAttributes(attributes(pairs), nullptr, QString());

    QCOMPARE(object.objectName(), objectName);
    // An ordinary name must not have the property at all, not even as false, so validity is
    // compared before the value.
    QCOMPARE(object.property("qm").isValid(), marked);
    if (marked)
        QCOMPARE(object.property("qm").toBool(), true);
    QCOMPARE(object.getReturnFieldName(), returnField);
}

void TestZAVCommonObject::commonAttributesAreCounted()
{
    RecordingObject object;
    const int count = object.interpretXMLAttributes(
        attributes({{"Name", "N"}, {"fmt", "PRT01"}, {"rec", "x12"}, {"dw", "2"}, {"other", "1"}, {"fmt", "PRT02"}}),
        nullptr, QString());
    QCOMPARE(count, 5); // the repeated "fmt" counts twice, "other" not at all
    QCOMPARE(object.getReturnFormatName(), QStringLiteral("PRT02"));
    QCOMPARE(object.getRecordNumber(), 0); // no number reads as 0
    // The flag is set by "2" just as by "1" in the hash test; "0" clears it below.
    QCOMPARE(object.getDwFlag(), true);

    // A fresh object holds -1, which keeps "no rec seen" apart from the 0 that the unreadable
    // "x12" left above.
    RecordingObject untouched;
    QCOMPARE(untouched.getRecordNumber(), -1);
    untouched.interpretXMLAttributes(attributes({{"rec", "12"}, {"dw", "0"}}), nullptr, QString());
    QCOMPARE(untouched.getRecordNumber(), 12);
    QCOMPARE(untouched.getDwFlag(), false);
}

void TestZAVCommonObject::hashFormConsumesTheCommonKeys()
{
    // The hash form changes the caller's hash: the keys it takes are removed and counted. Name,
    // fld, fmt, rec and dw make 5 of the 7 entries; the empty fld counts too, although the return
    // field then falls back to the object name.
    QHash<QString, QString> hash{{"Name", "?abc"}, {"fld", ""}, {"fmt", "F1"}, {"rec", "3"},
                                 {"dw", "1"},      {"x", "5"},  {"text", "t"}};
    RecordingObject object;
    QCOMPARE(object.interpretXMLAttributes(hash, nullptr, QString()), 5);

    // "Name" as it stands, without the unconnected rule.
    QCOMPARE(object.objectName(), QStringLiteral("?abc"));
    QVERIFY(!object.property("qm").isValid());
    QCOMPARE(object.getReturnFieldName(), QStringLiteral("?abc"));
    QCOMPARE(object.getReturnFormatName(), QStringLiteral("F1"));
    QCOMPARE(object.getRecordNumber(), 3);
    QVERIFY(object.getDwFlag());
    // What is left is the widget's own business.
    QStringList left = hash.keys();
    // QHash keeps no order, so the remaining keys are sorted before they are compared.
    left.sort();
    QCOMPARE(left, (QStringList{"text", "x"}));
}

void TestZAVCommonObject::laterAttributeWinsInTheHash()
{
    QXmlAttributes list;
    list.append(QStringLiteral("a"), QString(), QStringLiteral("a"), QStringLiteral("first"));
    // Differs from the first entry in its qualified name and namespace but shares the local name
    // "a". The hash is keyed by the local name, so this value replaces "first".
    list.append(QStringLiteral("p:a"), QStringLiteral("urn:p"), QStringLiteral("a"), QStringLiteral("second"));
    list.append(QStringLiteral("b"), QString(), QStringLiteral("b"), QStringLiteral("b"));
    // Starts with an entry of its own to show that filling adds to the hash and does not clear it:
    // keep, a and b make the 3.
    QHash<QString, QString> hash{{"keep", "k"}};
    ZAVCommonObject::createAttributeHash(list, hash);
    QCOMPARE(hash.size(), 3);
    QCOMPARE(hash.value("a"), QStringLiteral("second"));
    QCOMPARE(hash.value("keep"), QStringLiteral("k"));
}

void TestZAVCommonObject::readinessPropagatesToTheDisplayRoot()
{
    RecordingObject root;
    auto *plain = new QObject(&root); // no screen object: passed over on the way up
    auto *object = new RecordingObject(plain);
    auto *child = new RecordingObject(object);
    // The signals belong to the carrier an object hands out, not to the object itself, so the
    // spies are set on the carrier.
    QSignalSpy rootReady(root.getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);
    QSignalSpy objectReady(object->getSignalSlotWrapper(),
                           &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);
    // With no report made yet, an object counts as ready.
    QVERIFY(root.readyToUse());

    // Turning not ready is silent: the state changes at once on both levels, but neither emits.
    object->setReadyToUse(child, false);
    QVERIFY(!object->readyToUse());
    QVERIFY(!root.readyToUse());
    QCOMPARE(objectReady.count(), 0);
    QCOMPARE(rootReady.count(), 0);

    // The only open report is closed, so both levels become ready and each emits once.
    object->setReadyToUse(child, true);
    QVERIFY(object->readyToUse());
    QVERIFY(root.readyToUse());
    QCOMPARE(objectReady.count(), 1);
    QCOMPARE(rootReady.count(), 1);
}

void TestZAVCommonObject::readinessWithoutChangeStaysLocal()
{
    RecordingObject root;
    auto *object = new RecordingObject(&root);
    auto *child = new RecordingObject(object);
    QSignalSpy rootReady(root.getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);
    QSignalSpy objectReady(object->getSignalSlotWrapper(),
                           &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);

    // A child that never reported itself not ready: the object emits again, nothing goes up.
    object->setReadyToUse(child, true);
    // The repeated call is answered with a signal as well, which gives 2 at the object and still 0
    // at the root.
    object->setReadyToUse(child, true);
    QCOMPARE(objectReady.count(), 2);
    QCOMPARE(rootReady.count(), 0);
}

void TestZAVCommonObject::readinessWaitsForEveryChild()
{
    RecordingObject root;
    auto *a = new RecordingObject(&root);
    auto *b = new RecordingObject(&root);
    QSignalSpy rootReady(root.getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);

    // Each object reports on itself, and the root waits for both. When a is done b is still open,
    // so the root stays not ready and silent; only the report of b releases it, with a single
    // signal.
    a->setReadyToUse(a, false);
    b->setReadyToUse(b, false);
    a->setReadyToUse(a, true);
    QVERIFY(!root.readyToUse());
    QCOMPARE(rootReady.count(), 0);
    b->setReadyToUse(b, true);
    QVERIFY(root.readyToUse());
    QCOMPARE(rootReady.count(), 1);
}

void TestZAVCommonObject::signalCarrierOutlivesItsObject()
{
    auto *object = new RecordingObject;
    // QPointer turns null when its target is destroyed, which makes the end of the carrier
    // observable.
    QPointer<const QObject> carrier = object->getSignalSlotWrapper();
    delete object;
    // Queued connections may still refer to it until the event loop runs.
    QVERIFY(!carrier.isNull());
    // The test does not return to the event loop, so the deferred delete is delivered by hand.
    // Naming the event type leaves other posted events in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(carrier.isNull());
}

void TestZAVCommonObject::signalCarrierOfAFinishedThreadGoesAtOnce()
{
    // An object made by a worker thread that has ended: no loop will ever run there again, so a
    // deferred delete of its carrier would never happen.
    RecordingObject *object = nullptr;
    QPointer<const QObject> carrier;
    std::unique_ptr<QThread> worker(QThread::create([&object, &carrier]() {
        // A QObject belongs to the thread that creates it, so the object has to be made inside the
        // lambda for its carrier to belong to the worker.
        object = new RecordingObject;
        carrier = object->getSignalSlotWrapper();
    }));
    worker->start();
    // Besides ending the thread, the wait makes the two variables written by the lambda readable
    // here without a race.
    QVERIFY(worker->wait(60000));
    QVERIFY(object && !carrier.isNull());
    // The carrier still points to the finished worker. The QThread object itself must stay alive
    // for that, which the unique_ptr sees to.
    QCOMPARE(carrier->thread(), worker.get());
    // No events are processed between this delete and the check, so a null pointer means the
    // carrier went within the delete itself.
    delete object;
    QVERIFY(carrier.isNull());
}

void TestZAVCommonObject::htmlPrintVisitsDirectScreenChildren()
{
    QStringList log;
    RecordingObject root;
    auto *first = new PrintObject(&log, &root);
    first->setObjectName("first");
    auto *plain = new QObject(&root);
    auto *hidden = new PrintObject(&log, plain); // below a non-screen object: not a direct child
    hidden->setObjectName("hidden");
    auto *second = new PrintObject(&log, &root);
    second->setObjectName("second");
    auto *grandChild = new PrintObject(&log, second);
    grandChild->setObjectName("grandChild");

    QDomDocument doc;
    QVERIFY(root.appendHtmlPrintData(doc));
    // Depth first in the order of creation. "hidden" is missing because the walk stops at the
    // plain object, unlike readiness, which passes over such an object on its way up.
    QCOMPARE(log, (QStringList{"first", "second", "grandChild"}));
}

void TestZAVCommonObject::structureObjectCopies()
{
    QWidget widget;
    TestLayout layout;
    QCOMPARE(layout.getFullscreen(), QString());
    layout.set(&widget, QStringLiteral("full"));

    TestLayout copy(layout);
    QCOMPARE(copy.getFullscreen(), QStringLiteral("full"));
    // The pointer is copied, not the widget: both layouts refer to the one on the stack.
    QCOMPARE(copy.widget(), &widget);
    // Constructed first and assigned afterwards, so that the assignment operator runs and not the
    // copy constructor.
    TestLayout assigned;
    assigned = layout;
    QCOMPARE(assigned.getFullscreen(), QStringLiteral("full"));
    QCOMPARE(assigned.widget(), &widget);
    layout.set(nullptr, QStringLiteral("changed"));
    QCOMPARE(copy.getFullscreen(), QStringLiteral("full")); // copies do not share
}

void TestZAVCommonObject::settingsDefaults()
{
    ObjectSettings settings;
    QCOMPARE(settings.getLanguage(), QStringLiteral("DEU"));
    QCOMPARE(settings.getDisplayVersionNumber(), 2);
    QCOMPARE(settings.getZoomFactor(), 100);
    QVERIFY(!settings.getInstanceConfig());
    QVERIFY(!settings.getGlobalConfig());
    QVERIFY(!settings.getGlobalParams());
    QVERIFY(!settings.getEventFilterHash());
    QVERIFY(!settings.getRootObject());
    QVERIFY(!settings.getCreateAlwaysInactiveObjects());

    // The root object is not owned, and a deleted root is not handed out.
    auto *root = new QObject;
    settings.setRootObject(root);
    QCOMPARE(settings.getRootObject(), root);
    delete root;
    QVERIFY(!settings.getRootObject());
}

void TestZAVCommonObject::settingsStore()
{
    ObjectSettings settings;
    // The explicit QString picks the form with four key parts. A bare literal in third place would
    // convert to bool before it converts to QString, and the call would land in the short form
    // that takes a flag and a default.
    QVERIFY(!settings.restore("D", "F", QString("obj"), "width").isValid());
    QCOMPARE(settings.restore("D", "F", "obj", "width", false, 7), QVariant(7));

    settings.save("D", "F", "obj", "width", 10);
    // Replaces the 10 under the same key; the 20 is then found both by its parts and by the joined
    // key.
    settings.save("D", "F", "obj", "width", 20, true);
    QCOMPARE(settings.restore("D", "F", "obj", "width", false, 7), QVariant(20));
    QCOMPARE(settings.getSetting("D/F/obj/width"), QVariant(20));
    settings.remove("D", "F", "obj", "width");
    QCOMPARE(settings.restore("D", "F", "obj", "width", false, 7), QVariant(7));
    settings.remove("D", "F", "obj", "width"); // absent: nothing happens

    // Keys are joined as they stand: empty parts stay, "/" inside a part collides.
    settings.save("", "F", "k", "s", 1);
    QCOMPARE(settings.getSetting("/F/k/s"), QVariant(1));
    settings.save("A/B", "C", "k", "s", "first");
    // A/B with C and A with B/C both join to A/B/C/k/s, so a value saved under one split is found
    // under the other.
    QCOMPARE(settings.restore("A", "B/C", QString("k"), "s"), QVariant("first"));

    settings.setSetting("X/Y/k/s", 5);
    QCOMPARE(settings.restore("X", "Y", QString("k"), "s"), QVariant(5));
    settings.setSetting("not joined", 6);
    QCOMPARE(settings.getSetting("not joined"), QVariant(6));
    // The beginning of a stored key is no key itself.
    QVERIFY(!settings.getSetting("X/Y/k").isValid());
}

void TestZAVCommonObject::settingsShortFormsUseTheCurrentDisplay()
{
    ObjectSettings settings;
    // The short forms put the current display and control format in front of their two parts, so
    // the entry below lands under DSP1/CTL1/table/columns. Both names have to be set before the
    // first short call.
    settings.setCurrentDisplayName("DSP1");
    settings.setCurrentCtrlFormat("CTL1");
    settings.save("table", "columns", "a,b");
    QCOMPARE(settings.restore("DSP1", "CTL1", QString("table"), "columns"), QVariant("a,b"));
    QCOMPARE(settings.restore("table", "columns"), QVariant("a,b"));

    // Switching the display moves where the short forms look and leaves the store alone:
    // DSP2/CTL1/table/columns does not exist, so the default comes back.
    settings.setCurrentDisplayName("DSP2");
    QCOMPARE(settings.restore("table", "columns", false, "none"), QVariant("none"));
    // The removal goes by the current display too, so it has to be DSP1 again for the entry to be
    // found.
    settings.setCurrentDisplayName("DSP1");
    settings.remove("table", "columns");
    QVERIFY(!settings.restore("table", "columns").isValid());
}

QT_WARNING_POP

QTEST_MAIN(TestZAVCommonObject)
#include "tst_zavcommonobject.moc"
