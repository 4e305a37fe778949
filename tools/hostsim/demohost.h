#pragma once
// A small demonstration host for the GUI session: it logs any user on, shows a main menu, a
// form, a window-type display and a break message, answers the phrase request with English
// phrases and ends the session on the exit request. Its screens are XML files in a folder that
// a reader can open and change; they are read anew for every answer.
//
// Files of the folder: "main-menu.xml" (the display after logon and after F3), "form.xml"
// (after a choice in the menu and after the window), "window.xml" (after Enter in the form),
// "break-message.xml" (sent with the window) and "phrases.xml" (elements <Phrase id="…">text</Phrase>).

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
    // Sets the answers on a session host (its screen host answers phrase and profile requests).
    void install(SessionHost *host);

    QByteArray screen(const QString &name) const;
    QHash<QString, QString> phrases() const;
    // The answer to one telegram of a session: the next display, nothing, or the exit.
    SessionReply answer(const SessionTelegram &telegram);

private:
    QString mFolder;
    QHash<QString, QString> mPhrases;
    QString mCurrent;
    QString mFirst;
    QMutex mLock;
};

} // namespace ZavHostSim
