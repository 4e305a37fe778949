// The password dialog in its three modes and both forms of the current password, the stored
// password form (old SHA-1 values still accepted, new values salted), and the lock button with
// its settings: set, verified and changed lock passwords.

#include "lockbutton.h"
#include "logontestsupport.h"
#include "passworddialog.h"
#include "passwordhash.h"
#include "testsupport.h"
#include "zavconfig.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace LogonTest;

namespace {

// Callers address the fields by index, so the order is part of the contract: index 0 is
// linePassword where the form shows it, then the fields of the mode in the order findChildren
// yields them.
QList<QLineEdit *> fields(QWidget *dialog)
{
    // Top to bottom: the form's own field first, then the ones the mode adds.
    QList<QLineEdit *> all = dialog->findChildren<QLineEdit *>();
    // The comparator ranks linePassword before everything else and treats the other fields as
    // equal. Stable sorting is what keeps those in their found order; a plain sort could swap the
    // new password with its repetition.
    std::stable_sort(all.begin(), all.end(), [](QLineEdit *a, QLineEdit *b) {
        return a->objectName() == QLatin1String("linePassword") && b->objectName() != QLatin1String("linePassword");
    });
    return all;
}

// Types the texts into the dialog's fields and presses OK.
void answer(QWidget *dialog, const QStringList &texts)
{
    // The list is fetched anew on each call, so the helper works for one, two or three fields
    // without being told the mode.
    const QList<QLineEdit *> edits = fields(dialog);
    // The shorter list ends the loop. Surplus texts are dropped silently, so a wrong number of
    // fields does not show up here and has to be checked by the test itself.
    for (int i = 0; i < texts.size() && i < edits.size(); ++i) {
        // A refused attempt can leave text behind, as the current password does in
        // changeModeErrors. Without clearing, the new keys could mix with it.
        edits[i]->clear();
        QTest::keyClicks(edits[i], texts[i]);
    }
    // The click is handled before the call returns, so result, error label and hash can be read
    // straight afterwards.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
}

// Expects a label named labelError below the dialog and uses the pointer unchecked. Callers that
// poll for a dialog must test the widget for null first.
QString errorText(QWidget *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("labelError"))->text();
}

// Yields the raw 20 digest bytes, not hex text, over the Latin-1 form of the password. An umlaut
// is therefore hashed as one byte; UTF-8 would give another value.
QByteArray sha1(const QString &text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha1);
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot once per row when a
// slot of the same name with _data exists. The object lives through the whole run, so dir and
// files are shared by the tests.
class tst_PasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void storedForm();
    void dialogModes_data();
    void dialogModes();
    void changeModeErrors();

    void lockDefaults_data();
    void lockDefaults();
    void lockToggleWithoutProtection();
    void protectedUnlockChecksThePassword_data();
    void protectedUnlockChecksThePassword();
    void setAndChangeTheLockPassword();
    void switchingProtection();

private:
    // The caller owns the result, while LockButton gets a bare pointer to it. Declare the config
    // before the button, so that the button is destroyed first.
    std::unique_ptr<ZAVConfig> settings(const QVariantHash &values);
    QTemporaryDir dir;
    // Raised before each use, so the first file is lock1_CFG.xml. Separate names keep the settings
    // of one test or row out of the next.
    int files = 0;
};

