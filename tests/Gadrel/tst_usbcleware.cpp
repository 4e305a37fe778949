// USB signal lights and switches with a simulated Cleware kit: pins declared in screen XML
// (missing name, negative and too large ids, a repeated id, low-active inputs), the first poll
// reporting every watched pin, the light set to the most severe error type, the box with the
// pins in error, the light test, the clean-up switching the light off, and the worker's thread.

#include "gadreltestsupport.h"

#include "clewareaccess.h"
#include "usbcleware.h"
#include "usbclewarepin.h"
#include "usbclewareworker.h"

#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include "testsupport.h"

using namespace GadrelTest;

namespace {

// The devices of the simulated kit: a traffic light and a contact device, in that order.
struct Kit
{
    QMutex mutex;
    QList<unsigned long> lights;    // every mask the light was switched to
    std::atomic<unsigned long> word{0};
    bool withLight = true;
    bool withContacts = true;

    QList<unsigned long> switched()
    {
        QMutexLocker lock(&mutex);
        return lights;
    }
    unsigned long lastLight()
    {
        QMutexLocker lock(&mutex);
        return lights.isEmpty() ? 99 : lights.last();
    }
};

class FakeAccess : public ClewareAccess
{
public:
    explicit FakeAccess(Kit *kit) : mKit(kit) {}
    int openCleware() override { return 2; }
    bool isAmpel(int deviceNo) override { return deviceNo == 0 && mKit->withLight; }
    int getUsbType(int deviceNo) override { return deviceNo == 1 && mKit->withContacts ? ContactDeviceType : 0x08; }
    bool getMultiSwitch(int, unsigned long *, unsigned long *value, int) override
    {
        *value = mKit->word.load();
        return true;
    }
    bool setMultiSwitch(int, unsigned long value) override
    {
        QMutexLocker lock(&mKit->mutex);
        mKit->lights << value;
        return true;
    }
    void closeCleware() override {}

private:
    Kit *mKit;
};

QStringList textsOf(const QSignalSpy &spy, int index)
{
    QStringList out;
    for (const QList<QVariant> &arguments : spy)
        out << arguments.at(index).toString();
    return out;
}

} // namespace

class TestUsbCleware : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pinDeclarations();
    void lightFollowsTheWorstPin();
    void lowActivePins();
    void lightTest();
    void withoutLight();
    void workerThreadJoinedAtExit();

private:
    std::unique_ptr<Kit> mKit;
    // Error lines of elements reach the sequence controller, which reports them in a box.
    std::unique_ptr<BoxRecorder> mBoxes;
    int mScreen = 0;
    // A fresh element name per test, so every test gets a worker of its own.
    QString name() const { return QStringLiteral("light%1").arg(mScreen); }
};

void TestUsbCleware::init()
{
    mKit.reset(new Kit);
    mBoxes.reset(new BoxRecorder);
    Kit *kit = mKit.get();
    ClewareAccess::setFactory([kit]() -> ClewareAccess * { return new FakeAccess(kit); });
    ++mScreen;
}

void TestUsbCleware::cleanup()
{
    // The workers of this test poll the kit from their threads: they end before the next test
    // replaces the kit.
    GadrelObjectInterface::endWorkerThreads();
    ClewareAccess::setFactory({});
    mBoxes.reset();
}

void TestUsbCleware::pinDeclarations()
{
    ScreenTest::LogReader log;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:UsbCleware Name=\"%1\" showPopup=\"info#=#0\">"
        "<GADREL:Pin Name=\"lid\" id=\"0\" errorType=\"2\" errorMsg=\"Lid open\"/>"
        "<GADREL:Pin id=\"1\"/>"
        "<GADREL:Pin Name=\"neg\" id=\"-1\"/>"
        "<GADREL:Pin Name=\"wide\" id=\"8\"/>"
        "<GADREL:Pin Name=\"door\" id=\"3\" lowActive=\"1\"/>"
        "<GADREL:Pin Name=\"door2\" id=\"3\" errorType=\"1\"/>"
        "</GADREL:UsbCleware>").arg(name())));
    auto *element = screen.find<UsbCleware>(name());
    QVERIFY(element);
    QCOMPARE(element->param().deviceId, QStringLiteral("USBCLEWARE-%1").arg(name()));
    QBitArray mask(8);
    mask.setBit(0);
    mask.setBit(3);
    QCOMPARE(element->param().pinMask, mask);
    QVERIFY(element->pin(0));
    QCOMPARE(element->pin(0)->errorType, UsbClewareWorker::Yellow);
    QCOMPARE(element->pin(0)->errorMessage, QStringLiteral("Lid open"));
    QVERIFY(!element->pin(1));
    QVERIFY(!element->pin(8));
    // The later pin with the same id takes the place.
    QCOMPARE(element->pin(3)->objectName(), QStringLiteral("door2"));
    QCOMPARE(element->pin(3)->lowActive, false);
    QCOMPARE(element->getPopupMask(), int(Duravo::PopupQuestion | Duravo::PopupWarning | Duravo::PopupCritical));
    QVERIFY(element->worker());
    for (const QString &refused : {QStringLiteral("id 1 and name ."), QStringLiteral("id -1 and name neg."),
                                   QStringLiteral("id 8 and name wide.")})
        QCOMPARE(log.count(QStringLiteral("GADREL"),
                           QStringLiteral("applyXMLAttributes | Invalid pin definition: Cannot create pin with ") + refused),
                 1);
    element->cleanupObject();
}

