// The start-centre wizard driven with next() and back() in its four modes: the buttons of each
// page, the profile made on entering the plug-in page and dropped on the way back, the edit run
// that writes only on Finish, and an empty plug-in choice.

#include "addpluginspage.h"
#include "confirmpluginspage.h"
#include "newprofilepage.h"
#include "startcentretestsupport.h"
#include "vodevevererwizard.h"
#include "welcomepage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

using StartCentreTest::Installation;

namespace {

// Runs steps inside the wizard's modal loop; whatever happens, the wizard is closed afterwards.
void whileRunning(QWizard &wizard, std::function<void()> steps)
{
    // The zero timer is set before the caller's exec call and fires once that call's event loop
    // turns, so call this first and exec second. The steps are captured by copy because this
    // function has returned by then; what they refer to must live until exec returns.
    QTimer::singleShot(0, &wizard, [&wizard, steps]() {
        // A failed QCOMPARE or QVERIFY returns from the steps at once. The destructor still runs
        // then and ends the modal loop, which would otherwise go on waiting for a click.
        struct Closer
        {
            QWizard &w;
            ~Closer()
            {
                // After Finish or Cancel the wizard is hidden already; rejecting it again would
                // overwrite its result.
                if (w.isVisible())
                    w.reject();
            }
        } closer{wizard};
        steps();
    });
}

// The names come in this fixed order, whatever the button layout of the platform, so tests can
// compare whole lists. Visibility counts the window too: before the wizard is shown the list is
// empty.
QStringList shownButtons(QWizard &wizard)
{
    QStringList out;
    const QList<QPair<QWizard::WizardButton, QString>> all{{QWizard::BackButton, "Back"},
                                                           {QWizard::NextButton, "Next"},
                                                           {QWizard::FinishButton, "Finish"},
                                                           {QWizard::CancelButton, "Cancel"}};
    for (const auto &b : all) {
        if (wizard.button(b.first)->isVisible())
            out << b.second;
    }
    return out;
}

} // namespace

// Each test starts from the installation that init() builds, queues its steps with whileRunning()
// and then calls one exec method, except construction(), which runs no loop.
class TestVodevEvererWizard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction();
    void firstStartRunsAllPages();
    void newProfileCancelledOnPluginPageKeepsProfile();
    void editWritesOnlyOnFinish_data();
    void editWritesOnlyOnFinish();
    void addPluginsWithEmptyChoice();
    void addPluginsToGivenProfile();

private:
    std::unique_ptr<Installation> mInst;
    // Profiles handed to the external server requester, in call order. The pointers are only
    // counted or compared, so an entry may outlast its profile, as after back() in the first-start
    // test.
    QList<Profile *> mServerRequests;
};

void TestVodevEvererWizard::init()
{
    mInst = std::make_unique<Installation>();
    // One test object runs all the functions, so entries of the previous test or data row would
    // still be here.
    mServerRequests.clear();
    Profile::setExternalServerRequester([this](Profile *profile) { mServerRequests << profile; });
    // The wizard's update run stands in for the update process here; its exchange has tests of its own.
    Marvolt::setUpdateRunner([](QList<UPDOrder *> &, int) {});
    // Alpha is the only plug-in put in and listed, which is why selecting all later yields exactly
    // one.
    mInst->installPlugin("Alpha", "Alpha.so");
    mInst->writeCatalogue({"Alpha"});
}

void TestVodevEvererWizard::cleanup()
{
    mInst.reset();
}

void TestVodevEvererWizard::construction()
{
    VodevEvererWizard wizard(nullptr, Qt::WindowFlags());
    QCOMPARE(wizard.size(), QSize(650, 500));
    QCOMPARE(wizard.windowTitle(), QStringLiteral("Zavira Vodev Everer Wizard"));
    // No exec method has run yet, so there is no previous page, and the welcome and profile pages
    // do not exist either.
    QCOMPARE(wizard.getPreviousPageId(), -1);
    QVERIFY(!wizard.getWelcomePage() && !wizard.getProfilePage());
}

