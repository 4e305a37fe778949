// The logon dialog driven through its modal loop with keys: standard and numeric logon, the
// host's refusal with details, the option slide, closing, the busy state, the keyboard buffer;
// the question asked again where the dialog is, without keys typed before it nor the burst they
// began; and the expired-password round with the password change at the host simulator.

#include "logondialog.h"

#include "infodialog.h"
#include "logonlineedit.h"
#include "logontestsupport.h"
#include "xkeyboard.h"
#include "passwordchangerequest.h"
#include "zavconfig.h"
#include "zavkeyboardbuffer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStandardPaths>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <memory>
#include "testsupport.h"

using namespace LogonTest;
using namespace ZavHostSim;

class tst_LogonDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void standardLogon();
    void hostRefusalWithDetails();
    void numericLogon();
    void optionSlide();
    void closingAsksFirst();
    void progressAndColour();
    void keyboardBufferAndFieldExitKey();
    void enterTwiceAcceptsOnce();
    void asksAgainWhereItIs_data();
    void asksAgainWhereItIs();
    void keysTypedBeforeAskingAgain();
    void keysOfTheFirstMomentAfterARefusal_data();
    void keysOfTheFirstMomentAfterARefusal();
    void aBurstTypedOnIntoTheQuestionAfterARefusal_data();
    void aBurstTypedOnIntoTheQuestionAfterARefusal();
    void keysAfterTheAcceptingEnterInOneGo();
    void refusedAtOnceOnAnXDisplay();
    void refusedAtOnceTypedThroughTheXServer();
    void errorLineFramesOnlyAMessage();

    void expiredPassword_data();
    void expiredPassword();
    void refusedChangeStaysOnThePage_data();
    void refusedChangeStaysOnThePage();
    void changeWithoutHostOrConfig();

private:
    template<class T>
    T *child(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    int page() const { return child<QStackedWidget>("stckWdgInput")->currentIndex(); }
    QString error() const { return child<QLabel>("labelErrorMessage")->text(); }
    bool isModal() const
    {
        return QApplication::activeModalWidget() == dialog.get() && dialog->isVisible();
    }
    std::unique_ptr<ZAVConfig> hostConfig(quint16 port);

    std::unique_ptr<LogonDialog> dialog;
    QTemporaryDir dir;
};

void tst_LogonDialog::initTestCase()
{
    LogonDialog::setSlideDuration(30);
    LogonInternal::setPasswordChangeTimeout(5000);
}

void tst_LogonDialog::cleanup()
{
    LogonDialog::setClosePrompt(nullptr);
    LogonDialog::setWindowSystemClock(nullptr);
    dialog.reset();
}

std::unique_ptr<ZAVConfig> tst_LogonDialog::hostConfig(quint16 port)
{
    auto config = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("dlg_%1_CFG.xml").arg(port)));
    config->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    config->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(port));
    config->setValue(QStringLiteral("General/Language"), QStringLiteral("enu"));
    return config;
}

void tst_LogonDialog::standardLogon()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("Logon WMS"), QStringLiteral("Duravo"), nullptr,
                                           LogonDialog::Standard);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Logon WMS"));
    QVERIFY(!dialog->windowIcon().isNull());
    QCOMPARE(dialog->size(), QSize(553, 362));
    QCOMPARE(child<QPushButton>("okButton")->text(), QStringLiteral("✓"));
    QCOMPARE(child<QPushButton>("cancelButton")->text(), QStringLiteral("✗"));

    Driver driver;
    driver.when([this] { return isModal(); },
                [this] {
                    QCOMPARE(edit("lineStdUser")->text(), QStringLiteral("bob"));
                    edit("lineStdPassword")->setFocus();
                    QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return); // empty password
                })
        .when([this] { return error() == QLatin1String("PGM2408"); },
              [this] {
                  QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(edit("lineStdPassword")));
                  QTest::keyClicks(edit("lineStdPassword"), QStringLiteral("geheim"));
                  QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
              });
    QString user = QStringLiteral("bob");
    QString password;
    QString state = QStringLiteral("AUTH_FAIL");
    QString message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QCOMPARE(user, QStringLiteral("bob"));
    QCOMPARE(password, QStringLiteral("geheim"));
    QVERIFY(state.isEmpty());
    QVERIFY(error().isEmpty());
    QCOMPARE(dialog->getLogonType(), LogonDialog::Standard);
}

// The error line's red box shows around a message only: before anything went wrong the form has
// no empty red box.
void tst_LogonDialog::errorLineFramesOnlyAMessage()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    auto *line = child<QLabel>("labelErrorMessage");
    QVERIFY(line);
    line->resize(300, 54);
    auto redPixels = [line] {
        const QImage image = line->grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                    ++red;
            }
        return red;
    };
    line->setText(QString());
    QCOMPARE(redPixels(), 0);
    line->setText(QStringLiteral("The user or the password is wrong."));
    // The box alone is two sides of 300 pixels.
    QVERIFY(redPixels() > 600);
}

void tst_LogonDialog::hostRefusalWithDetails()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    QString shownMessage;
    QString shownDetails;
    QSize shownSize;
    Driver driver;
    driver.when([this] { return isModal(); },
                [this] {
                    QCOMPARE(error(), QStringLiteral("User unknown"));
                    QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(edit("lineStdPassword")));
                    QVERIFY(child<QToolButton>("buttonError")->isVisible());
                    QTest::mouseClick(child<QToolButton>("buttonError"), Qt::LeftButton);
                })
        .when([] { return qobject_cast<InfoDialog *>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                  auto *info = qobject_cast<InfoDialog *>(QApplication::activeModalWidget());
                  shownMessage = info->findChild<QLabel *>(QStringLiteral("labelMessage"))->text();
                  shownDetails = info->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText();
                  shownSize = info->size();
                  info->accept();
              })
        .when([this] { return isModal(); }, [this] { QTest::keyClick(dialog.get(), Qt::Key_Escape); });

    QString user = QStringLiteral("bob");
    QString password;
    QString state = QStringLiteral("AUTH_FAIL");
    QString message = QStringLiteral("  User unknown\n");
    QCOMPARE(dialog->requestLogonData(user, password, state, message, {QStringLiteral("one"), QStringLiteral("two")}), 0);
    QVERIFY(driver.done());
    QCOMPARE(shownMessage, QStringLiteral("  User unknown\n")); // kept as handed in
    QCOMPARE(shownDetails, QStringLiteral("one\n\ntwo"));
    QCOMPARE(shownSize, QSize(500, 350));
}

