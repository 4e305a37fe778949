// The embeddable logon widget: its pages driven by keys, the checks before accepting, signals,
// error line and details, option slide, colours and retranslation; and the password change at
// the host through its static request, against the host simulator.

#include "logonwidget.h"

#include "infodialog.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "logontestsupport.h"
#include "passwordchangerequest.h"
#include "testsupport.h"
#include "zavconfig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace LogonTest;
using namespace ZavHostSim;

// Drives a shown LogonWidget with synthesized keys and clicks, and checks the outcome through
// child widgets found by object name and through signal spies. Page tests begin with showWidget,
// which replaces the shared widget and waits until its window is active, because the focus checks
// depend on that. The password change tests need no widget: they start a simulated host, build a
// configuration for its port with hostConfig, call the static request and compare the returned
// flag and the two output texts. Slide duration and request time-out are set through static
// functions and outlive a single test, so a test that alters one has to put it back.
class tst_LogonWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnTheChangePasswordPage();
    void standardPageChecksBeforeAccepting();
    void numericPage();
    void changePasswordPage();
    void cancelAndProgress();
    void errorLineAndDetails();
    void optionSlide();
    void sessionColour();
    void retranslateRestoresTheFormTexts();

    void passwordChange_data();
    void passwordChange();
    void passwordChangeRequestDocument();
    void passwordChangeFailures();

private:
    // Searches at any depth below the current widget. The name and the type must both match the
    // form, because findChild gives null otherwise and the callers use the result without a check.
    template<class T>
    T *child(const char *name) const
    {
        return widget->findChild<T *>(QLatin1String(name));
    }
    void showWidget(LogonWidget::LogonType type);
    std::unique_ptr<ZAVConfig> hostConfig(quint16 port, bool ssl = false);

    // Pointers obtained through child() are valid only until this is replaced or reset.
    std::unique_ptr<LogonWidget> widget;
    // Holds the configuration paths built by hostConfig for the whole run; the directory is
    // removed with the test object.
    QTemporaryDir dir;
};

void tst_LogonWidget::initTestCase()
{
    // Keeps the polling for the end of a slide short. optionSlide also relies on this being well
    // below its fixed wait of 200 ms.
    LogonWidget::setSlideDuration(30);
    LogonInternal::setPasswordChangeTimeout(5000);
}

void tst_LogonWidget::init()
{
    widget.reset();
}

void tst_LogonWidget::cleanup()
{
    // A failed check returns from the test function at once, so the widget is dropped here, where
    // it happens after a failure too.
    widget.reset();
}

void tst_LogonWidget::showWidget(LogonWidget::LogonType type)
{
    widget = std::make_unique<LogonWidget>(nullptr, type);
    widget->show();
    widget->activateWindow();
    // QApplication::focusWidget() stays null while no window of the application is active, so the
    // focus comparisons need this wait. A failure here is recorded but returns only from this
    // helper, not from the calling test.
    QVERIFY(QTest::qWaitForWindowActive(widget.get(), ZavTest::hangBoundMs()));
}

// The port is part of the file name, so port 50123 gives inst_50123_CFG.xml and two simulators in
// one test get separate configurations. The caller owns the result and must keep it alive during
// the request, which takes a plain pointer.
std::unique_ptr<ZAVConfig> tst_LogonWidget::hostConfig(quint16 port, bool ssl)
{
    auto config = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("inst_%1_CFG.xml").arg(port)));
    config->setDefaultGroupPrefix(QStringLiteral("Profile"));
    config->setDefaultValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    config->setDefaultValue(QStringLiteral("MLTSRVPORT1"), QString::number(port));
    config->setDefaultValue(QStringLiteral("UseSSL"), ssl);
    // The language is an absolute key, outside the default group.
    config->setValue(QStringLiteral("General/Language"), QStringLiteral("de"));
    // The default differs from the value set above, so the two can be told apart:
    // passwordChangeRequestDocument expects DE in the request, and FR would mean that the default
    // had won.
    config->setDefaultValue(QStringLiteral("General/Language"), QStringLiteral("fr"));
    return config;
}

