/*
 * Moves two logging values between a form and a configuration. The combo box carries each level's
 * number as item data, and reading and writing go by that number, not by the position in the list.
 * Writing stores each value and then sets it in LogModule; a language change renews the form texts
 * and the suffix.
 */
#include "logsettings.h"

#include "logmodule.h"
#include "ui_logsettings.h"
#include "zavconfig.h"

#include <QEvent>

namespace {

const QString kLevelKey = QStringLiteral("Logging/Level");
const QString kMaxFileAgeKey = QStringLiteral("Logging/MaxFileAge");

} // namespace

class LogSettings::Private
{
public:
    Ui::LogSettings ui;

    void applySuffix(const LogSettings *owner)
    {
        // The leading space separates the number from the translated text.
        ui.spinMaxFileAge->setSuffix(QLatin1Char(' ') + owner->tr("PGM2569"));
    }
};

LogSettings::LogSettings(QWidget *parent) : QGroupBox(parent), d(new Private)
{
    d->ui.setupUi(this);
    // Level names are the log's own vocabulary and stay untranslated.
    QComboBox *combo = d->ui.comboLogLevel;
    combo->addItem(QStringLiteral("Fatal"), int(FATAL));
    combo->addItem(QStringLiteral("Error"), int(ERROR));
    combo->addItem(QStringLiteral("Warning"), int(WARNING));
    combo->addItem(QStringLiteral("Information"), int(INFO));
    combo->addItem(QStringLiteral("Debug"), int(DEBUG));
    d->applySuffix(this);
}

LogSettings::~LogSettings() = default;

void LogSettings::readSettings(ZAVConfig *config)
{
    if (!config) {
        DURAVOLOG(ERROR) << "LogSettings::readSettings without a configuration";
        return;
    }
    const int level = config->valueDefault(kLevelKey, int(WARNING)).toInt();
    // A stored number that no item carries gives index -1, which leaves the combo box without a
    // selected level.
    d->ui.comboLogLevel->setCurrentIndex(d->ui.comboLogLevel->findData(level, Qt::UserRole, Qt::MatchExactly));
    d->ui.spinMaxFileAge->setValue(config->valueDefault(kMaxFileAgeKey, 5).toInt());
}

void LogSettings::writeSettings(ZAVConfig *config)
{
    // Without a configuration nothing is handed to LogModule either.
    if (!config) {
        DURAVOLOG(ERROR) << "LogSettings::writeSettings without a configuration";
        return;
    }
    // No selected level reads as 0 (FATAL), as the stored value always has.
    const int level = d->ui.comboLogLevel->currentData(Qt::UserRole).toInt();
    config->setDefaultValue(kLevelKey, level);
    LogModule::setCurrentLevel(static_cast<LOGLEVEL>(level));
    const int age = d->ui.spinMaxFileAge->value();
    config->setDefaultValue(kMaxFileAgeKey, age);
    LogModule::setCurrentMaxFileAge(age);
}

void LogSettings::changeEvent(QEvent *event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        d->ui.retranslateUi(this);
        // Has to follow retranslateUi, which may put the form's own texts back.
        d->applySuffix(this);
    }
}