// Checks the hash functions without a dialog. The malformed values at the end carry the prefix
// with a broken remainder, or no prefix at all, and each must be answered with false; the failing
// value is printed as the message.
void tst_PasswordDialog::storedForm()
{
    using namespace LogonInternal;
    const QByteArray stored = createPasswordHash(QStringLiteral("Kühl123"));
    QVERIFY(stored.startsWith("$pbkdf2-sha256$"));
    QVERIFY(!isLegacyPasswordHash(stored));
    QVERIFY(verifyPasswordHash(QStringLiteral("Kühl123"), stored));
    // Differs from the stored password in the case of the first letter alone, so any case folding
    // before hashing would be caught.
    QVERIFY(!verifyPasswordHash(QStringLiteral("kühl123"), stored));
    QVERIFY(createPasswordHash(QStringLiteral("Kühl123")) != stored); // salted

    // A bare digest without the prefix is what marks the old form, and verifying has to accept it
    // next to the salted one.
    QVERIFY(isLegacyPasswordHash(sha1(QStringLiteral("abc"))));
    QVERIFY(verifyPasswordHash(QStringLiteral("abc"), sha1(QStringLiteral("abc"))));
    QVERIFY(!verifyPasswordHash(QStringLiteral("abd"), sha1(QStringLiteral("abc"))));
    // A null string must hash like empty input and not turn into an empty result, which would look
    // like no stored password.
    QCOMPARE(legacySha1Hash(QString()), sha1(QString()));

    // No stored value means no match, even for an empty password. Otherwise an unset password
    // could be confirmed by typing nothing.
    QVERIFY(!verifyPasswordHash(QString(), QByteArray()));
    // Broken or hostile stored values are refused, never a crash or a stall.
    for (const QByteArray &bad : {QByteArray("$pbkdf2-sha256$"), QByteArray("$pbkdf2-sha256$x$AA==$AA=="),
                                  QByteArray("$pbkdf2-sha256$999999999$c2FsdA==$") + QByteArray(44, 'A'),
                                  QByteArray("$pbkdf2-sha256$1000$$AAAA"), QByteArray("short")})
        QVERIFY2(!verifyPasswordHash(QStringLiteral("abc"), bad), bad.constData());
}

void tst_PasswordDialog::dialogModes_data()
{
    QTest::addColumn<bool>("hashMode");
    // In hash mode the prefix says how dialogModes builds the stored value: sha1: for the old
    // form, salted: for the new one. In clear-text mode the text is used as it stands, and an
    // empty text selects set mode.
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("change");
    // Texts in the order of fields(): the current password first if there is one, then the new one
    // and its repetition.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("newPassword");

    // Even here a hash is produced: getPassword is empty, but getPasswordHash must be a salted
    // value that verifies the empty password.
    QTest::newRow("set mode with both fields empty is accepted") << true << QString() << false << QStringList{"", ""} << true << "";
    // The change flag has no effect without a current password; the dialog still shows two fields,
    // as in the row before, where the flag is false.
    QTest::newRow("set mode with equal texts") << false << QString() << true << QStringList{"neu", "neu"} << true << "neu";
    QTest::newRow("set mode with different texts") << true << QString() << false << QStringList{"neu", "new"} << false << "";
    QTest::newRow("verify against an old SHA-1 value") << true << "sha1:geheim" << false << QStringList{"geheim"} << true << "";
    QTest::newRow("verify against a salted value") << true << "salted:geheim" << false << QStringList{"geheim"} << true << "";
    QTest::newRow("verify a wrong password") << true << "salted:geheim" << false << QStringList{"Geheim"} << false << "";
    QTest::newRow("verify in clear-text mode") << false << "geheim" << false << QStringList{"geheim"} << true << "";
    QTest::newRow("change with the right current password")
        << true << "sha1:alt" << true << QStringList{"alt", "neu", "neu"} << true << "neu";
    QTest::newRow("change in clear-text mode") << false << "alt" << true << QStringList{"alt", "neu", "neu"} << true << "neu";
}

void tst_PasswordDialog::dialogModes()
{
    QFETCH(bool, hashMode);
    QFETCH(QString, current);
    QFETCH(bool, change);
    QFETCH(QStringList, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, newPassword);

    std::unique_ptr<PasswordDialog> dialog;
    if (hashMode) {
        // Stays empty when the row has no current password, and that empty value puts the dialog
        // into set mode.
        QByteArray stored;
        if (current.startsWith(QLatin1String("sha1:")))
            stored = sha1(current.mid(5));
        else if (current.startsWith(QLatin1String("salted:")))
            stored = LogonInternal::createPasswordHash(current.mid(7));
        // The argument type selects the constructor: a QByteArray is taken as a stored hash, the
        // QString in the other branch as the clear password.
        dialog = std::make_unique<PasswordDialog>(stored, change, nullptr);
    } else {
        dialog = std::make_unique<PasswordDialog>(current, change, nullptr);
    }
    dialog->show();
    // Set mode has two fields, change mode three, verify mode one. For example "sha1:alt" with
    // change true gives 3, and "salted:geheim" with change false gives 1.
    const int expectedFields = current.isEmpty() ? 2 : (change ? 3 : 1);
    QCOMPARE(fields(dialog.get()).size(), expectedFields);
    // The fields added by the mode must hide their input just like the form's own one.
    for (QLineEdit *e : fields(dialog.get()))
        QCOMPARE(e->echoMode(), QLineEdit::Password);

    // The dialog was opened with show() and not exec(), so nothing blocks and the test can type
    // into it directly.
    answer(dialog.get(), typed);
    // A fresh dialog already reports Rejected. A false here could thus also mean that OK did
    // nothing, which is why the refused branch looks at the error text and at the dialog still
    // being open.
    QCOMPARE(dialog->result() == QDialog::Accepted, accepted);
    if (!accepted) {
        QCOMPARE(errorText(dialog.get()), QStringLiteral("PGM3344!"));
        QVERIFY(dialog->isVisible());
        return;
    }
    QVERIFY(errorText(dialog.get()).isEmpty());
    QCOMPARE(dialog->getPassword(), newPassword);
    // One field means verify mode. Nothing new was chosen, so there must be no hash that a caller
    // could store by mistake.
    if (expectedFields == 1) {
        QVERIFY(dialog->getPasswordHash().isEmpty());
    } else {
        // This holds for the clear-text rows too: the new password is handed back both as text and
        // as a salted hash, whichever form the current one had.
        QVERIFY(dialog->getPasswordHash().startsWith("$pbkdf2-sha256$"));
        QVERIFY(LogonInternal::verifyPasswordHash(newPassword, dialog->getPasswordHash()));
    }
}

