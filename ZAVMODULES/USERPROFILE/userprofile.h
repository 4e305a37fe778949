#pragma once
// The session's cache of the user's profile document ("USRPRF"): one table profile per user,
// display file, display format and table. Received documents fill the cache, the table views take
// their profiles from it, and changed or emptied profiles go back to the host as "UserProfile"
// control telegrams through sendControlTelegram. One per session; GUI thread only.

#include "userprofile_export.h"

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QObject>
#include <QString>

class TableProfile;

class USERPROFILE_EXPORT UserProfile : public QObject
{
    Q_OBJECT

public:
    UserProfile(QString sessionId, QObject *parent);
    ~UserProfile() override;

    QString getSessionId() const;

    // Forgets the key's table profiles without deleting them (the tables that hold them keep them).
    void dropTableProfiles(const QString &user, const QString &displayName, const QString &displayFormat);
    // The three texts, each cut or padded to 10 characters.
    static QString profileKey(const QString &user, const QString &displayName, const QString &displayFormat);
    // The document of one key, as it is sent to the host.
    QByteArray profileDocument(const QString &key) const;
    // The profile document ("USRPRF") as the session read it with its telegram; the text form
    // below reads its bytes (within the bounds of DOM documents) and comes here.
    void setUserProfileData(const QString &user, const QString &displayName, const QString &displayFormat,
                            const QDomDocument &document);

signals:
    void sendControlTelegram(QString type, QHash<QString, QString> attributes, QByteArray data);

public slots:
    void setUserProfileData(QString user, QString displayName, QString displayFormat, QByteArray data);
    TableProfile *getTableProfile(const QString &user, const QString &displayName, const QString &displayFormat,
                                  QString sflFormat, const QString &tableName);
    void removeUserProfile(TableProfile *profile);
    void requestSetUserProfile(TableProfile *profile);
    void sendTemporaryData(QString displayName);
    void cleanupTemporaryData(QString displayName = QString());

private:
    TableProfile *createProfile(const QString &key, const QString &tableName, const QDomElement *element);
    QHash<QString, QString> telegramValues(const QString &action, const TableProfile *profile) const;

    QString mSessionId;
    QHash<QString, QHash<QString, TableProfile *>> mCache;
};