void tst_LogonDialog::numericLogon()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Numeric);
    QCOMPARE(page(), 1);
    Driver driver;
    driver.when([this] { return isModal(); },
                [this] {
                    QCOMPARE(edit("lineNumericUser")->text(), QStringLiteral("12#3"));
                    edit("lineNumericUser")->clear();
                    edit("lineNumericUser")->setFocus();
                    QTest::keyClicks(edit("lineNumericUser"), QStringLiteral("4711"));
                    QTest::keyClick(edit("lineNumericUser"), Qt::Key_Return);
                });
    QString user = QStringLiteral("#12#3");
    QString password;
    QString state;
    QString message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QCOMPARE(user, QStringLiteral("#4711"));
    QCOMPARE(password, QStringLiteral("#4711"));
}

void tst_LogonDialog::optionSlide()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    dialog->show();
    auto *more = child<QPushButton>("buttonStdMore");
    auto *moreLabel = child<QLabel>("labelStdMore");
    QVERIFY(!more->isVisible() && !moreLabel->isVisible());

    auto *sessionLabel = new QLabel(QStringLiteral("Session"));
    auto *session = new QComboBox;
    auto *startLabel = new QLabel(QStringLiteral("Start"));
    auto *start = new QComboBox;
    dialog->addOptionWidget(sessionLabel, session);
    dialog->addOptionWidget(startLabel, start);
    QVERIFY(more->isVisible() && moreLabel->isVisible());
    QVERIFY(!session->isEnabled() && !startLabel->isEnabled());
    QCOMPARE(more->nextInFocusChain(), static_cast<QWidget *>(session));
    QCOMPARE(session->nextInFocusChain(), static_cast<QWidget *>(start));

    dialog->animateButtonMoreClick();
    ZAV_TRY_COMPARE(moreLabel->text(), QStringLiteral("PGM2986"));
    QCOMPARE(child<QWidget>("widgetStdMore")->maximumHeight(), 80);
    QVERIFY(session->isEnabled() && startLabel->isEnabled());

    QTest::mouseClick(more, Qt::LeftButton);
    QVERIFY(!session->isEnabled());
    ZAV_TRY_COMPARE(moreLabel->text(), QStringLiteral("PGM2984"));
    QCOMPARE(child<QWidget>("widgetStdMore")->maximumHeight(), 0);
}

void tst_LogonDialog::closingAsksFirst()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    int asked = 0;
    bool answer = false;
    LogonDialog::setClosePrompt([&](QWidget *) {
        ++asked;
        return answer;
    });
    QSignalSpy closed(dialog.get(), &LogonDialog::signalCloseLogonDialog);
    Driver driver;
    driver.when([this] { return isModal(); }, [this] { dialog->close(); })
        .when([&] { return asked == 1; },
              [&] {
                  QVERIFY(dialog->isVisible()); // "No": the dialog stays
                  answer = true;
                  dialog->close();
              });
    QString user, password, state, message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 0);
    QVERIFY(driver.done());
    QCOMPARE(asked, 2);
    QCOMPARE(closed.count(), 1);

    // Cancel rejects without the question.
    Driver cancel;
    cancel.when([this] { return isModal(); }, [this] { QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton); });
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 0);
    QVERIFY(cancel.done());
    QCOMPARE(asked, 2);
}

void tst_LogonDialog::progressAndColour()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    dialog->startLogonProgress();
    QVERIFY(dialog->isVisible());
    QVERIFY(!child<QPushButton>("okButton")->isEnabled());
    QVERIFY(!child<QPushButton>("cancelButton")->isEnabled());
    QVERIFY(!child<QGroupBox>("groupBoxChgPassword")->isEnabled());
    QCOMPARE(child<QProgressBar>("progressBar")->maximum(), 0);
    QVERIFY(child<QProgressBar>("progressBar")->isVisible());
    dialog->stopLogonProgress(false);
    QVERIFY(dialog->isVisible());
    QVERIFY(child<QPushButton>("okButton")->isEnabled());
    QVERIFY(!child<QProgressBar>("progressBar")->isVisible());
    dialog->stopLogonProgress(true);
    QVERIFY(!dialog->isVisible());

    dialog->setSessionColor(QColor(QStringLiteral("#ffffff")));
    dialog->setSessionColor(QColor());
    QVERIFY(child<QGroupBox>("groupBoxStdLogon")->styleSheet().isEmpty());
    dialog->setSessionColor(QColor(Qt::red));
    QCOMPARE(child<QGroupBox>("groupBoxNumericLogon")->styleSheet(), QStringLiteral("QGroupBox, QLabel { color: #ff0000; }"));

    PhraseTranslator translator;
    translator.phrases = {{QStringLiteral("PGM2985"), QStringLiteral("Logon to %1")}};
    QCoreApplication::installTranslator(&translator);
    dialog->setLabelProfileName(QStringLiteral("WMS"));
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(child<QGroupBox>("groupBoxStdLogon")->title(), QStringLiteral("Logon to WMS"));

    auto *extra = new QLabel(QStringLiteral("logo"));
    dialog->setAdditionalContent(extra);
    dialog->setAdditionalContent(new QLabel(QStringLiteral("second")));
    QCOMPARE(extra->parentWidget(), child<QWidget>("widgetAdditionalContent"));
}