void tst_PasswordDialog::changeModeErrors()
{
    // One dialog serves both attempts, so the second also shows that a refusal leaves it usable.
    PasswordDialog dialog(sha1(QStringLiteral("alt")), true, nullptr);
    dialog.show();
    const QList<QLineEdit *> edits = fields(&dialog);

    answer(&dialog, {QStringLiteral("falsch"), QStringLiteral("neu"), QStringLiteral("neu")});
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // After a wrong current password the new one and its repetition are emptied and have to be
    // typed again.
    QVERIFY(edits[1]->text().isEmpty() && edits[2]->text().isEmpty());
    // The wrong text stays in its field but is selected, so the next key typed replaces it.
    QCOMPARE(edits[0]->selectedText(), QStringLiteral("falsch"));

    // Now the current password is right and the pair differs, "neu" against "nue". The outcome is
    // the same message and the same emptied fields as for a wrong password.
    answer(&dialog, {QStringLiteral("alt"), QStringLiteral("neu"), QStringLiteral("nue")});
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(edits[1]->text().isEmpty() && edits[2]->text().isEmpty());
    QCOMPARE(errorText(&dialog), QStringLiteral("PGM3344!"));
}

// Lock button --------------------------------------------------------------------------------------

std::unique_ptr<ZAVConfig> tst_PasswordDialog::settings(const QVariantHash &values)
{
    auto config = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("lock%1_CFG.xml").arg(++files)));
    // A hash has no fixed iteration order, so no test may rely on one key being written before
    // another.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        config->setValue(it.key(), it.value());
    config->sync();
    return config;
}

void tst_PasswordDialog::lockDefaults_data()
{
    // Settings as they are before the button is built; the next two columns are what they must
    // hold afterwards.
    QTest::addColumn<QVariantHash>("stored");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("protection");
    QTest::newRow("empty settings get an open lock without protection") << QVariantHash() << false << false;
    // The stored status says open, but protection with a password overrides it at start. True in
    // Lock/Status means locked.
    QTest::newRow("a protected lock starts locked")
        << QVariantHash{{"Lock/Status", false}, {"Lock/PasswordProtection", true}, {"Lock/Password", sha1("x")}}
        << true << true;
    // With no password to check against, the protection flag is cleared and the lock stays open,
    // instead of closing with nothing that could open it.
    QTest::newRow("protection without a stored password is switched off")
        << QVariantHash{{"Lock/Status", false}, {"Lock/PasswordProtection", true}} << false << false;
}

void tst_PasswordDialog::lockDefaults()
{
    QFETCH(QVariantHash, stored);
    QFETCH(bool, status);
    QFETCH(bool, protection);
    auto config = settings(stored);
    // The constructor alone corrects the settings. Nothing is triggered before the checks below.
    LockButton lock(nullptr, config.get());
    QCOMPARE(config->value(QStringLiteral("Lock/Status")).toBool(), status);
    // A missing key also reads as false, so the default must be shown to have been written and not
    // merely assumed.
    QVERIFY(config->contains(QStringLiteral("Lock/PasswordProtection")));
    QCOMPARE(config->value(QStringLiteral("Lock/PasswordProtection")).toBool(), protection);
    QVERIFY(lock.menu());
    QCOMPARE(lock.menu()->actions().size(), 2);
    QVERIFY(lock.menu()->actions().first()->isCheckable());
    // The tick in the menu has to follow the corrected setting, not the stored one: in the last
    // row it is off although true was stored.
    QCOMPARE(lock.menu()->actions().first()->isChecked(), protection);
    QVERIFY(!lock.icon().isNull());

    // A second button on the same settings reads the same state.
    ZAVConfig reread(config->fileName());
    QCOMPARE(reread.value(QStringLiteral("Lock/Status")).toBool(), status);
}

