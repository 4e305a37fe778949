/*
 * Keeps the surroundings of a screen conversation in memory and hands them out through plain
 * getters and setters. All state sits in one private object that lives as long as the settings.
 * Its keyed store is a single flat hash: saving, restoring and removing build the same joined key,
 * and the short forms first fill in the current display name and control format. The owner
 * therefore has to set these two before screen objects use the short forms. Nothing is written to
 * disk here.
 */
#include "objectsettings.h"

#include <QPointer>

class ObjectSettingsPrivate
{
public:
    // The one place where key parts are joined, so that a value saved can be found and removed
    // again. There are always three separators: "D1", an empty format, "table" and "width" give
    // "D1//table/width".
    static QString joinKey(const QString &display, const QString &format, const QString &key,
                           const QString &subKey)
    {
        const QChar slash(QLatin1Char('/'));
        return display + slash + format + slash + key + slash + subKey;
    }

    QHash<QString, QVariant> store;
    QString name = QStringLiteral("ObjectParser");
    QString language = QStringLiteral("DEU");
    QString dateFormatLong;
    QString dateFormatShort;
    QString allowedChars;
    // Until set, both fonts are default-constructed and so take the application's default font.
    QFont baseFont;
    QFont tableFont;
    int zoomFactor = 100;
    // Guarded: a display root deleted by its owner must not leave a dangling root behind.
    QPointer<QObject> rootObject;
    // Both start empty, so a short-form call made before they are set uses a key such as
    // "//table/width".
    QString currentDisplayName;
    QString currentCtrlFormat;
    int displayVersionNumber = 2;
    // Plain pointers, unlike the root object: they do not turn null when their target is deleted.
    ZAVConfig *instanceConfig = nullptr;
    ZAVConfig *globalConfig = nullptr;
    bool createAlwaysInactiveObjects = false;
    QHash<QString, QVariant> *globalParams = nullptr;
    QHash<QObject *, QRegExp> *eventFilterHash = nullptr;
};

ObjectSettings::ObjectSettings(QObject *parent) : QObject(parent), d(new ObjectSettingsPrivate) {}

// Defined here because the unique_ptr needs the complete private class to delete it; the header
// only declares that class.
ObjectSettings::~ObjectSettings() = default;

QString ObjectSettings::getCurrentDisplayName() const { return d->currentDisplayName; }
void ObjectSettings::setCurrentDisplayName(const QString &name) { d->currentDisplayName = name; }
QString ObjectSettings::getCurrentCtrlFormat() const { return d->currentCtrlFormat; }
void ObjectSettings::setCurrentCtrlFormat(const QString &format) { d->currentCtrlFormat = format; }
QFont ObjectSettings::getBaseFont() const { return d->baseFont; }
void ObjectSettings::setBaseFont(const QFont &font) { d->baseFont = font; }
QFont ObjectSettings::getTableFont() const { return d->tableFont; }
void ObjectSettings::setTableFont(const QFont &font) { d->tableFont = font; }
int ObjectSettings::getZoomFactor() const { return d->zoomFactor; }
void ObjectSettings::setZoomFactor(int zoom) { d->zoomFactor = zoom; }
QString ObjectSettings::getLanguage() const { return d->language; }
void ObjectSettings::setLanguage(const QString &language) { d->language = language; }
QString ObjectSettings::getRunTimeDateFormatLong() const { return d->dateFormatLong; }
void ObjectSettings::setRunTimeDateFormatLong(const QString &format) { d->dateFormatLong = format; }
QString ObjectSettings::getRunTimeDateFormatShort() const { return d->dateFormatShort; }
void ObjectSettings::setRunTimeDateFormatShort(const QString &format) { d->dateFormatShort = format; }
QString ObjectSettings::getAllowedChars() const { return d->allowedChars; }
void ObjectSettings::setAllowedChars(const QString &chars) { d->allowedChars = chars; }
int ObjectSettings::getDisplayVersionNumber() const { return d->displayVersionNumber; }
void ObjectSettings::setDisplayVersionNumber(int version) { d->displayVersionNumber = version; }
ZAVConfig *ObjectSettings::getInstanceConfig() const { return d->instanceConfig; }
void ObjectSettings::setInstanceConfig(ZAVConfig *config) { d->instanceConfig = config; }
ZAVConfig *ObjectSettings::getGlobalConfig() const { return d->globalConfig; }
void ObjectSettings::setGlobalConfig(ZAVConfig *config) { d->globalConfig = config; }
QHash<QString, QVariant> *ObjectSettings::getGlobalParams() const { return d->globalParams; }
void ObjectSettings::setGlobalParams(QHash<QString, QVariant> *params) { d->globalParams = params; }
bool ObjectSettings::getCreateAlwaysInactiveObjects() const { return d->createAlwaysInactiveObjects; }
void ObjectSettings::setCreateAlwaysInactiveObjects(bool create) { d->createAlwaysInactiveObjects = create; }
// Gives null once the root has been destroyed, so callers must check the result.
QObject *ObjectSettings::getRootObject() const { return d->rootObject; }
void ObjectSettings::setRootObject(QObject *root) { d->rootObject = root; }
QHash<QObject *, QRegExp> *ObjectSettings::getEventFilterHash() const { return d->eventFilterHash; }
void ObjectSettings::setEventFilterHash(QHash<QObject *, QRegExp> *hash) { d->eventFilterHash = hash; }

// Replaces an earlier value under the same key.
void ObjectSettings::save(const QString &display, const QString &format, const QString &key, const QString &subKey,
                          const QVariant &value, bool)
{
    d->store.insert(ObjectSettingsPrivate::joinKey(display, format, key, subKey), value);
}

// With display "D1" and format "F1", saving "table" and "width" writes "D1/F1/table/width". After
// a switch to display "D2" the short restore looks under "D2/F1/table/width" and no longer finds
// that value.
void ObjectSettings::save(const QString &key, const QString &subKey, const QVariant &value, bool flag)
{
    save(d->currentDisplayName, d->currentCtrlFormat, key, subKey, value, flag);
}

QVariant ObjectSettings::restore(const QString &display, const QString &format, const QString &key,
                                 const QString &subKey, bool, const QVariant &defaultValue) const
{
    // The test is for the key, not the value: an invalid QVariant that was saved comes back as it
    // is, not as the default.
    const auto it = d->store.constFind(ObjectSettingsPrivate::joinKey(display, format, key, subKey));
    return it == d->store.cend() ? defaultValue : it.value();
}

QVariant ObjectSettings::restore(const QString &key, const QString &subKey, bool flag,
                                 const QVariant &defaultValue) const
{
    return restore(d->currentDisplayName, d->currentCtrlFormat, key, subKey, flag, defaultValue);
}

void ObjectSettings::remove(const QString &display, const QString &format, const QString &key,
                            const QString &subKey, bool)
{
    // Removing a key that is not stored does nothing.
    d->store.remove(ObjectSettingsPrivate::joinKey(display, format, key, subKey));
}

void ObjectSettings::remove(const QString &key, const QString &subKey, bool flag)
{
    remove(d->currentDisplayName, d->currentCtrlFormat, key, subKey, flag);
}

QVariant ObjectSettings::getSetting(const QString &fullKey) const
{
    // A missing key yields an invalid QVariant and is not added to the store.
    return d->store.value(fullKey);
}

void ObjectSettings::setSetting(const QString &fullKey, const QVariant &value)
{
    // Shares the hash with save, so a full key "D1/F1/table/width" overwrites what save stored for
    // those four parts.
    d->store.insert(fullKey, value);
}