void tst_LogonDialog::keyboardBufferAndFieldExitKey()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    ZAVKeyboardBuffer buffer(QStringLiteral("S"));
    QString error;
    QVERIFY(buffer.setScannerInputOptions(QStringLiteral("0x02"), QStringLiteral("0x09"), QString(), error));
    dialog->installKeyboardBuffer(&buffer);
    QCOMPARE(child<LogonLineEdit>("lineStdUser")->getFieldExitType(), LogonLineEdit::FieldExitNext);
    QCOMPARE(child<LogonLineEdit>("lineNumericUser")->getFieldExitType(), LogonLineEdit::FieldExitReturn);
    QCOMPARE(child<LogonLineEdit>("lineEditNewPWVerify")->getFieldExitType(), LogonLineEdit::FieldExitReturn);
    QCOMPARE(child<LogonLineEdit>("lineEditNewPW")->getFieldExitType(), LogonLineEdit::FieldExitNext);
    // F2 accepts the page as well; written as a key code.
    dialog->setFieldExitKey(QStringLiteral("0x1000031"));

    Driver driver;
    driver.when([this] { return isModal(); },
                [this] {
                    auto *user = edit("lineStdUser");
                    user->setFocus();
                    // A badge scan: the field exit moves on to the password.
                    QTest::sendKeyEvent(QTest::Click, user, Qt::Key_B, QStringLiteral("\x02"), Qt::ControlModifier);
                    QTest::keyClicks(user, QStringLiteral("ann"));
                    QTest::sendKeyEvent(QTest::Click, user, Qt::Key_Tab, QStringLiteral("\t"), Qt::NoModifier);
                })
        .when([this] { return QApplication::focusWidget() == edit("lineStdPassword"); },
              [this] {
                  QTest::keyClicks(edit("lineStdPassword"), QStringLiteral("pw"));
                  QTest::keyClick(edit("lineStdPassword"), Qt::Key_F2);
              });
    QString user, password, state, message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QCOMPARE(user, QStringLiteral("ann"));
    QCOMPARE(password, QStringLiteral("pw"));
}

// Enter pressed twice quickly accepts the logon once: the second Enter, and any later one, finds
// the dialog asking for nothing, and the dialog stays on screen (no longer modal) for the caller's
// busy indicator until the caller hides it.
void tst_LogonDialog::enterTwiceAcceptsOnce()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    Driver driver;
    driver.when([this] { return isModal(); },
                [this] {
                    QTest::keyClicks(edit("lineStdUser"), QStringLiteral("ann"));
                    edit("lineStdPassword")->setFocus();
                    QTest::keyClicks(edit("lineStdPassword"), QStringLiteral("pw"));
                    QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
                    QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
                });
    QString user, password, state, message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isAsking());
    QVERIFY(QApplication::activeModalWidget() != dialog.get());
    // Typed while the caller waits for the host.
    QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
    QTest::keyClick(child<QPushButton>("okButton"), Qt::Key_Space);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog->isVisible());
    QCOMPARE(user, QStringLiteral("ann"));
    QCOMPARE(password, QStringLiteral("pw"));
}

namespace {

// Counts the dialog's hide events: a window that goes and comes back while it asks.
class HideCounter : public QObject
{
public:
    int hides = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

// Keys as the window system delivers them to the window with the keyboard: queued with the time
// they were typed, and read by a later pass of the event loop.
void queueKeys(QWindow *window, const QList<QPair<Qt::Key, QString>> &keys)
{
    for (const auto &key : keys) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QEvent::KeyPress, key.first, Qt::NoModifier, key.second);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QEvent::KeyRelease, key.first, Qt::NoModifier, key.second);
    }
}

// The same, stamped by the window system at the given time: each key pressed then, released hold
// ms later, and where repeatAfter is shorter than hold, repeated by the window system after that
// long (the release and press of an auto-repeated key, as X delivers them).
void queueKeysAt(QWindow *window, unsigned long stamp, const QList<QPair<Qt::Key, QString>> &keys, int hold = 0,
                 int repeatAfter = 0)
{
    for (const auto &key : keys) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, stamp, QEvent::KeyPress, key.first, Qt::NoModifier, key.second);
        if (repeatAfter > 0 && repeatAfter < hold) {
            for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress})
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, stamp + repeatAfter, type, key.first, Qt::NoModifier, key.second, true);
        }
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, stamp + hold, QEvent::KeyRelease, key.first, Qt::NoModifier, key.second);
    }
}

// The text typed key by key, each key pressed at its own time (ms after base) and held as
// queueKeysAt holds it: "\r" is Enter, "\x1b" Escape.
void typeAt(QWindow *window, unsigned long base, const QString &text, const QList<int> &times, int hold = 0,
            int repeatAfter = 0)
{
    QCOMPARE(times.size(), text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        Qt::Key key = Qt::Key_unknown;
        if (c == QLatin1Char('\r'))
            key = Qt::Key_Return;
        else if (c == QLatin1Char('\x1b'))
            key = Qt::Key_Escape;
        else if (c.isDigit())
            key = Qt::Key(Qt::Key_0 + c.digitValue());
        else
            key = Qt::Key(Qt::Key_A + (c.toLatin1() - 'a'));
        queueKeysAt(window, base + times.at(i), {{key, QString(c)}}, hold, repeatAfter);
    }
}

// The times of count keys typed interval ms apart, the first at first.
QList<int> every(int first, int interval, int count)
{
    QList<int> times;
    for (int i = 0; i < count; ++i)
        times << first + i * interval;
    return times;
}

} // namespace

