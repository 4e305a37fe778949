#pragma once
// What every object built from a screen description may need to know about its surroundings:
// the display and control format being built, the session language and date formats, fonts, the
// configuration objects and global parameters of the plug-in instance, the root of the object
// tree, and a keyed in-memory store in which screen objects keep their view settings from one
// display to the next. The owner of a screen conversation creates one (the GUI session one per
// session) and hands it by pointer to the parser, to every creator and to every screen object.
//
// The configuration objects, the global parameter hash and the event filter hash belong to the
// owner and must outlive the settings; the root object is not owned either.

#include "duravo_export.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QRegExp>
#include <QString>
#include <QVariant>

#include <memory>

class ZAVConfig;
class ObjectSettingsPrivate;

class DURAVO_EXPORT ObjectSettings : public QObject
{
    Q_OBJECT

public:
    explicit ObjectSettings(QObject *parent = nullptr);
    ~ObjectSettings() override;

    QString getCurrentDisplayName() const;
    void setCurrentDisplayName(const QString &name);
    QString getCurrentCtrlFormat() const;
    void setCurrentCtrlFormat(const QString &format);
    QFont getBaseFont() const;
    void setBaseFont(const QFont &font);
    QFont getTableFont() const;
    void setTableFont(const QFont &font);
    // Zoom of the display in percent; 100 until the owner sets it.
    int getZoomFactor() const;
    void setZoomFactor(int zoom);
    // Three-letter language code of the session ("DEU" until set).
    QString getLanguage() const;
    void setLanguage(const QString &language);
    QString getRunTimeDateFormatLong() const;
    void setRunTimeDateFormatLong(const QString &format);
    QString getRunTimeDateFormatShort() const;
    void setRunTimeDateFormatShort(const QString &format);
    QString getAllowedChars() const;
    void setAllowedChars(const QString &chars);
    int getDisplayVersionNumber() const;
    void setDisplayVersionNumber(int version);
    ZAVConfig *getInstanceConfig() const;
    void setInstanceConfig(ZAVConfig *config);
    ZAVConfig *getGlobalConfig() const;
    void setGlobalConfig(ZAVConfig *config);
    QHash<QString, QVariant> *getGlobalParams() const;
    void setGlobalParams(QHash<QString, QVariant> *params);
    // When true the parser also builds objects that are both invisible and disabled.
    bool getCreateAlwaysInactiveObjects() const;
    void setCreateAlwaysInactiveObjects(bool create);
    QObject *getRootObject() const;
    void setRootObject(QObject *root);
    QHash<QObject *, QRegExp> *getEventFilterHash() const;
    void setEventFilterHash(QHash<QObject *, QRegExp> *hash);

    // --- keyed store ------------------------------------------------------------------------
    // Keys are "display/format/key/subkey", joined as they stand (nothing escaped, empty parts
    // kept). The short forms use the current display name and control format at the time of
    // the call. The flag is accepted and changes nothing.

    void save(const QString &display, const QString &format, const QString &key, const QString &subKey,
              const QVariant &value, bool flag = false);
    void save(const QString &key, const QString &subKey, const QVariant &value, bool flag = false);
    QVariant restore(const QString &display, const QString &format, const QString &key, const QString &subKey,
                     bool flag = false, const QVariant &defaultValue = QVariant()) const;
    QVariant restore(const QString &key, const QString &subKey, bool flag = false,
                     const QVariant &defaultValue = QVariant()) const;
    void remove(const QString &display, const QString &format, const QString &key, const QString &subKey,
                bool flag = false);
    void remove(const QString &key, const QString &subKey, bool flag = false);
    // The store under a full key as given, without joining.
    QVariant getSetting(const QString &fullKey) const;
    void setSetting(const QString &fullKey, const QVariant &value);

private:
    const std::unique_ptr<ObjectSettingsPrivate> d;
};