void TestVodevEvererWizard::firstStartRunsAllPages()
{
    VodevEvererWizard wizard;
    QStringList seen;
    whileRunning(wizard, [&]() {
        QCOMPARE(wizard.currentId(), 1);
        QCOMPARE(wizard.getPreviousPageId(), 1);
        QCOMPARE(shownButtons(wizard), QStringList({"Next", "Cancel"}));
        QCOMPARE(wizard.getWelcomePage()->subTitle(), QStringLiteral("PGM3133"));
        QCOMPARE(wizard.getWelcomePage()->label_2->text(), QStringLiteral("KRT2105"));
        wizard.next();
        QCOMPARE(wizard.currentId(), 2);
        QCOMPARE(shownButtons(wizard), QStringList({"Next", "Cancel"}));
        NewProfilePage *page = wizard.getProfilePage();
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
        // Name and version are joined and upper-cased for the id: prod and v01 give PRODV01.
        page->lineProfilName->setText(QStringLiteral("prod"));
        page->lineProfilVersion->setText(QStringLiteral("v01"));
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        wizard.next();
        QCOMPARE(wizard.currentId(), 3);
        QCOMPARE(shownButtons(wizard), QStringList({"Back", "Next", "Cancel"}));
        Profile *made = Profile::findProfile(QStringLiteral("PRODV01"));
        QVERIFY(made);
        QCOMPARE(wizard.getConfirmPage()->getProfile(), made);
        QCOMPARE(mServerRequests.size(), 1);
        // The path is copied while the profile is there, since made must not be used after back().
        const QString folder = made->getProfilePath();
        QVERIFY(QDir(folder + "/LANG").exists());

        // Back removes it; forward again makes it anew from the changed input.
        wizard.back();
        QCOMPARE(wizard.currentId(), 2);
        QVERIFY(!Profile::findProfile(QStringLiteral("PRODV01")));
        QVERIFY(!QDir(folder).exists());
        // Only the name changes; v01 is still in the version field, hence LAGERV01.
        page->lineProfilName->setText(QStringLiteral("LAGER"));
        wizard.next();
        QCOMPARE(wizard.currentId(), 3);
        Profile *again = Profile::findProfile(QStringLiteral("LAGERV01"));
        QVERIFY(again);
        QCOMPARE(wizard.getConfirmPage()->getProfile(), again);

        wizard.getAddPluginsPage()->getPluginBoxes().first()->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.currentId(), 4);
        QCOMPARE(shownButtons(wizard), QStringList({"Finish"}));
        QCOMPARE(wizard.getConfirmPage()->subTitle(), QStringLiteral("PGM3124"));
        QVERIFY(wizard.getConfirmPage()->listInfo->isVisibleTo(wizard.getConfirmPage()));
        // Read before Finish is clicked: the plug-in is already in the profile when the confirm
        // page shows. The comparison after the loop also proves that the steps came this far.
        seen << QString::number(again->getPlugins().size());
        wizard.button(QWizard::FinishButton)->click();
    });
    const int result = wizard.execfirstStart();
    // A failed check inside the steps leaves only the lambda, so the test has to stop here itself
    // before it judges the result.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result, 1);
    QCOMPARE(seen, QStringList({"1"}));
    QCOMPARE(Profile::getProfileIds(), QStringList({"LAGERV01"}));
    Profile *profile = Profile::findProfile(QStringLiteral("LAGERV01"));
    QCOMPARE(profile->getProfileName(), QStringLiteral("LAGER"));
    QVERIFY(profile->isDefaultProfile());
    QVERIFY(QFileInfo(profile->getProfilePath() + "/Alpha/Alpha.so").isFile());
}

// Unlike back(), Cancel on the plug-in page keeps the profile that entering the page made,
// although the run reports 0.
void TestVodevEvererWizard::newProfileCancelledOnPluginPageKeepsProfile()
{
    VodevEvererWizard wizard;
    whileRunning(wizard, [&]() {
        QCOMPARE(wizard.currentId(), 2);
        QVERIFY(!wizard.getWelcomePage());
        // The first page shown: nothing to discard, focus on the version field.
        QCOMPARE(wizard.focusWidget(), static_cast<QWidget *>(wizard.getProfilePage()->lineProfilVersion));
        wizard.getProfilePage()->lineProfilName->setText(QStringLiteral("NEW"));
        wizard.getProfilePage()->lineProfilVersion->setText(QStringLiteral("V2"));
        wizard.next();
        QCOMPARE(wizard.currentId(), 3);
        wizard.button(QWizard::CancelButton)->click();
    });
    const int result = wizard.execNewProfile();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result, 0);
    Profile *profile = Profile::findProfile(QStringLiteral("NEWV2"));
    QVERIFY(profile);
    QVERIFY(profile->getPlugins().isEmpty());
}

// Only Finish returns 1 and stores the typed host; Escape and closing the window both return 0 and
// leave the old one.
void TestVodevEvererWizard::editWritesOnlyOnFinish_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("host");
    QTest::newRow("finish") << "finish" << 1 << "changed";
    QTest::newRow("escape") << "escape" << 0 << "original";
    QTest::newRow("close") << "close" << 0 << "original";
}