// The dialog left on screen by the progress calls (shown before the first question, or kept while
// the logon ran and then refused) asks modal where it is: it never goes and comes back, which a
// window manager may lose.
void tst_LogonDialog::asksAgainWhereItIs_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("the first question, the dialog shown by the progress calls") << false;
    QTest::newRow("the question after a refusal, the dialog kept on screen by the logon") << true;
}

void tst_LogonDialog::asksAgainWhereItIs()
{
    QFETCH(bool, refused);
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    QWidget other;
    other.show();
    QString user = QStringLiteral("ann");
    QString password, state, message;
    if (refused) {
        Driver first;
        first.when([this] { return isModal(); },
                   [this] {
                       edit("lineStdPassword")->setFocus();
                       QTest::keyClicks(edit("lineStdPassword"), QStringLiteral("wrong"));
                       QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
                   });
        QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
        QVERIFY(first.done());
        dialog->startLogonProgress();
        message = QStringLiteral("Wrong password");
    }
    // The caller's calls before the question.
    dialog->stopLogonProgress(false);
    QVERIFY(dialog->isVisible());
    HideCounter counter;
    dialog->installEventFilter(&counter);
    bool blocking = false;
    Driver driver;
    driver.when([this] { return isModal(); },
                [this, &other, &blocking] {
                    // Modal as exec() makes it: the other windows take no input.
                    blocking = QGuiApplicationPrivate::instance()->isWindowBlocked(other.windowHandle());
                    edit("lineStdPassword")->setFocus();
                    QTest::keyClicks(edit("lineStdPassword"), QStringLiteral("pw"));
                    QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
                });
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QVERIFY(blocking);
    QCOMPARE(counter.hides, 0);
    QCOMPARE(password, QStringLiteral("pw"));
    // Accepted, it stays on screen and blocks no window.
    QVERIFY(dialog->isVisible());
    QVERIFY(!QGuiApplicationPrivate::instance()->isWindowBlocked(other.windowHandle()));
    dialog->removeEventFilter(&counter);
}

// "demo Tab wrong Enter 2 Enter" typed in one go against a host that refuses at once: the keys
// after the Enter were typed for what came after the logon, and reach the dialog only once it asks
// again. They never go into it (no second logon with "2" as its password); keys typed once it
// asks are its own.
void tst_LogonDialog::keysTypedBeforeAskingAgain()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    const QPair<Qt::Key, QString> two{Qt::Key_2, QStringLiteral("2")}, enter{Qt::Key_Return, QStringLiteral("\r")},
        n{Qt::Key_N, QStringLiteral("n")}, e{Qt::Key_E, QStringLiteral("e")}, w{Qt::Key_W, QStringLiteral("w")};
    Driver first;
    first.when([this] { return isModal(); },
               [this] {
                   QTest::keyClicks(edit("lineStdUser"), QStringLiteral("demo"));
                   edit("lineStdPassword")->setFocus();
                   QTest::keyClicks(edit("lineStdPassword"), QStringLiteral("wrong"));
                   QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
               });
    QString user, password, state, message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(first.done());
    QCOMPARE(password, QStringLiteral("wrong"));
    dialog->startLogonProgress();
    // Typed while the logon ran; the window system delivers them after the refusal.
    queueKeys(dialog->windowHandle(), {two, enter});
    dialog->stopLogonProgress(false);
    message = QStringLiteral("Wrong password");
    QString passwordSeen = QStringLiteral("(not asked)");
    Driver driver;
    driver.when([this] { return isModal() && QWindowSystemInterface::windowSystemEventsQueued() == 0; },
                [&] {
                    passwordSeen = edit("lineStdPassword")->text();
                    // Typed once the dialog asks and the user has read the refusal.
                    queueKeysAt(dialog->windowHandle(), dialog->askedAt() + LogonDialog::kPauseAfterDroppedKeys + 1,
                                {n, e, w, enter});
                });
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QCOMPARE(passwordSeen, QString());
    QCOMPARE(accepted.count(), 2);
    QCOMPARE(user, QStringLiteral("demo"));
    QCOMPARE(password, QStringLiteral("new"));
}

// A host on the local network refuses within a millisecond, between two keys of a typist: the keys
// typed ahead for what comes after the logon ("2 Enter" for the stock list) come after the question
// began. Those of its first moment, too short for anyone to have read the refusal, do not go into
// it (no second logon with "2" as its password), nor the keys typed on with them; keys after it
// that begin a burst of their own do, and the first question takes its keys at once. The keys are
// stamped by the window system's clock, relative to the moment the dialog began to ask (the first
// logon's keys, made by the test, bear no stamp).
void tst_LogonDialog::keysOfTheFirstMomentAfterARefusal_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("password");
    const int moment = LogonDialog::kSeeingMoment;
    QTest::newRow("refused within 1 ms, 2 Enter typed 9 and 19 ms into the question") << true << 9 << 19 << "new";
    QTest::newRow("refused, 2 Enter at the end of the first moment") << true << moment - 1 << moment << "new";
    QTest::newRow("refused, 2 in the first moment, Enter typed on after it") << true << moment << moment + 100
                                                                               << "new";
    QTest::newRow("refused, 2 Enter once the first moment is over") << true << moment + 1 << moment + 2 << "2";
    QTest::newRow("the first question, 2 Enter 1 and 2 ms into it") << false << 1 << 2 << "2";
}

