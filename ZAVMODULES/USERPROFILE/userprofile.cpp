/*
 * Keeps the session's table profiles in a two-level hash: first by a fixed-width key of user,
 * display and display format, then by table name. Received XML is parsed and split into one
 * profile per table element, and a table view that asks gets the stored profile or a newly made
 * empty one. Every new profile goes through createProfile(), which also relays the profile's
 * telegrams through this object's signal. In the other direction, a changed profile leads to a
 * document of all tables under its key, because the host receives the settings per key and not per
 * table.
 */
#include "userprofile.h"

#include "logmodule.h"
#include "tableprofile.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QDomDocument>

#define PROFILELOG(level) ZAVLOG(level, mSessionId)

namespace {

const int kMaxDocumentSize = 4096;

// Pads with blanks or cuts to exactly 10 characters: "MAIN" gets six blanks, a 12-character text
// loses its last two. The fixed width keeps the joined parts apart, so "AB" + "C" and "A" + "BC"
// give different keys. Texts that agree in their first 10 characters share a key.
QString keyPart(const QString &text)
{
    return text.leftJustified(10, QLatin1Char(' '), true);
}

} // namespace

UserProfile::UserProfile(QString sessionId, QObject *parent)
    : QObject(parent)
    , mSessionId(std::move(sessionId))
{
}

UserProfile::~UserProfile()
{
    for (const auto &tables : qAsConst(mCache)) {
        for (TableProfile *profile : tables)
            profile->deleteLater();
    }
}

QString UserProfile::getSessionId() const
{
    return mSessionId;
}

QString UserProfile::profileKey(const QString &user, const QString &displayName, const QString &displayFormat)
{
    return keyPart(user) + keyPart(displayName) + keyPart(displayFormat);
}

// A null element gives the profile a null QDomElement, so it starts without stored settings.
// insert() replaces an entry of the same table name without deleting the old profile, so both
// callers first make sure that the name is free. The first profile of a key also creates the key's
// inner hash.
TableProfile *UserProfile::createProfile(const QString &key, const QString &tableName, const QDomElement *element)
{
    auto *profile = new TableProfile(this, mSessionId, element ? *element : QDomElement());
    connect(profile, &TableProfile::sendControlTelegram, this, &UserProfile::sendControlTelegram);
    mCache[key].insert(tableName, profile);
    return profile;
}

// Text that cannot be parsed is logged and leaves the cache as it was; parsed text goes on to the
// DOM overload.
void UserProfile::setUserProfileData(QString user, QString displayName, QString displayFormat, QByteArray data)
{
    if (user.isEmpty() || displayName.isEmpty() || displayFormat.isEmpty())
        return;
    QDomDocument document;
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(document, data);
    if (!read) {
        PROFILELOG(ERROR) << "XML data for userprofile not valid! Error Message: " << read.errorString;
        return;
    }
    setUserProfileData(user, displayName, displayFormat, document);
}

