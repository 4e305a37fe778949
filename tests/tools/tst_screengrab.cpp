// The run script's picture tool on a virtual display of the test's own (Xvfb, no window manager):
// a picture of a window that another program's window covered shows that window's own pixels
// once its program has drawn it again, and a program that cannot draw (stopped) gets no picture
// instead of one holding the other window's pixels.
//
// The windows are this program's own children ("--window-program"): a window of one colour at a
// given place, which says "drawn" on its output once it has drawn itself.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include "testsupport.h"

namespace {

class ColourWindow : public QRasterWindow
{
public:
    explicit ColourWindow(const QColor &colour) : mColour(colour) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), mColour);
        if (!mSaid) {
            mSaid = true;
            std::printf("drawn\n");
            std::fflush(stdout);
        }
    }

private:
    QColor mColour;
    bool mSaid = false;
};

// screengrab's answer and the picture it wrote.
struct Picture
{
    int exitCode = -1;
    QString said;
    QImage image;
};

} // namespace

class TestScreengrab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void coveredWindowTakenWithItsOwnPixels_data();
    void coveredWindowTakenWithItsOwnPixels();

private:
    // Starts a window of the colour at the place, titled, and waits until it has drawn itself.
    QProcess *startWindow(const QString &colour, const QString &title, const QRect &place);
    Picture take(const QString &title, int timeoutSeconds);

    QTemporaryDir mDir;
    std::unique_ptr<QProcess> mDisplay;
    QString mDisplayName;
    QList<QProcess *> mWindows;
};

void TestScreengrab::initTestCase()
{
    QVERIFY(mDir.isValid());
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (scripts/install-deps.sh installs it)");
    mDisplay = std::make_unique<QProcess>();
    mDisplay->setProcessChannelMode(QProcess::SeparateChannels);
    mDisplay->setStandardErrorFile(mDir.filePath(QStringLiteral("xvfb.log")));
    // The display's number comes on the standard output once it takes connections.
    mDisplay->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("640x480x24")});
    QVERIFY(mDisplay->waitForStarted());
    QByteArray number;
    ZAV_TRY_VERIFY((number += mDisplay->readAllStandardOutput()).endsWith('\n'));
    mDisplayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

void TestScreengrab::cleanupTestCase()
{
    if (mDisplay) {
        mDisplay->terminate();
        QVERIFY(mDisplay->waitForFinished(30000));
    }
}

void TestScreengrab::init()
{
    if (!mDisplay)
        QSKIP("no display");
}

void TestScreengrab::cleanup()
{
    for (QProcess *window : qAsConst(mWindows)) {
        ::kill(pid_t(window->processId()), SIGCONT);
        window->kill();
        window->waitForFinished(30000);
        delete window;
    }
    mWindows.clear();
}

QProcess *TestScreengrab::startWindow(const QString &colour, const QString &title, const QRect &place)
{
    auto *window = new QProcess;
    mWindows << window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), mDisplayName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    window->setProcessEnvironment(environment);
    window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window->start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--window-program"), colour, title, QString::number(place.x()),
                   QString::number(place.y()), QString::number(place.width()), QString::number(place.height())});
    if (!window->waitForStarted())
        return nullptr;
    QByteArray said;
    for (int i = 0; i < 300 && !said.contains("drawn"); ++i) {
        window->waitForReadyRead(100);
        said += window->readAllStandardOutput();
    }
    return said.contains("drawn") ? window : nullptr;
}

Picture TestScreengrab::take(const QString &title, int timeoutSeconds)
{
    Picture picture;
    const QString output = mDir.filePath(QStringLiteral("picture.png"));
    QFile::remove(output);
    QProcess grab;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), mDisplayName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    grab.setProcessEnvironment(environment);
    grab.setProcessChannelMode(QProcess::MergedChannels);
    grab.start(QStringLiteral(ZAV_BIN_DIR "/screengrab"),
               {output, QStringLiteral("--window"), title, QStringLiteral("--settle"), QStringLiteral("0"),
                QStringLiteral("--timeout"), QString::number(timeoutSeconds)});
    if (!grab.waitForFinished(120000))
        return picture;
    picture.exitCode = grab.exitCode();
    picture.said = QString::fromLocal8Bit(grab.readAll());
    picture.image = QImage(output);
    return picture;
}

void TestScreengrab::coveredWindowTakenWithItsOwnPixels_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("its program draws it again") << false;
    QTest::newRow("its program is stopped") << true;
}

void TestScreengrab::coveredWindowTakenWithItsOwnPixels()
{
    QFETCH(bool, stopped);
    QProcess *target = startWindow(QStringLiteral("#ff0000"), QStringLiteral("Picture target"), QRect(0, 0, 300, 200));
    QVERIFY(target);
    // Another program's window over most of it, drawn after it.
    QVERIFY(startWindow(QStringLiteral("#0000ff"), QStringLiteral("Over it"), QRect(100, 50, 300, 200)));
    if (stopped)
        QCOMPARE(::kill(pid_t(target->processId()), SIGSTOP), 0);

    const Picture picture = take(QStringLiteral("Picture target"), 8);
    if (stopped) {
        // A picture with the other window's pixels would be a lie: none is written.
        QCOMPARE(picture.exitCode, 3);
        QVERIFY2(picture.image.isNull(), qPrintable(picture.said));
        QVERIFY2(picture.said.contains(QLatin1String("did not draw it anew")), qPrintable(picture.said));
        return;
    }
    QVERIFY2(picture.exitCode == 0, qPrintable(picture.said));
    QVERIFY2(picture.said.contains(QLatin1String("\"Picture target\", alone")), qPrintable(picture.said));
    QCOMPARE(picture.image.size(), QSize(300, 200));
    int red = 0;
    int other = 0;
    for (int y = 0; y < picture.image.height(); ++y) {
        for (int x = 0; x < picture.image.width(); ++x) {
            if (picture.image.pixelColor(x, y) == QColor(255, 0, 0))
                ++red;
            else
                ++other;
        }
    }
    QVERIFY2(other == 0, qPrintable(QStringLiteral("%1 pixels not its own, %2 its own").arg(other).arg(red)));
}

int main(int argc, char **argv)
{
    if (argc == 8 && qstrcmp(argv[1], "--window-program") == 0) {
        QGuiApplication app(argc, argv);
        ColourWindow window{QColor(QString::fromLatin1(argv[2]))};
        window.setTitle(QString::fromUtf8(argv[3]));
        window.setGeometry(QRect(QString::fromLatin1(argv[4]).toInt(), QString::fromLatin1(argv[5]).toInt(),
                                 QString::fromLatin1(argv[6]).toInt(), QString::fromLatin1(argv[7]).toInt()));
        window.show();
        return app.exec();
    }
    QGuiApplication app(argc, argv);
    TestScreengrab test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screengrab.moc"