void tst_LogonDialog::keysOfTheFirstMomentAfterARefusal()
{
    QFETCH(bool, refused);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, password);
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    const QPair<Qt::Key, QString> two{Qt::Key_2, QStringLiteral("2")}, enter{Qt::Key_Return, QStringLiteral("\r")},
        n{Qt::Key_N, QStringLiteral("n")}, e{Qt::Key_E, QStringLiteral("e")}, w{Qt::Key_W, QStringLiteral("w")};
    QString user = QStringLiteral("demo");
    QString typed, state, message;
    if (refused) {
        Driver logon;
        logon.when([this] { return isModal(); },
                   [this] {
                       edit("lineStdPassword")->setFocus();
                       QTest::keyClicks(edit("lineStdPassword"), QStringLiteral("wrong"));
                       QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
                   });
        QCOMPARE(dialog->requestLogonData(user, typed, state, message, QStringList()), 1);
        QVERIFY(logon.done());
        QCOMPARE(typed, QStringLiteral("wrong"));
        dialog->startLogonProgress();
        dialog->stopLogonProgress(false);
        state = QStringLiteral("AUTH_FAIL");
        message = QStringLiteral("User or password wrong");
    }
    QString typedAhead = QStringLiteral("(not asked)");
    Driver driver;
    driver.when([this] { return isModal() && QWindowSystemInterface::windowSystemEventsQueued() == 0; },
                [&] {
                    edit("lineStdPassword")->setFocus();
                    const unsigned long asked = dialog->askedAt();
                    QWindow *window = dialog->windowHandle();
                    queueKeysAt(window, asked + first, {two});
                    queueKeysAt(window, asked + second, {enter});
                    // Read by the dialog as the window system delivers them.
                    QVERIFY(QTest::qWaitFor([] { return QWindowSystemInterface::windowSystemEventsQueued() == 0; }, 20000));
                    typedAhead = edit("lineStdPassword")->text();
                    // The user's own answer, typed once the refusal was read, after a pause.
                    if (dialog->isAsking())
                        queueKeysAt(window, asked + second + LogonDialog::kPauseAfterDroppedKeys, {n, e, w, enter});
                });
    QCOMPARE(dialog->requestLogonData(user, typed, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QCOMPARE(typed, password);
    QCOMPARE(typedAhead, password == QLatin1String("2") ? QStringLiteral("2") : QString());
    QCOMPARE(user, QStringLiteral("demo"));
}

// The keys typed on into the question asked again after a refusal, stamped at exact times of the
// window system's clock (the test's own): the refused logon "wrong Enter" typed 100 ms a key, the
// question asked at the refusal, the times counted from that Enter. A burst of keys that began
// before the question could be seen never goes into it, not even its later keys (no logon with
// "o" or "78" as its password): the error line says so, and the password typed after a pause makes
// the logon. A burst begun after a pause is taken whole; Escape still cancels. Once a key went, a
// slow typist's next keys go with it, however slowly they come within a second of the last key
// (no logon with "emo"), with each key held down (the pause counts from its release) and with
// the window system's auto-repeat of a held key; the Enter among them neither sends nor says that
// the fields are empty, and the note stays.
void tst_LogonDialog::aBurstTypedOnIntoTheQuestionAfterARefusal_data()
{
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<int>("hold");
    QTest::addColumn<int>("repeatAfter");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("password");
    const QString demo = QStringLiteral("demo\r");
    auto row = [](const char *name, int refusal, const QString &typed, const QList<int> &times, bool taken,
                  int result, const QString &password, int hold = 0, int repeatAfter = 0) {
        QTest::newRow(name) << refusal << typed << times << hold << repeatAfter << taken << result << password;
    };
    row("the right password begun 0.15 s after a refusal at 20 ms, 120 ms a key", 20, demo, every(170, 120, 5),
        false, 1, "demo");
    row("the right password begun 0.3 s after a refusal at 20 ms, 120 ms a key", 20, demo, every(320, 120, 5),
        false, 1, "demo");
    row("the right password begun 0.15 s after a refusal at 150 ms, 120 ms a key", 150, demo, every(300, 120, 5),
        false, 1, "demo");
    row("the right password begun 0.3 s after a refusal at 250 ms, after a pause: taken whole", 250, demo,
        every(550, 120, 5), true, 1, "demo");
    row("2 Enter 4711 Enter typed ahead at 100 to 150 ms a key, refused at 30 ms", 30, QStringLiteral("2\r4711\r"),
        {100, 250, 350, 500, 600, 750, 850}, false, 1, "demo");
    row("12345678 Enter typed ahead at 80 ms a key, refused at 30 ms", 30, QStringLiteral("12345678\r"),
        every(80, 80, 9), false, 1, "demo");
    row("a user who reads the refusal for 0.6 s and then types: taken whole", 30, demo, every(630, 120, 5), true, 1,
        "demo");
    row("Escape typed on in a burst still cancels", 30, QStringLiteral("2\x1b"), {100, 200}, false, 0, QString());
    row("refused within 1 ms, 2 Enter typed on 10 ms a key", 1, QStringLiteral("2\r"), {10, 20}, false, 1, "demo");
    row("2 Enter typed after a pause, in the first moment of a late refusal", 700, QStringLiteral("2\r"), {710, 820},
        false, 1, "demo");
    // A slow typist, the first key in the refusal's first moment.
    row("the right password begun 0.16 s after a refusal at 20 ms, 600 ms a key", 20, demo, every(180, 600, 5), false,
        1, "demo");
    row("the right password begun 0.18 s after a refusal at 20 ms, 640 ms a key", 20, demo, every(200, 640, 5), false,
        1, "demo");
    row("the right password begun 0.2 s after a refusal at 20 ms, 900 ms a key", 20, demo, every(220, 900, 5), false,
        1, "demo");
    row("the right password begun 0.16 s after a refusal at 20 ms, 600 ms a key, each held 0.3 s", 20, demo,
        every(180, 600, 5), false, 1, "demo", 300);
    row("the right password begun 0.18 s after a refusal at 20 ms, 640 ms a key, each held 0.3 s", 20, demo,
        every(200, 640, 5), false, 1, "demo", 300);
    row("the right password begun 0.2 s after a refusal at 20 ms, 900 ms a key, each held 0.3 s", 20, demo,
        every(220, 900, 5), false, 1, "demo", 300);
    row("the right password begun 0.18 s after a refusal at 20 ms, 1.2 s a key, each held 0.4 s", 20, demo,
        every(200, 1200, 5), false, 1, "demo", 400);
    row("the right password begun 0.18 s after a refusal at 20 ms, 0.64 s a key, the Enter after 0.95 s, each held "
        "0.3 s and repeated after 0.25 s",
        20, demo, {200, 840, 1480, 2120, 3070}, false, 1, "demo", 300, 250);
    row("2 pressed before a refusal at 20 ms and held 0.6 s, the password 0.7 s after its release, 700 ms a key", 20,
        QStringLiteral("2demo\r"), {10, 1300, 2000, 2700, 3400, 4100}, false, 1, "demo", 600);
    row("a user who reads the refusal for 0.6 s and then types 640 ms a key, each held 0.3 s: taken whole", 30, demo,
        every(630, 640, 5), true, 1, "demo", 300);
}

void tst_LogonDialog::aBurstTypedOnIntoTheQuestionAfterARefusal()
{
    QFETCH(int, refusal);
    QFETCH(QString, typed);
    QFETCH(QList<int>, times);
    QFETCH(int, hold);
    QFETCH(int, repeatAfter);
    QFETCH(bool, taken);
    QFETCH(int, result);
    QFETCH(QString, password);
    const QString notice = QStringLiteral("Keys typed ahead were not taken.");
    unsigned long now = 100000;
    LogonDialog::setWindowSystemClock([&now] { return now; });
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    const unsigned long enterAt = now + 600;
    Driver logon;
    logon.when([this] { return isModal(); },
               [this, enterAt] {
                   edit("lineStdPassword")->setFocus();
                   typeAt(dialog->windowHandle(), enterAt, QStringLiteral("wrong\r"), every(-500, 100, 6));
               });
    QString user = QStringLiteral("demo");
    QString sent, state, message;
    QCOMPARE(dialog->requestLogonData(user, sent, state, message, QStringList()), 1);
    QVERIFY(logon.done());
    QCOMPARE(sent, QStringLiteral("wrong"));
    QVERIFY(!error().contains(notice));
    dialog->startLogonProgress();
    now = enterAt + refusal;
    dialog->stopLogonProgress(false);
    state = QStringLiteral("AUTH_FAIL");
    message = QStringLiteral("User or password wrong");
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QString fieldAfterTheKeys = QStringLiteral("(not asked)");
    QString lineAfterTheKeys;
    int acceptedAfterTheKeys = -1;
    Driver driver;
    driver.when([this] { return isModal() && QWindowSystemInterface::windowSystemEventsQueued() == 0; },
                [&] {
                    QCOMPARE(dialog->askedAt(), now);
                    QWindow *window = dialog->windowHandle();
                    typeAt(window, enterAt, typed, times, hold, repeatAfter);
                    QVERIFY(QTest::qWaitFor([] { return QWindowSystemInterface::windowSystemEventsQueued() == 0; }, 20000));
                    fieldAfterTheKeys = edit("lineStdPassword")->text();
                    lineAfterTheKeys = error();
                    acceptedAfterTheKeys = accepted.count();
                    // The user reads the error line and types the password, after a pause.
                    if (dialog->isAsking())
                        typeAt(window, enterAt + times.last() + hold + LogonDialog::kPauseAfterDroppedKeys,
                               QStringLiteral("demo\r"), every(0, 120, 5));
                });
    const int answered = dialog->requestLogonData(user, sent, state, message, QStringList());
    QVERIFY(driver.done());
    QCOMPARE(answered, result);
    QCOMPARE(accepted.count(), result);
    if (result == 1) {
        QCOMPARE(sent, password);
        QCOMPARE(user, QStringLiteral("demo"));
    }
    // Nothing sent by the keys typed on, and no complaint about empty fields.
    QCOMPARE(acceptedAfterTheKeys, taken ? 1 : 0);
    QCOMPARE(fieldAfterTheKeys, taken ? QStringLiteral("demo") : QString());
    QVERIFY2(lineAfterTheKeys.startsWith(QLatin1String("User or password wrong")), qPrintable(lineAfterTheKeys));
    QVERIFY2(!lineAfterTheKeys.contains(QLatin1String("PGM2408")), qPrintable(lineAfterTheKeys));
    QCOMPARE(lineAfterTheKeys.contains(notice), !taken);
}

// "wrong Enter 2 Enter" read in one go (a busy machine reads the keys typed meanwhile together):
// the page is the answer as it stood at the Enter; the keys after it, typed for what comes after
// the logon, are not part of it.
void tst_LogonDialog::keysAfterTheAcceptingEnterInOneGo()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    const QPair<Qt::Key, QString> w{Qt::Key_W, QStringLiteral("w")}, r{Qt::Key_R, QStringLiteral("r")},
        o{Qt::Key_O, QStringLiteral("o")}, n{Qt::Key_N, QStringLiteral("n")}, g{Qt::Key_G, QStringLiteral("g")},
        two{Qt::Key_2, QStringLiteral("2")}, enter{Qt::Key_Return, QStringLiteral("\r")};
    Driver driver;
    driver.when([this] { return isModal(); },
                [this, w, r, o, n, g, two, enter] {
                    edit("lineStdPassword")->setFocus();
                    queueKeys(dialog->windowHandle(), {w, r, o, n, g, enter, two, enter});
                });
    QString user = QStringLiteral("demo");
    QString password, state, message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QCOMPARE(user, QStringLiteral("demo"));
    QCOMPARE(password, QStringLiteral("wrong"));
}