void TestVodevEvererWizard::editWritesOnlyOnFinish()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(QString, host);
    auto *profile = new Profile(QStringLiteral("EDITV1"), nullptr);
    Profile::addProfile(profile);
    profile->setProfileName(QStringLiteral("EDIT"));
    profile->setVersion(QStringLiteral("V1"));
    profile->setServerHost(QStringLiteral("original"));
    VodevEvererWizard wizard;
    whileRunning(wizard, [&]() {
        QCOMPARE(wizard.currentId(), 2);
        // The profile page is the only page here, so it is the last one as well and offers Finish
        // in place of Next, with no Cancel button.
        QCOMPARE(wizard.pageIds(), QList<int>({2}));
        QCOMPARE(shownButtons(wizard), QStringList({"Finish"}));
        NewProfilePage *page = wizard.getProfilePage();
        QCOMPARE(page->title(), QStringLiteral("PGM2706"));
        QCOMPARE(page->subTitle(), QStringLiteral("V1@EDIT"));
        QVERIFY(page->isComplete());
        QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
        QCOMPARE(wizard.focusWidget(), static_cast<QWidget *>(page->radioAS400));
        page->lineMLTSRVIP1->setText(QStringLiteral("changed"));
        QCOMPARE(profile->getServerHost(), QStringLiteral("original"));
        if (how == QLatin1String("finish"))
            wizard.button(QWizard::FinishButton)->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&wizard, Qt::Key_Escape);
        else
            wizard.close();
    });
    const int got = wizard.execEditProfile(profile);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(got, result);
    QCOMPARE(profile->getServerHost(), host);
    // Expected in all three rows: editing asks for the server once even when the changes are
    // discarded.
    QCOMPARE(mServerRequests, QList<Profile *>({profile}));
}

void TestVodevEvererWizard::addPluginsWithEmptyChoice()
{
    auto *profile = new Profile(QStringLiteral("ADDV1"), nullptr);
    Profile::addProfile(profile);
    VodevEvererWizard wizard;
    whileRunning(wizard, [&]() {
        QCOMPARE(wizard.currentId(), 3);
        // Back is shown although there is no page before this one; the call below must then stay
        // on page 3.
        QCOMPARE(shownButtons(wizard), QStringList({"Back", "Next", "Cancel"}));
        wizard.back(); // no earlier page
        QCOMPARE(wizard.currentId(), 3);
        wizard.next();
        QCOMPARE(wizard.currentId(), 4);
        ConfirmPluginsPage *confirm = wizard.getConfirmPage();
        QCOMPARE(confirm->subTitle(), QStringLiteral("KRT2108"));
        // isVisibleTo() asks whether the widget would show along with its page, so it tests the
        // widget's own hidden state and not that of the wizard.
        QVERIFY(!confirm->labelInfo->isVisibleTo(confirm));
        QVERIFY(!confirm->listInfo->isVisibleTo(confirm));
        QCOMPARE(confirm->listInfo->count(), 0);
        QCOMPARE(shownButtons(wizard), QStringList({"Finish"}));
        wizard.button(QWizard::FinishButton)->click();
    });
    const int got = wizard.execAddPlugins(profile);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(got, 1);
    QVERIFY(profile->getPlugins().isEmpty());
    // Making or editing a profile asks for the server; running the plug-in pages for an existing
    // one does not.
    QVERIFY(mServerRequests.isEmpty());
}

void TestVodevEvererWizard::addPluginsToGivenProfile()
{
    auto *profile = new Profile(QStringLiteral("ADDV1"), nullptr);
    Profile::addProfile(profile);
    VodevEvererWizard wizard;
    whileRunning(wizard, [&]() {
        // The confirm page knows the given profile before it is entered.
        QCOMPARE(wizard.getConfirmPage()->getProfile(), profile);
        wizard.getAddPluginsPage()->getSelectAllBox()->setChecked(true);
        wizard.next();
        QCOMPARE(wizard.getConfirmPage()->subTitle(), QStringLiteral("PGM3124"));
        wizard.button(QWizard::FinishButton)->click();
    });
    const int got = wizard.execAddPlugins(profile);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(got, 1);
    QCOMPARE(profile->getPlugins().size(), 1);
    QCOMPARE(profile->getPlugins().first()->getFileDir(), profile->getProfilePath() + "/Alpha");
}

QTEST_MAIN(TestVodevEvererWizard)
#include "tst_vodevevererwizard.moc"