void tst_PasswordDialog::lockToggleWithoutProtection()
{
    auto config = settings({});
    LockButton lock(nullptr, config.get());
    QSignalSpy changed(&lock, &LockButton::lockStatusChange);
    // The key changes with the icon's content, so comparing it shows a swap without looking at
    // pixels. It has to be taken before the first trigger.
    const qint64 openIcon = lock.icon().cacheKey();
    // No Driver is set up, since without protection neither closing nor opening may ask for a
    // password.
    lock.trigger();
    QCOMPARE(changed.count(), 1);
    QVERIFY(config->value(QStringLiteral("Lock/Status")).toBool());
    QVERIFY(lock.icon().cacheKey() != openIcon);
    lock.trigger();
    QCOMPARE(changed.count(), 2);
    QVERIFY(!config->value(QStringLiteral("Lock/Status")).toBool());
}

void tst_PasswordDialog::protectedUnlockChecksThePassword_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("an old SHA-1 lock password") << sha1(QStringLiteral("Lager1"));
    // The salt is drawn once, when the rows are built. The test can therefore compare the stored
    // bytes before and after and see any rehashing.
    QTest::newRow("a salted lock password") << LogonInternal::createPasswordHash(QStringLiteral("Lager1"));
}

void tst_PasswordDialog::protectedUnlockChecksThePassword()
{
    QFETCH(QByteArray, stored);
    // Lock/Status is left out on purpose of the start rule: protection with a password closes the
    // lock when the button is constructed.
    auto config = settings({{QStringLiteral("Lock/PasswordProtection"), true}, {QStringLiteral("Lock/Password"), stored}});
    LockButton lock(nullptr, config.get());
    QVERIFY(config->value(QStringLiteral("Lock/Status")).toBool());
    QSignalSpy changed(&lock, &LockButton::lockStatusChange);

    // Wrong password: the dialog stays; cancelling leaves the lock closed.
    Driver refuse;
    // The dialog is modal and holds up trigger() until it closes, so both steps must be registered
    // beforehand. The first types the password in the wrong case; the second waits for the error
    // text and then cancels.
    refuse.when([] { return qobject_cast<PasswordDialog *>(QApplication::activeModalWidget()); },
                [] { answer(QApplication::activeModalWidget(), {QStringLiteral("lager1")}); })
        .when([] { auto *d = QApplication::activeModalWidget(); return d && errorText(d) == QLatin1String("PGM3344!"); },
              [] { QApplication::activeModalWidget()->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); });
    lock.trigger();
    // Shows that the dialog really appeared and was refused. Without this check, a trigger that
    // did nothing would pass the two checks after it.
    QVERIFY(refuse.done() && !refuse.gaveUp());
    QVERIFY(config->value(QStringLiteral("Lock/Status")).toBool());
    QCOMPARE(changed.count(), 0);

    Driver unlock;
    unlock.when([] { return qobject_cast<PasswordDialog *>(QApplication::activeModalWidget()); },
                [] { answer(QApplication::activeModalWidget(), {QStringLiteral("Lager1")}); });
    lock.trigger();
    QVERIFY(unlock.done() && !unlock.gaveUp());
    QVERIFY(!config->value(QStringLiteral("Lock/Status")).toBool());
    // The spy was made before the refused attempt, so a count of 1 means that the successful
    // unlock alone was announced.
    QCOMPARE(changed.count(), 1);

    // Locking again asks nothing.
    lock.trigger();
    QVERIFY(config->value(QStringLiteral("Lock/Status")).toBool());
    QCOMPARE(config->value(QStringLiteral("Lock/Password")).toByteArray(), stored); // verifying changes nothing
}