void tst_LogonDialog::refusedAtOnceOnAnXDisplay()
{
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("refusedAtOnceTypedThroughTheXServer"), &skipped);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

// The same typed through an X server (xdotool, 10 ms a key), whose clock stamps the keys, against a
// caller that asks again within a millisecond of the refused logon: "demo Tab wrong Enter 2 Enter"
// make one logon, and the password typed once the refusal was read makes the second.
void tst_LogonDialog::refusedAtOnceTypedThroughTheXServer()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display, in the process refusedAtOnceOnAnXDisplay starts");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed (scripts/install-deps.sh installs it)");
    // The X server's time now, asked in a round trip.
    auto serverTime = [] {
        return static_cast<unsigned long>(reinterpret_cast<quintptr>(
            QGuiApplication::platformNativeInterface()->nativeResourceForScreen(QByteArrayLiteral("gettimestamp"),
                                                                                QGuiApplication::primaryScreen())));
    };
    for (int round = 1; round <= 3; ++round) {
        dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr,
                                               LogonDialog::Standard);
        QProcess typist;
        typist.setProcessChannelMode(QProcess::MergedChannels);
        auto type = [&](const QString &keys) {
            typist.start(xdotool, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("10")}
                                      + keys.split(QLatin1Char(' ')));
        };
        Driver first(120000);
        first.when([this] {
            return isModal() && QGuiApplication::focusWindow() == dialog->windowHandle()
                   && ZavTest::xInputFocus() == dialog->winId();
        },
                   [&] {
                       edit("lineStdUser")->setFocus();
                       type(QStringLiteral("d e m o Tab w r o n g Return 2 Return"));
                   });
        QString user, password, state, message;
        QStringList logons;
        QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
        QVERIFY(first.done());
        logons << password;
        // Refused at once.
        dialog->startLogonProgress();
        dialog->stopLogonProgress(false);
        state = QStringLiteral("AUTH_FAIL");
        message = QStringLiteral("User or password wrong");
        QString typedAhead = QStringLiteral("(not asked)");
        Driver second(120000);
        // Once the typist has ended, all its keys have been read, and the user has read the
        // refusal and paused after the last key typed ahead: the right password.
        unsigned long typistEnded = 0;
        second.when([&] {
            if (!isModal() || typist.state() != QProcess::NotRunning
                || QWindowSystemInterface::windowSystemEventsQueued() != 0)
                return false;
            const unsigned long time = serverTime();
            if (typistEnded == 0)
                typistEnded = time;
            return time - typistEnded > unsigned(LogonDialog::kPauseAfterDroppedKeys)
                   && time - dialog->askedAt() > unsigned(LogonDialog::kSeeingMoment);
        },
                    [&] {
                        QCoreApplication::processEvents();
                        typedAhead = edit("lineStdPassword")->text();
                        type(QStringLiteral("n e w Return"));
                    });
        QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
        QVERIFY2(second.done(), qPrintable(QStringLiteral("round %1: asked again, no more").arg(round)));
        logons << password;
        QVERIFY(typist.state() == QProcess::NotRunning || typist.waitForFinished(60000));
        QCOMPARE(typedAhead, QString());
        QCOMPARE(logons, QStringList({"wrong", "new"}));
        QCOMPARE(user, QStringLiteral("demo"));
        dialog.reset();
    }
}

