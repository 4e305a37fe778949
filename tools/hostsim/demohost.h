#pragma once
// A small demonstration host for the GUI session: it logs any user on, shows a main menu, a
// form, a window-type display and a break message, answers the phrase request with English
// phrases and ends the session on the exit request. Its screens are XML files in a folder that
// a reader can open and change; they are read anew for every answer.
//
// Files of the folder: "main-menu.xml" (the display after logon and after F3), "form.xml"
// (after a choice in the menu and after the window), "window.xml" (after Enter in the form),
// "break-message.xml" (sent with the window) and "phrases.xml" (elements <Phrase id="…">text</Phrase>).
// A menu entry of the main menu that names a screen file ("demoScreen" of its SubItem) opens that
// file; Enter there shows it again, except on "sign-off.xml", where it ends the session. Every
// "@DEMO_HTTP@" of a screen becomes the host's own HTTP address (tiles, pictures), other
// "@DEMO_<name>@" the values set for them. A service object's host program P is answered with the
// screen file "service-P.xml" of the folder. A screen with a
// dynamic display ("<DynDisplay") gets the one its user saved last, when there is one.

#include "sessionhost.h"

#include <QHash>
#include <QMutex>
#include <QString>

namespace ZavHostSim {

class DemoHost
{
public:
    explicit DemoHost(const QString &folder);

    // Checks that every screen file is there and reads the phrases; false with a message.
    bool load(QString *error);
    // The display the logon gets: "main-menu.xml" unless set (one of the screen files, for a
    // picture of that display right after the logon); false for a name that is no screen file.
    bool setFirstScreen(const QString &name);
    // The exit request is answered by closing the connection, as some hosts do, instead of with
    // the "Exit" telegram.
    void setCloseOnExit(bool on);
    // Sets the answers on a session host (its screen host answers phrase and profile requests).
    void install(SessionHost *host);
    // "http://127.0.0.1:port" of the port the workstation reaches the host on: screens' links and
    // the further server of the system monitor ("LOGCOLAPP") point there.
    void setHttpBase(const QString &base);
    // A value the screens name as "@DEMO_<name>@" (device ports, the FTP port); a placeholder
    // without value reads "none".
    void setValue(const QString &name, const QString &value);
    // The menu numbers of the main menu with the screen file each opens.
    QHash<QString, QString> menuScreens() const;

    QByteArray screen(const QString &name) const;
    // The screen as a session gets it: placeholders replaced, a saved dynamic display put in.
    QByteArray display(const QString &name) const;
    QHash<QString, QString> phrases() const;
    // The answer to one telegram of a session: the next display, nothing, or the exit.
    SessionReply answer(const SessionTelegram &telegram);

private:
    QString mFolder;
    QHash<QString, QString> mPhrases;
    QString mCurrent;
    QString mFirst;
    QString mHttpBase;
    QString mUser;
    QString mDevice;
    QHash<QString, QString> mMenuScreens;
    QHash<QString, QString> mValues;
    SessionHost *mHost = nullptr;
    bool mCloseOnExit = false;
    mutable QMutex mLock;
};

} // namespace ZavHostSim