void tst_PasswordDialog::setAndChangeTheLockPassword()
{
    auto config = settings({});
    LockButton lock(nullptr, config.get());

    Driver set;
    set.when([] { return qobject_cast<PasswordDialog *>(QApplication::activeModalWidget()); },
             [] {
                 QCOMPARE(fields(QApplication::activeModalWidget()).size(), 2); // set mode
                 answer(QApplication::activeModalWidget(), {QStringLiteral("eins"), QStringLiteral("eins")});
             });
    // Called directly, without the menu. With no password stored, the dialog opens in set mode.
    lock.slotChangePassword();
    QVERIFY(set.done() && !set.gaveUp());
    const QByteArray first = config->value(QStringLiteral("Lock/Password")).toByteArray();
    QVERIFY(first.startsWith("$pbkdf2-sha256$"));
    QVERIFY(LogonInternal::verifyPasswordHash(QStringLiteral("eins"), first));
    // The settings file holds no clear text.
    config->sync();
    QVERIFY(!QString::fromUtf8(ZavTest::readFile(config->fileName())).contains(QLatin1String("eins")));

    Driver change;
    change.when([] { return qobject_cast<PasswordDialog *>(QApplication::activeModalWidget()); },
                [] {
                    QCOMPARE(fields(QApplication::activeModalWidget()).size(), 3); // change mode
                    answer(QApplication::activeModalWidget(),
                           {QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("zwei")});
                });
    lock.slotChangePassword();
    QVERIFY(change.done() && !change.gaveUp());
    const QByteArray second = config->value(QStringLiteral("Lock/Password")).toByteArray();
    QVERIFY(LogonInternal::verifyPasswordHash(QStringLiteral("zwei"), second));
    // The old password must stop working; a value that merely accepted the new one in addition
    // would fail here.
    QVERIFY(!LogonInternal::verifyPasswordHash(QStringLiteral("eins"), second));

    // Cancelled: nothing stored.
    Driver cancel;
    cancel.when([] { return qobject_cast<PasswordDialog *>(QApplication::activeModalWidget()); },
                [] { QApplication::activeModalWidget()->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); });
    lock.slotChangePassword();
    QVERIFY(cancel.done());
    // Comparing bytes is stricter than verifying "zwei" again: storing the same password anew
    // would give another salt and be noticed.
    QCOMPARE(config->value(QStringLiteral("Lock/Password")).toByteArray(), second);
}

void tst_PasswordDialog::switchingProtection()
{
    auto config = settings({});
    LockButton lock(nullptr, config.get());
    // The same entry that lockDefaults checks for being checkable. It belongs to the menu and is
    // valid while the button lives.
    QAction *protection = lock.menu()->actions().first();

    // Switching on without a password asks for one first; cancelled, nothing changes.
    Driver cancel;
    cancel.when([] { return qobject_cast<PasswordDialog *>(QApplication::activeModalWidget()); },
                [] { QApplication::activeModalWidget()->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); });
    // Triggering a checkable action flips its tick before the handler runs, so after a cancel the
    // button has to take the tick back itself.
    protection->trigger();
    QVERIFY(cancel.done());
    QVERIFY(!protection->isChecked());
    QVERIFY(!config->value(QStringLiteral("Lock/PasswordProtection")).toBool());

    Driver set;
    // Two texts, since no password is stored yet and the dialog asks for a new one with its
    // repetition. Accepting it both stores the password and switches protection on.
    set.when([] { return qobject_cast<PasswordDialog *>(QApplication::activeModalWidget()); },
             [] { answer(QApplication::activeModalWidget(), {QStringLiteral("pw"), QStringLiteral("pw")}); });
    protection->trigger();
    QVERIFY(set.done());
    QVERIFY(protection->isChecked());
    QVERIFY(config->value(QStringLiteral("Lock/PasswordProtection")).toBool());
    QVERIFY(!config->value(QStringLiteral("Lock/Status")).toBool()); // the lock state is not touched

    // Switching off needs the password.
    Driver off;
    // A single text is enough now: the password exists and is merely verified.
    off.when([] { return qobject_cast<PasswordDialog *>(QApplication::activeModalWidget()); },
             [] { answer(QApplication::activeModalWidget(), {QStringLiteral("pw")}); });
    protection->trigger();
    QVERIFY(off.done());
    QVERIFY(!protection->isChecked());
    QVERIFY(!config->value(QStringLiteral("Lock/PasswordProtection")).toBool());
}

// Creates a QApplication, which the widgets and the modal dialogs need. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_PasswordDialog)
#include "tst_passworddialog.moc"