void tst_LogonWidget::startsOnTheChangePasswordPage()
{
    showWidget(LogonWidget::ChangePassword);
    QCOMPARE(child<QStackedWidget>("stckWdgInput")->currentIndex(), 2);
    for (const char *name : {"lineEditOldPW", "lineEditNewPW", "lineEditNewPWVerify"})
        QVERIFY(child<QLineEdit>(name)->text().isEmpty());
    // Focus may settle only in the event loop, so it is polled. The cast is needed because both
    // sides of the comparison must have the same type.
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(child<QLineEdit>("lineEditOldPW")));
    // Operations on the "current page" act on the standard page until one is chosen.
    widget->setFocusToFirstInput();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(child<QLineEdit>("lineStdUser")));
}

void tst_LogonWidget::standardPageChecksBeforeAccepting()
{
    showWidget(LogonWidget::Standard);
    QSignalSpy accepted(widget.get(), &LogonWidget::signalAccepted);
    auto *user = child<QLineEdit>("lineStdUser");
    auto *password = child<QLineEdit>("lineStdPassword");
    auto *error = child<QLabel>("labelErrorMessage");

    // Starting on the password field makes the next focus check meaningful: only the refused
    // accept can have put the focus on the empty user field.
    password->setFocus();
    QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(user));
    // With no translator installed a phrase appears as its own number, here and in the other tests
    // that compare PGM texts.
    QCOMPARE(error->text(), QStringLiteral("PGM2408"));

    QTest::keyClicks(user, QStringLiteral("bob"));
    // Return with a name but no password moves on to the password field and accepts nothing.
    QTest::keyClick(user, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(password));
    QCOMPARE(accepted.count(), 0);

    QTest::keyClicks(password, QStringLiteral("geheim"));
    QSignalSpy finished(widget.get(), &LogonWidget::signalFinished);
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(finished.count(), 1);
    // The signal carries 1 for an accepted logon; cancelAndProgress expects 0 for a cancelled one.
    QCOMPARE(finished.first().first().toInt(), 1);
    QCOMPARE(widget->getUserName(), QStringLiteral("bob"));
    QCOMPARE(widget->getPassword(), QStringLiteral("geheim"));
    // A new password exists only on the change password page, so it is empty here.
    QCOMPARE(widget->getNewPassword(), QString());

    // Setting a name also empties the password field, so the password typed for bob does not stay
    // beside alice.
    widget->setUserName(QStringLiteral("alice"));
    QCOMPARE(user->text(), QStringLiteral("alice"));
    QVERIFY(password->text().isEmpty());
}

void tst_LogonWidget::numericPage()
{
    showWidget(LogonWidget::Numeric);
    QCOMPARE(child<QStackedWidget>("stckWdgInput")->currentIndex(), 1);
    auto *user = child<QLineEdit>("lineNumericUser");
    QSignalSpy accepted(widget.get(), &LogonWidget::signalAccepted);

    // Without setUserPrefix the prefix is #, so it is cut from the front and the field shows 4711.
    widget->setUserName(QStringLiteral("#4711"));
    QCOMPARE(user->text(), QStringLiteral("4711"));
    widget->setUserName(QStringLiteral("12#3"));
    QCOMPARE(user->text(), QStringLiteral("12#3")); // the prefix goes only at the start
    // The prefix is stripped for display and put back on reading: U99 shows as 99 and getUserName
    // returns U99. This page has no password field of its own in play, and getPassword returns the
    // same text as the user name.
    widget->setUserPrefix(QStringLiteral("U"));
    widget->setUserName(QStringLiteral("U99"));
    QCOMPARE(user->text(), QStringLiteral("99"));
    QCOMPARE(widget->getUserName(), QStringLiteral("U99"));
    QCOMPARE(widget->getPassword(), QStringLiteral("U99"));

    // Accepted only from the field or the OK button.
    child<QPushButton>("buttonNumericMore")->show();
    // A hidden button cannot take the focus, hence the show() before. The field still holds 99, so
    // the refusal below comes from the focus alone.
    child<QPushButton>("buttonNumericMore")->setFocus();
    widget->prepareAccept();
    QCOMPARE(accepted.count(), 0);
    user->setFocus();
    widget->prepareAccept();
    QCOMPARE(accepted.count(), 1);
    // With the focus in place but no number, nothing is accepted and the count stays at 1.
    user->clear();
    widget->prepareAccept();
    QCOMPARE(accepted.count(), 1);
}