// Fills the cache only where it has gaps: a table name already present under the key keeps its
// profile, and the new element is ignored. A missing name attribute counts as the empty table
// name, so of two nameless elements only the first is kept.
void UserProfile::setUserProfileData(const QString &user, const QString &displayName, const QString &displayFormat,
                                     const QDomDocument &document)
{
    if (user.isEmpty() || displayName.isEmpty() || displayFormat.isEmpty() || document.documentElement().isNull())
        return;
    // The elements are renamed below: the caller's document stays as it was.
    QDomElement root = document.cloneNode(true).toDocument().documentElement();
    // Only direct children of the root are collected. Two TABLEPROFILE children give two profiles;
    // a root without such children is taken as a single table profile itself and renamed to match.
    QList<QDomElement> elements;
    for (QDomElement child = root.firstChildElement(QStringLiteral("TABLEPROFILE")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("TABLEPROFILE")))
        elements << child;
    if (elements.isEmpty()) {
        root.setTagName(QStringLiteral("TABLEPROFILE"));
        elements << root;
    }
    const QString key = profileKey(user, displayName, displayFormat);
    for (const QDomElement &element : qAsConst(elements)) {
        // fmt wins over sfl as soon as the attribute exists, even when it is empty: sfl="A" with
        // fmt="" leaves format empty and leads to FMT02 below. The value is only tested for
        // emptiness here.
        QString format = element.attribute(QStringLiteral("sfl"));
        if (element.hasAttribute(QStringLiteral("fmt")))
            format = element.attribute(QStringLiteral("fmt"));
        const QString tableName = element.attribute(QStringLiteral("name"));
        // value() works on a copy and adds no entry for an unknown key. An existing profile must
        // stay, since a table may already have received its pointer from getTableProfile().
        if (mCache.value(key).contains(tableName))
            continue;
        PROFILELOG(DEBUG) << "Create table profile key: " << key;
        TableProfile *profile = createProfile(key, tableName, &element);
        profile->setDisplayName(displayName);
        profile->setDisplayFormat(displayFormat);
        profile->setUserName(user);
        if (format.isEmpty())
            profile->setSflFormat(QStringLiteral("FMT02"));
    }
}

// Missing names are logged but not refused, so the caller gets a profile in every case. The search
// goes from the exact table name to the nameless profile and then to a new, empty one.
TableProfile *UserProfile::getTableProfile(const QString &user, const QString &displayName,
                                           const QString &displayFormat, QString sflFormat,
                                           const QString &tableName)
{
    if (user.isEmpty())
        PROFILELOG(WARNING) << QStringLiteral("Username not given. Current SubDisplay is missing username field. (%1)").arg(displayName);
    if (displayName.isEmpty())
        PROFILELOG(WARNING) << "Displayname not given. Current SubDisplay is missing that field.";
    if (displayFormat.isEmpty())
        PROFILELOG(WARNING) << QStringLiteral("CTL-formatname not given. Current SubDisplay is missing that field. (%1)").arg(displayName);
    if (sflFormat.isEmpty()) {
        PROFILELOG(WARNING) << QStringLiteral("SFL-formatname not given. Current TableView is missing that field. (%1)").arg(displayName);
        sflFormat = QStringLiteral("FMT02");
    }
    const QString key = profileKey(user, displayName, displayFormat);
    // A reference and not a copy, because the move of a nameless profile below has to change the
    // cache itself.
    QHash<QString, TableProfile *> &tables = mCache[key];
    if (TableProfile *profile = tables.value(tableName)) {
        PROFILELOG(DEBUG) << "Existing table profile found for key: " << key << " and Table: " << tableName;
        return profile;
    }
    // With an empty table name the lookup above has already tried the nameless entry. Example: the
    // host stored one nameless profile; table T1 asks first and takes it over, T2 asks next and
    // gets an empty one.
    if (!tableName.isEmpty()) {
        if (TableProfile *unnamed = tables.value(QString())) {
            // A profile that the host stored without a table name belongs to the first table of the
            // key that asks; it moves to that table's name so that no other table shares it.
            PROFILELOG(DEBUG) << "Existing table profile (without name attr) found for key: " << key;
            tables.remove(QString());
            unnamed->setTableName(tableName);
            unnamed->setSflFormat(sflFormat);
            tables.insert(tableName, unnamed);
            return unnamed;
        }
    }
    PROFILELOG(DEBUG) << "Create empty table profile key: " << key;
    TableProfile *profile = createProfile(key, tableName, nullptr);
    profile->setDisplayName(displayName);
    profile->setSflFormat(sflFormat);
    profile->setDisplayFormat(displayFormat);
    profile->setUserName(user);
    profile->setTableName(tableName);
    return profile;
}