void TestUsbCleware::lightFollowsTheWorstPin()
{
    mKit->word = 0;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:UsbCleware Name=\"%1\">"
        "<GADREL:Pin Name=\"lid\" id=\"0\" errorType=\"2\" errorMsg=\"Lid open\"/>"
        "<GADREL:Pin Name=\"flap\" id=\"2\" errorType=\"1\" errorMsg=\"Flap open\"/>"
        "<GADREL:Pin Name=\"plain\" id=\"5\"/>"
        "</GADREL:UsbCleware>").arg(name())));
    auto *element = screen.find<UsbCleware>(name());
    QVERIFY(element && element->worker());
    QSignalSpy states(element, &UsbCleware::signalErrorState);
    QSignalSpy warnings(element, &AbstractGadrelObject::signalWarningMsg);

    // The first poll reports all three pins at their normal level: the light goes green once
    // per report.
    ZAV_TRY_COMPARE(states.count(), 3);
    ZAV_TRY_COMPARE(mKit->switched(), (QList<unsigned long>{4, 4, 4}));
    QVERIFY(!element->messageBox()->isVisible());

    mKit->word = 0b101; // lid and flap in error
    ZAV_TRY_COMPARE(mKit->lastLight(), 1ul);
    ZAV_TRY_VERIFY(element->messageBox()->isVisible());
    QCOMPARE(element->messageBox()->windowTitle(), name());
    QCOMPARE(element->messageBox()->text(), QStringLiteral("lid: Lid open\n\nflap: Flap open"));
    QCOMPARE(states.last().at(0).toBool(), true);
    QVERIFY(textsOf(warnings, 0).join(QLatin1Char('\n')).contains(
        QStringLiteral("slotPinChanged | UsbCleWare: flap: Pin in error state: Flap open")));

    mKit->word = 0b001; // the flap is back
    ZAV_TRY_COMPARE(mKit->lastLight(), 2ul);
    ZAV_TRY_COMPARE(element->messageBox()->text(), QStringLiteral("lid: Lid open"));

    mKit->word = 0b100000; // lid back, the pin without errorType in error: the light goes off
    ZAV_TRY_COMPARE(mKit->lastLight(), 0ul);
    QCOMPARE(element->messageBox()->text(), QStringLiteral("plain: "));

    mKit->word = 0;
    ZAV_TRY_COMPARE(mKit->lastLight(), 4ul);
    ZAV_TRY_VERIFY(!element->messageBox()->isVisible());
    QCOMPARE(states.last().at(0).toBool(), false);

    // The clean-up leaves the light off and stops the reports.
    element->cleanupObject();
    ZAV_TRY_COMPARE(mKit->lastLight(), 0ul);
}

void TestUsbCleware::lowActivePins()
{
    mKit->word = 0b10; // input 0 low, input 1 high
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:UsbCleware Name=\"%1\">"
        "<GADREL:Pin Name=\"low\" id=\"0\" lowActive=\"true\" errorType=\"1\" errorMsg=\"low\"/>"
        "<GADREL:Pin Name=\"high\" id=\"1\" errorType=\"2\" errorMsg=\"high\"/>"
        "</GADREL:UsbCleware>").arg(name())));
    auto *element = screen.find<UsbCleware>(name());
    QVERIFY(element && element->worker());
    ZAV_TRY_VERIFY(element->pin(0)->inError && element->pin(1)->inError);
    ZAV_TRY_COMPARE(mKit->lastLight(), 1ul);
    mKit->word = 0b01; // both normal now
    ZAV_TRY_VERIFY(!element->pin(0)->inError && !element->pin(1)->inError);
    ZAV_TRY_COMPARE(mKit->lastLight(), 4ul);
    element->cleanupObject();
}

void TestUsbCleware::lightTest()
{
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral("<GADREL:UsbCleware Name=\"%1\"/>").arg(name())));
    auto *element = screen.find<UsbCleware>(name());
    QVERIFY(element && element->worker());
    element->worker()->setLightTestUnit(0);
    element->slotStatusDummy();
    ZAV_TRY_COMPARE(mKit->switched(), (QList<unsigned long>{1, 3, 4, 2, 1, 0}));
    element->cleanupObject();
}

void TestUsbCleware::withoutLight()
{
    mKit->withLight = false;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:UsbCleware Name=\"%1\"><GADREL:Pin Name=\"lid\" id=\"0\"/></GADREL:UsbCleware>").arg(name())));
    auto *element = screen.find<UsbCleware>(name());
    QVERIFY(element && element->worker());
    QSignalSpy warnings(element, &AbstractGadrelObject::signalWarningMsg);
    QSignalSpy states(element, &UsbCleware::signalErrorState);
    ZAV_TRY_COMPARE(states.count(), 1);
    ZAV_TRY_VERIFY(textsOf(warnings, 0).join(QLatin1Char('\n')).contains(
        QStringLiteral("slotSwitchTrafficLight | No traffic light device attached.")));
    QVERIFY(mKit->switched().isEmpty());
    element->cleanupObject();
}

void TestUsbCleware::workerThreadJoinedAtExit()
{
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral("<GADREL:UsbCleware Name=\"%1\"/>").arg(name())));
    auto *element = screen.find<UsbCleware>(name());
    QVERIFY(element && element->worker());
    QThread *thread = element->worker()->ownThread();
    QVERIFY(thread && thread->isRunning());
    QSignalSpy finished(thread, &QThread::finished);
    element->cleanupObject();
    // What the application's exit runs: every worker thread ends and is joined.
    GadrelObjectInterface::endWorkerThreads();
    QCOMPARE(finished.count(), 1);
}

QTEST_MAIN(TestUsbCleware)
#include "tst_usbcleware.moc"