// Expired password ---------------------------------------------------------------------------------

void tst_LogonDialog::expiredPassword_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("hostMessage");
    QTest::addColumn<QString>("shown");
    QTest::newRow("standard logon, the host's success message")
        << int(LogonDialog::Standard) << QStringLiteral("Password changed") << QStringLiteral("Password changed");
    QTest::newRow("numeric logon returns to its page, with the success text")
        << int(LogonDialog::Numeric) << QString() << QStringLiteral("PGM3343");
}

void tst_LogonDialog::expiredPassword()
{
    QFETCH(int, type);
    QFETCH(QString, hostMessage);
    QFETCH(QString, shown);
    HostSimulator sim(envelopeHost());
    sim.setResponder([hostMessage](const Telegram &) {
        return QList<QByteArray>{changeAnswer(QStringLiteral("*CHG_SUCCESS"), hostMessage, QString())};
    });
    QVERIFY(sim.start(0, true));
    auto config = hostConfig(sim.port());
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr,
                                           LogonDialog::LogonType(type));
    dialog->setConfig(config.get());

    const bool numeric = type == LogonDialog::Numeric;
    Driver driver;
    driver.when([this] { return isModal() && page() == 2; },
                [this] {
                    QCOMPARE(dialog->getLogonType(), LogonDialog::ChangePassword);
                    QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(edit("lineEditOldPW")));
                    QTest::keyClicks(edit("lineEditOldPW"), QStringLiteral("old"));
                    QTest::keyClicks(edit("lineEditNewPW"), QStringLiteral("new1"));
                    QTest::keyClicks(edit("lineEditNewPWVerify"), QStringLiteral("new2"));
                    QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton);
                })
        .when([this] { return isModal() && error() == QLatin1String("PGM3344"); },
              [this] {
                  QCOMPARE(page(), 2);
                  QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(edit("lineEditNewPW")));
                  edit("lineEditNewPWVerify")->clear();
                  QTest::keyClicks(edit("lineEditNewPWVerify"), QStringLiteral("new1"));
                  QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton);
              })
        .when([this, numeric] { return isModal() && page() == (numeric ? 1 : 0); }, [this] {
                  // The offscreen platform keeps its focus window across hide and show, so Qt
                  // never hears that the re-shown dialog is active again.
                  QApplication::setActiveWindow(dialog.get());
              })
        .when([this] { return isModal() && dialog->isActiveWindow(); },
              [this, numeric, shown] {
                  QCOMPARE(error(), shown);
                  QVERIFY(!child<QToolButton>("buttonError")->isVisible());
                  QLineEdit *field = edit(numeric ? "lineNumericUser" : "lineStdPassword");
                  field->setFocus();
                  if (numeric)
                      field->clear();
                  QTest::keyClicks(field, numeric ? QStringLiteral("42") : QStringLiteral("new1"));
                  QTest::keyClick(field, Qt::Key_Return);
              });

    QString user = numeric ? QStringLiteral("#42") : QStringLiteral("BOB");
    QString password;
    QString state = QStringLiteral("AUTH_EXPIRED");
    QString message = QStringLiteral("Password expired");
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 1);
    QVERIFY(driver.done());
    QCOMPARE(dialog->getLogonType(), LogonDialog::LogonType(type));
    QCOMPARE(user, numeric ? QStringLiteral("#42") : QStringLiteral("BOB"));
    QCOMPARE(password, numeric ? QStringLiteral("#42") : QStringLiteral("new1"));

    QCOMPARE(sim.telegramCount(), 1);
    const QDomElement parm = receivedDocument(sim).documentElement().firstChildElement(QStringLiteral("Request"))
                                 .firstChildElement(QStringLiteral("PARM"));
    QCOMPARE(parm.firstChildElement(QStringLiteral("USER")).text(), numeric ? QStringLiteral("#42") : QStringLiteral("BOB"));
    QCOMPARE(parm.firstChildElement(QStringLiteral("OLDPASS")).text(), QStringLiteral("old"));
    QCOMPARE(parm.firstChildElement(QStringLiteral("NEWPASS")).text(), QStringLiteral("new1"));
    QCOMPARE(parm.firstChildElement(QStringLiteral("LANGUAGE")).text(), QStringLiteral("ENU"));
}

