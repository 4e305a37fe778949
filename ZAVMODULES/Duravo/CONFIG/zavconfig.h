#pragma once
// A QSettings on one XML settings file of the system's own format: keys as nested elements
// below "ROOT", an "Info" block, and "@" encodings for values that are not plain text. The
// global file, the per-instance files and the language files all use it, so what one program
// writes every other reads. On top of QSettings it adds a default-group prefix, one
// process-wide lock around every file read and write, and process-wide error messages that a
// caller reports with logLastMessages().

#include "duravo_export.h"

#include <QList>
#include <QPair>
#include <QReadWriteLock>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <functional>

class DURAVO_EXPORT ZAVConfig : public QSettings
{
    Q_OBJECT

public:
    explicit ZAVConfig(const QString &fileName, QObject *parent = nullptr);
    ZAVConfig();
    ~ZAVConfig() override;

    void setDefaultGroupPrefix(const QString &prefix);
    QString getDefaultGroupPrefix() const;

    QVariant valueDefault(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setDefaultValue(const QString &key, const QVariant &value);
    void beginDefaultGroup(const QString &group);

    static QString variantToString(const QVariant &value);
    static QVariant stringToVariant(const QString &text);
    static QStringList splitArguments(const QString &text, int openIndex);

    // Reports and empties the collected settings errors under the caller's module tag.
    static void logLastMessages(const QString &module);

    // Pause between two read attempts of a file that does not parse (500 ms); tests shorten it.
    static void setReadRetryPause(int ms);

    // Where collected errors are shown in a GUI process (a critical message box by default);
    // tests install a recorder. An empty function restores the message box.
    using MessagePresenter = std::function<void(const QString &text)>;
    static void setMessagePresenter(MessagePresenter presenter);

    static QSettings::Format xmlFormat();

    static QReadWriteLock sReadWriteLock;
    // Collected messages: LOGLEVEL value and text, in the order they occurred.
    static QList<QPair<int, QString>> sLastMessages;

private:
    QString prefixed(const QString &key) const;
    static QString prepareForOpen(const QString &fileName);

    QString mDefaultGroupPrefix;
};
