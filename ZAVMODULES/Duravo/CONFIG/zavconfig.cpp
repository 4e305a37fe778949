#include "zavconfig.h"

QReadWriteLock ZAVConfig::sReadWriteLock;
QList<QPair<int, QString>> ZAVConfig::sLastMessages;

ZAVConfig::ZAVConfig(const QString &fileName, QObject *parent) : QSettings(fileName, xmlFormat(), parent) {}
ZAVConfig::ZAVConfig() {}
ZAVConfig::~ZAVConfig() = default;
void ZAVConfig::setDefaultGroupPrefix(const QString &prefix) { mDefaultGroupPrefix = prefix; }
QString ZAVConfig::getDefaultGroupPrefix() const { return mDefaultGroupPrefix; }
QString ZAVConfig::prefixed(const QString &key) const { return mDefaultGroupPrefix + QLatin1Char('/') + key; }
QVariant ZAVConfig::valueDefault(const QString &key, const QVariant &d) const { return value(prefixed(key), d); }
void ZAVConfig::setDefaultValue(const QString &key, const QVariant &v) { setValue(prefixed(key), v); }
void ZAVConfig::beginDefaultGroup(const QString &group) { beginGroup(prefixed(group)); }
QString ZAVConfig::variantToString(const QVariant &v) { return v.toString(); }
QVariant ZAVConfig::stringToVariant(const QString &t) { return t; }
QStringList ZAVConfig::splitArguments(const QString &, int) { return {}; }
void ZAVConfig::logLastMessages(const QString &) { sLastMessages.clear(); }
void ZAVConfig::setReadRetryPause(int) {}
QSettings::Format ZAVConfig::xmlFormat() { return QSettings::IniFormat; }