void tst_LogonWidget::changePasswordPage()
{
    showWidget(LogonWidget::Standard);
    // The page is chosen by a call and not by the constructor, because until setLogonType is
    // called the functions for the current page work on the standard page, as
    // startsOnTheChangePasswordPage shows.
    widget->setLogonType(LogonWidget::ChangePassword);
    QSignalSpy accepted(widget.get(), &LogonWidget::signalAccepted);
    auto *oldPw = child<QLineEdit>("lineEditOldPW");
    auto *newPw = child<QLineEdit>("lineEditNewPW");
    auto *verify = child<QLineEdit>("lineEditNewPWVerify");

    QTest::keyClicks(oldPw, QStringLiteral("old"));
    // The middle field is left empty while the fields around it are filled, so the focus has to
    // jump back to it and not simply to the first field.
    QTest::keyClicks(verify, QStringLiteral("new1"));
    QTest::keyClick(verify, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(newPw)); // the first empty field

    QTest::keyClicks(newPw, QStringLiteral("new2"));
    // Moves the focus away from the new password field, so that its return there after the
    // mismatch of new2 and new1 can be seen.
    verify->setFocus();
    QTest::keyClick(verify, Qt::Key_Return);
    // The mismatch goes to the error line of the standard page.
    QCOMPARE(child<QLabel>("labelErrorMessage")->text(), QStringLiteral("PGM3344"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(newPw));
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(newPw->text(), QStringLiteral("new2")); // nothing is cleared

    newPw->clear();
    QTest::keyClicks(newPw, QStringLiteral("new1"));
    QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    // Accepting puts the focus back on the first field but leaves the texts, which the getters
    // below still read.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(oldPw));
    QCOMPARE(widget->getPassword(), QStringLiteral("old"));
    QCOMPARE(widget->getNewPassword(), QStringLiteral("new1"));
    QCOMPARE(widget->getUserName(), QString());
    // The code is compared with regard to letter case.
    QVERIFY(LogonWidget::isAuthenticationExpired(QStringLiteral("AUTH_EXPIRED")));
    QVERIFY(!LogonWidget::isAuthenticationExpired(QStringLiteral("auth_expired")));
}

void tst_LogonWidget::cancelAndProgress()
{
    showWidget(LogonWidget::Standard);
    // Both signals write into one list because separate spies would not show which came first.
    QStringList order;
    connect(widget.get(), &LogonWidget::signalFinished, this, [&](int r) { order << QStringLiteral("finished %1").arg(r); });
    connect(widget.get(), &LogonWidget::signalRejected, this, [&] { order << QStringLiteral("rejected"); });
    QSignalSpy started(widget.get(), &LogonWidget::signalLogonProgressStarted);
    QSignalSpy stopped(widget.get(), &LogonWidget::signalLogonProgressStopped);

    auto *cancel = child<QPushButton>("cancelButton");
    auto *bar = child<QProgressBar>("progressBar");
    widget->startLogonProgress();
    QCOMPARE(started.count(), 1);
    QVERIFY(!cancel->isEnabled());
    QVERIFY(!child<QGroupBox>("groupBoxStdLogon")->isEnabled());
    QVERIFY(bar->isVisible());
    // With a minimum and maximum of 0 a QProgressBar shows a busy indicator instead of a
    // percentage.
    QCOMPARE(bar->maximum(), 0);
    // The button is disabled during the progress, so the click must produce neither signal.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(order.isEmpty());

    widget->stopLogonProgress(false);
    QCOMPARE(stopped.count(), 1);
    // The argument of stopLogonProgress is passed on unchanged in the signal.
    QCOMPARE(stopped.first().first().toBool(), false);
    QVERIFY(!bar->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(order, (QStringList{QStringLiteral("finished 0"), QStringLiteral("rejected")}));
}

void tst_LogonWidget::errorLineAndDetails()
{
    showWidget(LogonWidget::Standard);
    auto *error = child<QLabel>("labelErrorMessage");
    auto *button = child<QToolButton>("buttonError");

    // The label shows the trimmed text. With an empty detail list the details button stays hidden,
    // and the focus goes to the password for another try.
    widget->setErrorMessage(QStringLiteral("  Wrong password  "), QStringList());
    QCOMPARE(error->text(), QStringLiteral("Wrong password"));
    QVERIFY(!button->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(child<QLineEdit>("lineStdPassword")));

    widget->setErrorMessage(QStringLiteral(" Refused "), {QStringLiteral("first"), QStringLiteral("second")});
    QVERIFY(button->isVisible());

    // Becomes null by itself when the dialog is destroyed, which is what the check after the click
    // relies on.
    QPointer<InfoDialog> shown;
    QString message;
    QString details;
    bool toggleHidden = false;
    // The click below does not return until the dialog is closed, so the checks are registered
    // beforehand and run while it is open. The action ends with accept(), which lets the click
    // return.
    Driver driver;
    driver.when([&] { return qobject_cast<InfoDialog *>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    shown = qobject_cast<InfoDialog *>(QApplication::activeModalWidget());
                    // Texts are copied out here because the dialog no longer exists when they are
                    // compared.
                    message = shown->findChild<QLabel *>(QStringLiteral("labelMessage"))->text();
                    details = shown->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText();
                    toggleHidden = !shown->findChild<QPushButton *>(QStringLiteral("mDetailAction"))->isVisible();
                    QCOMPARE(shown->size(), QSize(500, 350));
                    QVERIFY(shown->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->isVisible());
                    shown->accept();
                });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!driver.gaveUp());
    QCOMPARE(message, QStringLiteral(" Refused ")); // the stored message keeps its blanks
    // The entries of the list are separated by an empty line.
    QCOMPARE(details, QStringLiteral("first\n\nsecond"));
    QVERIFY(toggleHidden);
    QVERIFY(!shown); // destroyed when closed

    // An empty message hides the button even though details are given.
    widget->setErrorMessage(QString(), {QStringLiteral("x")});
    QVERIFY(error->text().isEmpty());
    QVERIFY(!button->isVisible());
}

void tst_LogonWidget::optionSlide()
{
    showWidget(LogonWidget::Standard);
    auto *more = child<QPushButton>("buttonStdMore");
    auto *label = child<QLabel>("labelStdMore");
    auto *area = child<QWidget>("widgetStdMore");
    // There is nothing to slide open before an option widget is set, so button and label are
    // hidden.
    QVERIFY(!more->isVisible() && !label->isVisible());

    auto *option = new QComboBox;
    widget->setOptionWidget(option);
    QVERIFY(more->isVisible() && label->isVisible());
    // The option starts closed: disabled, in an area of height 0.
    QVERIFY(!option->isEnabled());
    QCOMPARE(area->maximumHeight(), 0);

    widget->animateButtonMoreClick();
    // The next checks are made without waiting, so they also require that the label changes no
    // earlier than the slide reaches its end. PGM2986 marks the open state, PGM2984 the closed
    // one.
    ZAV_TRY_COMPARE(label->text(), QStringLiteral("PGM2986"));
    QVERIFY(option->isEnabled());
    QCOMPARE(area->maximumHeight(), 80);

    widget->animateButtonMoreClick(); // open already: nothing
    // Far longer than the 30 ms slide, so a slide started by mistake would have finished and
    // changed the label by now.
    QTest::qWait(200);
    QCOMPARE(label->text(), QStringLiteral("PGM2986"));

    QTest::mouseClick(more, Qt::LeftButton);
    // Closing disables the option at once, before the slide has ended.
    QVERIFY(!option->isEnabled());
    QTest::mouseClick(more, Qt::LeftButton); // during the slide: changes nothing
    ZAV_TRY_COMPARE(label->text(), QStringLiteral("PGM2984"));
    QCOMPARE(area->maximumHeight(), 0);
    QVERIFY(!option->isEnabled());

    delete option; // the guarded pointer forgets it
    QTest::mouseClick(more, Qt::LeftButton);
    // The slide still opens when the option widget is gone.
    ZAV_TRY_COMPARE(label->text(), QStringLiteral("PGM2986"));
}

void tst_LogonWidget::sessionColour()
{
    showWidget(LogonWidget::Standard);
    auto *group = child<QGroupBox>("groupBoxStdLogon");
    // White and an invalid colour are both ignored, so no style sheet appears.
    widget->setSessionColor(QColor(Qt::white));
    widget->setSessionColor(QColor());
    QVERIFY(group->styleSheet().isEmpty());
    widget->setSessionColor(QColor(0x12, 0xab, 0x34));
    // The components are written as lower-case hex pairs: 0x12, 0xab, 0x34 give #12ab34. The group
    // boxes of all three pages get the same sheet.
    QCOMPARE(group->styleSheet(), QStringLiteral("QGroupBox, QLabel { color: #12ab34; }"));
    QCOMPARE(child<QGroupBox>("groupBoxChgPassword")->styleSheet(), group->styleSheet());
    widget->setSessionColor(QColor(Qt::white)); // a sheet set before stays
    QCOMPARE(child<QGroupBox>("groupBoxNumericLogon")->styleSheet(), group->styleSheet());
}

void tst_LogonWidget::retranslateRestoresTheFormTexts()
{
    PhraseTranslator translator;
    translator.phrases = {{QStringLiteral("PGM2985"), QStringLiteral("Profile %1")},
                          {QStringLiteral("PGM3362"), QStringLiteral("Logon")},
                          {QStringLiteral("PGM2984"), QStringLiteral("More")},
                          {QStringLiteral("PGM2986"), QStringLiteral("Less")}};
    // Has to be in place before the widget is built and its texts are looked up.
    QCoreApplication::installTranslator(&translator);
    showWidget(LogonWidget::Numeric);
    // The name fills the %1 of phrase PGM2985, so WMS gives "Profile WMS".
    widget->setLabelProfileName(QStringLiteral("WMS"));
    QCOMPARE(child<QGroupBox>("groupBoxNumericLogon")->title(), QStringLiteral("Profile WMS"));
    widget->setUserPrefix(QStringLiteral("U"));
    widget->setErrorMessage(QStringLiteral("bad"), QStringList());
    widget->setOptionWidget(new QComboBox);
    widget->animateButtonMoreClick();
    ZAV_TRY_COMPARE(child<QLabel>("labelNumericMore")->text(), QStringLiteral("Less"));

    // Goes back to the form's own texts: the error is cleared, the prefix label reads # although U
    // was set, and both option labels read More although the options are open. The title with the
    // profile name is kept.
    widget->retranslate();
    // Can go before the checks, because the labels already hold the translated texts.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(child<QLabel>("labelErrorMessage")->text().isEmpty());
    QCOMPARE(child<QLabel>("labelNumericMore")->text(), QStringLiteral("More"));
    QCOMPARE(child<QLabel>("labelStdMore")->text(), QStringLiteral("More"));
    QCOMPARE(child<QLabel>("labelNumericUserPrefix")->text(), QStringLiteral("#"));
    QCOMPARE(child<QGroupBox>("groupBoxStdLogon")->title(), QStringLiteral("Logon"));
    QCOMPARE(child<QGroupBox>("groupBoxNumericLogon")->title(), QStringLiteral("Profile WMS"));
}

// Password change at the host --------------------------------------------------------------------

void tst_LogonWidget::passwordChange_data()
{
    // The column names and types must match the QFETCH lines in passwordChange. String literals in
    // the rows are stored as QString.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("longMessage");

    QTest::newRow("success with the host's message")
        << changeAnswer("*CHG_SUCCESS", "Password changed", "") << true << "Password changed" << "";
    // The expected text comes from the translator that passwordChange installs for PGM3343.
    QTest::newRow("success without a message gives the success text")
        << changeAnswer("*CHG_SUCCESS", "", "") << true << "Changed (PGM3343)" << "";
    // A marker and the blank after it together become one line break: "&N Rule one&P Rule two"
    // turns into "\nRule one\nRule two".
    QTest::newRow("a refusal carries the host's texts")
        << changeAnswer("*CHG_FAILED", "Too short", "&N Rule one&P Rule two") << false << "Too short"
        << "\nRule one\nRule two";
    // The success text stands in for a missing message only on success; a refusal leaves both
    // texts empty.
    QTest::newRow("a refusal without a message stays a refusal")
        << changeAnswer("*CHG_FAILED", "", "") << false << "" << "";
    QTest::newRow("the success code in other letter case is a refusal")
        << changeAnswer("*chg_success", "x", "") << false << "x" << "";
    // &N is followed by b and not by a blank, and &n is lower case, so both stay; only "&B "
    // becomes a line break. The empty result code counts as a refusal.
    QTest::newRow("markers without their blank or in lower case stay")
        << changeAnswer("", "", "a&Nb&n c&B d") << false << "" << "a&Nb&n c\nd";
    QTest::newRow("an answer without PARM is a refusal with empty texts")
        << QByteArray("<Response><OTHER/></Response>") << false << "" << "";
}

void tst_LogonWidget::passwordChange()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QString, longMessage);

    PhraseTranslator translator;
    translator.phrases = {{QStringLiteral("PGM3343"), QStringLiteral("Changed (PGM3343)")}};
    QCoreApplication::installTranslator(&translator);
    HostSimulator sim(envelopeHost());
    sim.setResponder([answer](const Telegram &) { return QList<QByteArray>{answer}; });
    // The simulator must be running before hostConfig is called, because its port is read back
    // from it.
    QVERIFY(sim.start(0, true));
    auto config = hostConfig(sim.port());

    // A start value that no row expects shows that the request really wrote the text, even where
    // the result is empty.
    QString gotMessage = QStringLiteral("unset");
    QString gotLong = QStringLiteral("unset");
    const bool result = LogonWidget::sendChangePasswordRequest(QStringLiteral("BOB"), QStringLiteral("old1"),
                                                               QStringLiteral("new2"), config.get(), gotMessage, gotLong);
    // Removed before the comparisons, because a failing one returns from the function at once.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(result, success);
    QCOMPARE(gotMessage, message);
    QCOMPARE(gotLong, longMessage);
    // One telegram per request: neither success nor refusal leads to a second attempt.
    QCOMPARE(sim.telegramCount(), 1);
    // Null here means that no override cursor is left over after the request.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_LogonWidget::passwordChangeRequestDocument()
{
    // Declared first so that the directory outlives everything that writes into it.
    QTemporaryDir logs;
    LogModule::init({{QStringLiteral("InstanceLogPath"), logs.path()}, {QStringLiteral("logLevel"), 4}});
    HostSimulator sim(envelopeHost());
    sim.setResponder([](const Telegram &) { return QList<QByteArray>{changeAnswer("*CHG_SUCCESS", "ok", "")}; });
    QVERIFY(sim.start(0, true));
    auto config = hostConfig(sim.port());
    QString message;
    QString longMessage;
    // The passwords contain &, <, > and a quote, which have a special meaning in XML; the name
    // contains a blank. They must come back unchanged when the received document is parsed.
    QVERIFY(LogonWidget::sendChangePasswordRequest(QStringLiteral("bob smith"), QStringLiteral("Alt&<1>"),
                                                   QStringLiteral("Neu\"2"), config.get(), message, longMessage));

    const QDomDocument doc = receivedDocument(sim);
    QCOMPARE(doc.documentElement().tagName(), QStringLiteral("KRTSRVRQS"));
    QCOMPARE(doc.documentElement().attribute(QStringLiteral("jobtype")), QStringLiteral("CLD"));
    const QDomElement request = doc.documentElement().firstChildElement(QStringLiteral("Request"));
    QCOMPARE(request.attribute(QStringLiteral("pgm")), QStringLiteral("LGPGM2727"));
    QCOMPARE(request.attribute(QStringLiteral("func")), QStringLiteral("CHGUSRPWD"));
    QCOMPARE(request.attribute(QStringLiteral("version")), QStringLiteral("V01R01M01"));
    // The configured "de" is sent in upper case, here and in the LANGUAGE element.
    QCOMPARE(request.attribute(QStringLiteral("language")), QStringLiteral("DE"));
    const QDomElement parm = request.firstChildElement(QStringLiteral("PARM"));
    // Each child is noted as TAG=text, so one comparison covers names, values, order and the
    // absence of further elements.
    QStringList children;
    for (QDomElement e = parm.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children << e.tagName() + QLatin1Char('=') + e.text();
    QCOMPARE(children, (QStringList{QStringLiteral("USER=bob smith"), QStringLiteral("OLDPASS=Alt&<1>"),
                                    QStringLiteral("NEWPASS=Neu\"2"), QStringLiteral("LANGUAGE=DE")}));

    // Neither password reaches the product log, whatever its level.
    QVERIFY(LogFileThread::getInstance()->waitForFlushed());
    QString all;
    QDirIterator it(logs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    // Logging ends before the checks, so a failing check cannot leave it running on a directory
    // that is about to be removed.
    LogModule::deInit(true);
    // This proves that the log was written and read; with an empty log the checks for absent
    // passwords would pass without meaning. On failure the last 2000 characters are printed.
    QVERIFY2(all.contains(QLatin1String("Change password finished. Message: ok")), qPrintable(all.right(2000)));
    // Covers the plain and the escaped form alike, since an escaped & also begins with that
    // character. The quote in the other password changes when escaped, so that one needs two
    // checks.
    QVERIFY(!all.contains(QLatin1String("Alt&")));
    QVERIFY(!all.contains(QLatin1String("Neu\"2")));
    QVERIFY(!all.contains(QLatin1String("Neu&quot;2")));
}

void tst_LogonWidget::passwordChangeFailures()
{
    QString message = QStringLiteral("unset");
    QString longMessage = QStringLiteral("unset");
    // Without a configuration the call fails with a fixed message and leaves the long text as it
    // was.
    QVERIFY(!LogonWidget::sendChangePasswordRequest(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                                    nullptr, message, longMessage));
    QCOMPARE(message, QStringLiteral("Missing configuration to create the service request"));
    QCOMPARE(longMessage, QStringLiteral("unset"));

    // A host that never answers: the channel's time-out, the long message untouched.
    LogonInternal::setPasswordChangeTimeout(300);
    Options silent = envelopeHost();
    silent.silent = true;
    HostSimulator quiet(silent);
    QVERIFY(quiet.start(0, true));
    auto config = hostConfig(quiet.port());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!LogonWidget::sendChangePasswordRequest(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                                    config.get(), message, longMessage));
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(!message.isEmpty());
    QCOMPARE(longMessage, QStringLiteral("unset"));

    // With SSL the channel speaks TLS to the host: this one does not, so the request fails.
    LogonInternal::setPasswordChangeTimeout(2000);
    HostSimulator plain(envelopeHost());
    plain.setResponder([](const Telegram &) { return QList<QByteArray>{changeAnswer("*CHG_SUCCESS", "", "")}; });
    QVERIFY(plain.start(0, true));
    auto sslConfig = hostConfig(plain.port(), true);
    // The text still holds the previous failure, which would let the check for a non-empty message
    // pass on its own.
    message.clear();
    QVERIFY(!LogonWidget::sendChangePasswordRequest(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                                    sslConfig.get(), message, longMessage));
    QVERIFY(!message.isEmpty());
    // Polled because the simulator may take in the bytes only after the request has already
    // failed.
    ZAV_TRY_VERIFY(plain.receivedBytes().startsWith('\x16')); // a TLS handshake record
    // Bytes arrived, but none of them formed a telegram, so the request did not fall back to plain
    // text.
    QCOMPARE(plain.telegramCount(), 0);
    // Restores the value from initTestCase for whatever runs later.
    LogonInternal::setPasswordChangeTimeout(5000);
}

// Creates the QApplication that the widgets need. The moc output is included after it because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_LogonWidget)
#include "tst_logonwidget.moc"
