/*
 * Plays a small host from a folder of XML screens. load() reads the menu entries and phrases,
 * install() hangs three responders on a SessionHost, and from then on logins, session telegrams
 * and screen requests are answered from those files. One current screen, user and device serve the
 * whole object; a login resets them and answer() moves the screen on. The display text passes
 * through display(), which fills placeholders and puts in a saved dynamic display. load() has to
 * run before setFirstScreen() and install(), because both use what it collected.
 */
#include "demohost.h"

#include "screenhost.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextStream>

namespace ZavHostSim {

namespace {

// load() refuses a folder that lacks one of these. The sign-off screen is not among them, so it
// need only exist when a menu entry names it.
const char *const kScreens[] = {"main-menu.xml", "form.xml", "window.xml", "break-message.xml"};
const char kSignOff[] = "sign-off.xml";

// A file name of the demo folder itself: no path, nothing that climbs out.
bool plainFileName(const QString &name)
{
    // "form.xml" passes, while "../form.xml" fails on the slash and ".xml" on its leading dot.
    // screen() joins names to the folder unchecked, so names from menu entries and requests are
    // tested with this first.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".xml"));
}

} // namespace

DemoHost::DemoHost(const QString &folder)
    : mFolder(folder), mCurrent(QStringLiteral("main-menu.xml")), mFirst(QStringLiteral("main-menu.xml"))
{
}

// Takes effect at the next login, which copies mFirst to mCurrent. An unknown name returns false
// and leaves the earlier choice in place.
bool DemoHost::setFirstScreen(const QString &name)
{
    bool known = false;
    // The break message is refused although it is in the list: answer() sends it only as an
    // addition to the window screen, never as the current one.
    for (const char *screen : kScreens)
        known = known || (name == QLatin1String(screen) && name != QLatin1String("break-message.xml"));
    for (const QString &screen : mMenuScreens)
        known = known || name == screen;
    if (!known)
        return false;
    QMutexLocker locker(&mLock);
    mFirst = name;
    return true;
}

void DemoHost::setValue(const QString &name, const QString &value)
{
    QMutexLocker locker(&mLock);
    mValues.insert(name, value);
}

void DemoHost::setHttpBase(const QString &base)
{
    QMutexLocker locker(&mLock);
    mHttpBase = base;
}

QHash<QString, QString> DemoHost::menuScreens() const
{
    return mMenuScreens;
}

// Stops at the first problem, with its text in *error, so error must point to a string. It fills
// the maps without taking mLock and therefore belongs before any session is served.
bool DemoHost::load(QString *error)
{
    for (const char *name : kScreens) {
        if (!QFile::exists(QDir(mFolder).filePath(QLatin1String(name)))) {
            *error = QStringLiteral("Demo screen missing: %1").arg(QDir(mFolder).filePath(QLatin1String(name)));
            return false;
        }
    }
    // The screens the main menu's entries open.
    {
        QFile menuFile(QDir(mFolder).filePath(QStringLiteral("main-menu.xml")));
        QDomDocument menu;
        QString message;
        int line = 0;
        if (!menuFile.open(QIODevice::ReadOnly) || !menu.setContent(&menuFile, &message, &line)) {
            *error = QStringLiteral("%1, line %2: %3").arg(menuFile.fileName()).arg(line).arg(message);
            return false;
        }
        const QDomNodeList items = menu.elementsByTagName(QStringLiteral("SubItem"));
        for (int i = 0; i < items.size(); ++i) {
            const QDomElement item = items.at(i).toElement();
            const QString number = item.attribute(QStringLiteral("menue")).trimmed();
            const QString file = item.attribute(QStringLiteral("demoScreen")).trimmed();
            // An entry without a screen of its own is no error; answer() later opens form.xml for
            // its number.
            if (number.isEmpty() || file.isEmpty())
                continue;
            if (!plainFileName(file) || !QFile::exists(QDir(mFolder).filePath(file))) {
                *error = QStringLiteral("Demo screen of menu entry %1 missing: %2").arg(number, file);
                return false;
            }
            // Keyed by the trimmed number, as answer() trims the number it looks up. If two
            // entries share a number, the later one wins.
            mMenuScreens.insert(number, file);
        }
    }
    QFile file(QDir(mFolder).filePath(QStringLiteral("phrases.xml")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    if (!document.setContent(&file, &message, &line)) {
        *error = QStringLiteral("%1, line %2: %3").arg(file.fileName()).arg(line).arg(message);
        return false;
    }
    // Only direct children of the root count. A phrase without an id is skipped, and a repeated id
    // keeps the last text.
    for (QDomElement phrase = document.documentElement().firstChildElement(QStringLiteral("Phrase")); !phrase.isNull();
         phrase = phrase.nextSiblingElement(QStringLiteral("Phrase"))) {
        const QString id = phrase.attribute(QStringLiteral("id")).trimmed();
        if (!id.isEmpty())
            mPhrases.insert(id, phrase.text());
    }
    return true;
}

QByteArray DemoHost::screen(const QString &name) const
{
    QFile file(QDir(mFolder).filePath(name));
    // A file that cannot be opened becomes an "Error" control document, so the caller still has
    // something to send.
    if (!file.open(QIODevice::ReadOnly))
        return ScreenHost::controlXml(QStringLiteral("Error"), QStringLiteral("Demo screen missing: ") + name);
    return file.readAll();
}

// Reads mValues, mHttpBase, mUser and mDevice without locking; the responders in install() hold
// mLock around the call.
QByteArray DemoHost::display(const QString &name) const
{
    QByteArray xml = screen(name);
    if (!mHttpBase.isEmpty())
        xml.replace("@DEMO_HTTP@", mHttpBase.toUtf8());
    // A value named USER replaces "@DEMO_USER@". Values are escaped because they land inside XML:
    // "A&B" goes in as "A&amp;B". The base address above goes in as it is.
    for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it)
        xml.replace("@DEMO_" + it.key().toUtf8() + '@', it.value().toHtmlEscaped().toUtf8());
    static const QRegularExpression unset(QStringLiteral("@DEMO_[A-Z_]+@"));
    // Must follow the replacements above, or it would turn placeholders that do have a value into
    // "none". The plain search first spares most work when nothing is left over.
    if (xml.contains("@DEMO_"))
        xml = QString::fromUtf8(xml).replace(unset, QStringLiteral("none")).toUtf8();
    // The dynamic display the user saved for this display replaces the file's own.
    const int start = xml.indexOf("<DynDisplay");
    const QByteArray endTag("</DynDisplay>");
    const int end = xml.indexOf(endTag, start);
    // Without an installed host there is nowhere to look for saved displays, and without both tags
    // there is nothing to replace. A self-closing element has no end tag and so stays as the file
    // has it.
    if (!mHost || start < 0 || end < 0)
        return xml;
    QDomDocument document;
    if (!document.setContent(xml))
        return xml;
    const QDomElement root = document.documentElement();
    StoredDynDisplay stored;
    // The saved display is found by user, device and the root's "dds" and "fmt" attributes.
    // install() stores user and device trimmed and in upper case.
    if (!mHost->findDynDisplay(mUser, mDevice, root.attribute(QStringLiteral("dds")), root.attribute(QStringLiteral("fmt")),
                               &stored))
        return xml;
    // The saved element goes in with the folder it was saved in (a document that came with a
    // display already names the folder it came from).
    QDomDocument saved;
    if (!saved.setContent(stored.document))
        return xml;
    QDomElement top = saved.documentElement();
    if (top.tagName() != QLatin1String("DynDisplay"))
        return xml;
    top.setAttribute(QStringLiteral("folder"), stored.folder);
    QString element;
    QTextStream stream(&element);
    top.save(stream, -1);
    stream.flush();
    // The offsets count bytes, so the splice is done on the UTF-8 text: everything before the
    // start tag, the saved element, then everything after the 13 bytes of the end tag.
    return xml.left(start) + element.toUtf8() + xml.mid(end + endTag.size());
}

QHash<QString, QString> DemoHost::phrases() const
{
    return mPhrases;
}

// Expects mLock to be held by the caller. The order of the tests matters: the two ways of ending a
// session come before the general cases for the same telegram types, which would otherwise answer
// with a screen.
SessionReply DemoHost::answer(const SessionTelegram &telegram)
{
    const QString type = telegram.controlType;
    if (type == QLatin1String("MenuRequest")
        && telegram.attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
        return mCloseOnExit ? SessionReply::drop() : SessionReply::control(QStringLiteral("Exit"));
    // The sign-off's button (field "SIGNOFF") ends the session; other keys go back to the menu.
    if (type == QLatin1String("FunctionCall")
        && telegram.attributes.value(QStringLiteral("fld")).trimmed() == QLatin1String("SIGNOFF"))
        return SessionReply::control(QStringLiteral("Exit"));
    if (type == QLatin1String("FunctionCall")) {
        mCurrent = QStringLiteral("main-menu.xml");
        return SessionReply::display(display(mCurrent));
    }
    // A number that no entry claims opens form.xml. "--EXITSESSION--" would end up there too, had
    // it not been caught above.
    if (type == QLatin1String("MenuRequest")) {
        mCurrent = mMenuScreens.value(telegram.attributes.value(QStringLiteral("mnu")).trimmed(),
                                      QStringLiteral("form.xml"));
        return SessionReply::display(display(mCurrent));
    }
    // Only a telegram without a control type that carries "DataIn" counts as return data;
    // everything else gets no reply.
    if (!type.isEmpty() || !telegram.payload.contains("DataIn"))
        return SessionReply::silent();

    // Return data: the next display of the little round.
    SessionReply reply;
    if (mCurrent == QLatin1String(kSignOff))
        return SessionReply::control(QStringLiteral("Exit"));
    // The round runs main menu, form, window, form, window and so on; the main menu comes back
    // only through a function key or a new login.
    if (mCurrent == QLatin1String("main-menu.xml") || mCurrent == QLatin1String("window.xml")) {
        mCurrent = QStringLiteral("form.xml");
        reply.payloads << display(mCurrent);
    } else if (mCurrent == QLatin1String("form.xml")) {
        // Two payloads leave in one reply, but mCurrent stays at window.xml, so the next return
        // data leads to the form again.
        mCurrent = QStringLiteral("window.xml");
        reply.payloads << display(mCurrent) << display(QStringLiteral("break-message.xml"));
    } else {
        // The other screens show themselves again with what the host has now.
        reply.payloads << display(mCurrent);
    }
    return reply;
}

void DemoHost::setCloseOnExit(bool on)
{
    QMutexLocker locker(&mLock);
    mCloseOnExit = on;
}

// The responders keep plain pointers to this object and to the host, so this object must outlive
// the host's use of them.
void DemoHost::install(SessionHost *host)
{
    auto *self = this;
    mHost = host;
    host->setLoginResponder([self, host](const LoginRecord &record) {
        QMutexLocker locker(&self->mLock);
        // Set before display() runs, since that looks up the saved dynamic display by this user
        // and device.
        self->mCurrent = self->mFirst;
        self->mUser = record.userName.trimmed().toUpper();
        self->mDevice = record.device.trimmed().toUpper();
        // The demo user is a super user: may save and delete dynamic displays.
        host->setUserProfile(self->mUser, true);
        return SessionReply::display(self->display(self->mCurrent));
    });
    host->setTelegramResponder([self](const SessionTelegram &telegram) {
        QMutexLocker locker(&self->mLock);
        return self->answer(telegram);
    });
    // As the host does, a screen request's answer ends with an "Exit" telegram before the hang-up,
    // so that the session takes the closed connection for the end of the answer, not a fault.
    host->screenHost()->setExitBeforeClose(true);
    // A copy taken now, which the responder can read without the lock; phrases loaded after
    // install() would not reach it.
    const QHash<QString, QString> phrases = mPhrases;
    host->screenHost()->setResponder([phrases, self](const ScreenRequest &request) {
        // The connection test of a profile asks for no program; the host answers it as any host.
        if (ScreenHost::isConnectionTest(request))
            return ScreenHost::connectionTestAnswer(request);
        if (request.program == QLatin1String("LGPGM2743")) {
            QList<QStringList> rows;
            for (auto it = phrases.constBegin(); it != phrases.constEnd(); ++it)
                rows << QStringList{it.key(), it.value()};
            return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
                QStringLiteral("LGPGM2743"),
                ScreenHost::dataContainerXml(QStringLiteral("GETGUI_SFL"),
                                             {QStringLiteral("PHR-ID"), QStringLiteral("PHR-TXT")}, rows))));
        }
        if (request.program == QLatin1String("LGPGM2745") && request.format == QLatin1String("GETPRF_CTL")) {
            return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
                QStringLiteral("PRF"),
                ScreenHost::dataContainerXml(QStringLiteral("GETPRF_CTL"),
                                             {QStringLiteral("USRINACT"), QStringLiteral("UPSUSO")},
                                             {{QStringLiteral("0"), QStringLiteral("1")}}))));
        }
        if (request.program == QLatin1String("LGPGM2753")) {
            // The further servers a start-centre profile asks for: the demo's own paths.
            QString monitor;
            {
                // Held only while the base is read. This responder locks just around shared state,
                // not for the whole request as the two session responders do.
                QMutexLocker locker(&self->mLock);
                monitor = self->mHttpBase.isEmpty() ? QStringLiteral("http://localhost:8080") : self->mHttpBase;
            }
            const QList<QStringList> rows{{QStringLiteral("KRTWIKI"), QStringLiteral("http://localhost/krtwiki/")},
                                          {QStringLiteral("QANHUB"), QStringLiteral("qvp://localhost/")},
                                          {QStringLiteral("LOGCOLAPP"), monitor + QLatin1Char('/')},
                                          {QStringLiteral("LOGCOLDTA"), QStringLiteral("http://localhost:8081/")}};
            return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
                QStringLiteral("LGPGM2753"),
                ScreenHost::dataContainerXml(QStringLiteral("EXTSRV_SFL"), {QStringLiteral("SERVER"), QStringLiteral("PATH")},
                                             rows))));
        }
        // A service object's program: its screen file, when the folder has one.
        const QString service = QStringLiteral("service-%1.xml").arg(request.program);
        // The program name comes from the request, so the built name is checked before the disk is
        // touched. A program "A/B" gives "service-A/B.xml", fails the check and gets the error
        // answer below.
        if (plainFileName(service) && QFile::exists(QDir(self->mFolder).filePath(service))) {
            QByteArray xml;
            {
                QMutexLocker locker(&self->mLock);
                xml = self->display(service);
            }
            // Whatever stands before the first "<SubDisplay", such as an XML declaration, is cut
            // off before the text is put into the answer document. A file without that tag goes in
            // whole.
            const int start = xml.indexOf("<SubDisplay");
            return ScreenAnswer::screen(ScreenHost::document(start >= 0 ? xml.mid(start) : xml));
        }
        return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("The demo host does not know ") + request.program);
    });
}

} // namespace ZavHostSim