void tst_LogonDialog::refusedChangeStaysOnThePage_data()
{
    QTest::addColumn<QString>("hostMessage");
    QTest::addColumn<QString>("longMessage");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a refusal shows the host's message and offers its details")
        << QStringLiteral("Too short") << QStringLiteral("At least&N 8 characters") << QStringLiteral("Too short");
    QTest::newRow("a refusal without any message is still a refusal")
        << QString() << QString() << QStringLiteral("The host refused the password change.");
}

void tst_LogonDialog::refusedChangeStaysOnThePage()
{
    QFETCH(QString, hostMessage);
    QFETCH(QString, longMessage);
    QFETCH(QString, shown);
    HostSimulator sim(envelopeHost());
    sim.setResponder([=](const Telegram &) {
        return QList<QByteArray>{changeAnswer(QStringLiteral("*CHG_FAILED"), hostMessage, longMessage)};
    });
    QVERIFY(sim.start(0, true));
    auto config = hostConfig(sim.port());
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    dialog->setConfig(config.get());

    QString details;
    Driver driver;
    driver.when([this] { return isModal() && page() == 2; },
                [this] {
                    QTest::keyClicks(edit("lineEditOldPW"), QStringLiteral("old"));
                    QTest::keyClicks(edit("lineEditNewPW"), QStringLiteral("n"));
                    QTest::keyClicks(edit("lineEditNewPWVerify"), QStringLiteral("n"));
                    QTest::keyClick(edit("lineEditNewPWVerify"), Qt::Key_Return);
                })
        .when([this, shown] { return error() == shown; },
              [this] {
                  QCOMPARE(page(), 2);
                  QVERIFY(child<QToolButton>("buttonError")->isVisible()); // the long message, also when empty
                  QTest::mouseClick(child<QToolButton>("buttonError"), Qt::LeftButton);
              })
        .when([] { return qobject_cast<InfoDialog *>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                  auto *info = qobject_cast<InfoDialog *>(QApplication::activeModalWidget());
                  details = info->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText();
                  info->accept();
              })
        .when([this] { return isModal(); }, [this] { QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton); });

    QString user = QStringLiteral("BOB"), password, state = QStringLiteral("AUTH_EXPI"), message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 0);
    QVERIFY(driver.done());
    QCOMPARE(details, QString(longMessage).replace(QLatin1String("&N "), QLatin1String("\n")));
    QCOMPARE(dialog->getLogonType(), LogonDialog::ChangePassword);
}

void tst_LogonDialog::changeWithoutHostOrConfig()
{
    dialog = std::make_unique<LogonDialog>(QStringLiteral("T"), QStringLiteral("Duravo"), nullptr, LogonDialog::Standard);
    bool success = true;
    QCOMPARE(dialog->sendChangePasswordRequest(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), success),
             QStringLiteral("Missing configuration to create the service request"));

    // A host that does not answer: the channel's message, and no details to offer.
    LogonInternal::setPasswordChangeTimeout(300);
    Options silent = envelopeHost();
    silent.silent = true;
    HostSimulator quiet(silent);
    QVERIFY(quiet.start(0, true));
    auto config = hostConfig(quiet.port());
    dialog->setConfig(config.get());
    QString channelMessage;
    Driver driver;
    driver.when([this] { return isModal() && page() == 2; },
                [this] {
                    for (const char *name : {"lineEditOldPW", "lineEditNewPW", "lineEditNewPWVerify"})
                        QTest::keyClicks(edit(name), QStringLiteral("x"));
                    QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton);
                })
        .when([this] { return !error().isEmpty() && isModal(); },
              [&] {
                  channelMessage = error();
                  QVERIFY(!child<QToolButton>("buttonError")->isVisible());
                  dialog->reject();
              });
    QString user = QStringLiteral("U"), password, state = QStringLiteral("AUTH_EXPIRED"), message;
    QCOMPARE(dialog->requestLogonData(user, password, state, message, QStringList()), 0);
    LogonInternal::setPasswordChangeTimeout(5000);
    QVERIFY(driver.done());
    QVERIFY(!channelMessage.isEmpty());
    QVERIFY(channelMessage != QLatin1String("The host refused the password change."));
}

QTEST_MAIN(tst_LogonDialog)
#include "tst_logondialog.moc"