// Collects the tables of the key that have an SFL format, in the hash's unspecified order. An
// unknown key gives a document with nothing but its root.
QByteArray UserProfile::profileDocument(const QString &key) const
{
    QDomDocument document = ZAVXml::createDomDocument(QStringLiteral("UserProfile"), QStringLiteral("USRPRF"),
                                                      QStringLiteral("utf-8"));
    QDomElement root = document.documentElement();
    const QHash<QString, TableProfile *> tables = mCache.value(key);
    for (TableProfile *profile : tables) {
        if (!profile->getSflFormat().isEmpty())
            profile->writeProfile(root);
    }
    return document.toByteArray(1);
}

QHash<QString, QString> UserProfile::telegramValues(const QString &action, const TableProfile *profile) const
{
    QHash<QString, QString> values;
    values.insert(QStringLiteral("action"), action);
    values.insert(QStringLiteral("display"), profile->getDisplayName());
    values.insert(QStringLiteral("user"), profile->getUserName());
    values.insert(QStringLiteral("fmt"), profile->getDisplayFormat());
    return values;
}

// Sends the whole key, not just the given table. The key is built again from the profile's own
// names, so these must still be the ones it was cached under.
void UserProfile::requestSetUserProfile(TableProfile *profile)
{
    if (!profile)
        return;
    const QString key = profileKey(profile->getUserName(), profile->getDisplayName(), profile->getDisplayFormat());
    const QByteArray document = profileDocument(key);
    // The limit only triggers a warning; the document is sent in full all the same.
    if (document.size() > kMaxDocumentSize)
        PROFILELOG(WARNING) << "Userprofile exceeds the size of 4096 byte.";
    emit sendControlTelegram(QStringLiteral("UserProfile"), telegramValues(QStringLiteral("set"), profile), document);
}

// The telegram covers all tables of the key, so "delete" is sent only when none of them has
// settings left. If T1 was emptied while T2 still has settings, a "set" with the current document
// goes out instead. The cache itself is not changed.
void UserProfile::removeUserProfile(TableProfile *profile)
{
    if (!profile)
        return;
    const QString key = profileKey(profile->getUserName(), profile->getDisplayName(), profile->getDisplayFormat());
    bool anySettings = false;
    for (TableProfile *table : mCache.value(key))
        anySettings = anySettings || table->hasSettings();
    if (anySettings)
        requestSetUserProfile(profile);
    else
        emit sendControlTelegram(QStringLiteral("UserProfile"), telegramValues(QStringLiteral("delete"), profile),
                                 QByteArray());
}

// A blank name selects every cached profile. Both sides are trimmed, so "MAIN" also matches a name
// padded with blanks, and the match covers all users and formats of that display.
void UserProfile::sendTemporaryData(QString displayName)
{
    const QString wanted = displayName.trimmed();
    for (const auto &tables : qAsConst(mCache)) {
        for (TableProfile *profile : tables) {
            if (wanted.isEmpty() || profile->getDisplayName().trimmed() == wanted)
                profile->writeFormatData();
        }
    }
}

void UserProfile::cleanupTemporaryData(QString displayName)
{
    const QString wanted = displayName.trimmed();
    for (const auto &tables : qAsConst(mCache)) {
        for (TableProfile *profile : tables) {
            if (wanted.isEmpty() || profile->getDisplayName().trimmed() == wanted)
                profile->resetTemporaryData();
        }
    }
}

void UserProfile::dropTableProfiles(const QString &user, const QString &displayName, const QString &displayFormat)
{
    // take() removes the key before the profiles are scheduled for deletion, so a later
    // getTableProfile() builds new ones and cannot return one that is about to go. An unknown key
    // yields an empty hash and the loop does nothing.
    const QHash<QString, TableProfile *> tables = mCache.take(profileKey(user, displayName, displayFormat));
    // The tables of the display hold their profiles in guarded pointers; a dropped key's profiles
    // are not reachable from the cache any more and would otherwise never be freed.
    for (TableProfile *profile : tables)
        profile->deleteLater();
}
