/*
 * Shows a fixed-size dialog that installs, removes, starts, stops and configures one service,
 * named on the command line. The constructor reads the command line first, because the language,
 * the service name and the default description come from it, then builds the widgets, creates the
 * controller and fills the fields. Each button slot passes the field contents to the controller
 * and shows its last error on failure. updateState then asks the controller again and enables only
 * the buttons that fit, so the dialog keeps no service state of its own.
 */
#include "zavstewardo.h"

#include "duravo.h"
#include "qtstewardo.h"
#include "zavtranslator.h"
#include "zavversion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>

namespace {

const char kVersion[] = "1.6.10.24";

// Shared by the whole process; while it is empty, present falls back to a message box.
ZAVStewardo::Presenter gPresenter;

// Wraps the id in the translator's markers: "PGM2530" is looked up as "#TR#PGM2530##".
QString text(const QString &id)
{
    return GetZAVTranslator()->translate(QStringLiteral("#TR#") + id + QStringLiteral("##"));
}

// A phrase with "%1" takes the argument in that place; one without gets it appended after a space,
// so the service name shows whichever form a translation has. "Cannot start %1" and "Cannot start"
// both become "Cannot start Demo".
QString withArgument(const QString &id, const QString &argument)
{
    const QString phrase = text(id);
    return phrase.contains(QLatin1String("%1")) ? phrase.arg(argument) : phrase + QLatin1Char(' ') + argument;
}

} // namespace

// CustomizeWindowHint switches off the default title bar buttons, so only the title and the close
// button named here remain.
ZAVStewardo::ZAVStewardo(int argc, char **argv)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    parseParameters(argc, argv);
    // The language has to be set before retranslateUi fetches its texts. Without the parameter the
    // translator stays as it is.
    const QString language = parameters.value(QStringLiteral("Language")).toString();
    if (!language.isEmpty())
        GetZAVTranslator()->setupLanguage(language, QStringLiteral("ZAVSRVCTL"), QString());
    loadStyleSheet();
    setupUi();
    retranslateUi();

    connect(pushRefresh, &QPushButton::clicked, this, &ZAVStewardo::updateState);
    connect(pushApply, &QPushButton::clicked, this, &ZAVStewardo::applyChanges);
    connect(pushClose, &QPushButton::clicked, this, &QDialog::close);
    connect(pushInstall, &QPushButton::clicked, this, &ZAVStewardo::installService);
    connect(pushUninstall, &QPushButton::clicked, this, &ZAVStewardo::uninstallService);
    connect(pushStart, &QPushButton::clicked, this, &ZAVStewardo::startService);
    connect(pushStop, &QPushButton::clicked, this, &ZAVStewardo::stopService);

    // Needs the service name from parseParameters, and has to exist before updateState, which uses
    // it unchecked.
    controller.reset(new QtStewardo(serviceName));
    updateState();

    labelSrvName->setText(serviceName);
    const QString display = controller->displayName();
    // Falls back to the service name, so the field is not blank when the controller knows no
    // display name.
    lineDisplayName->setText(display.isEmpty() ? serviceName : display);
    // Makes a name longer than the field show its beginning.
    lineDisplayName->setCursorPosition(0);
    // An installed service shows its own settings; otherwise the fields offer defaults for a
    // coming installation, with no account and restart on error switched on.
    if (controller->isInstalled()) {
        textSrvDescription->setPlainText(controller->description());
        lineSrvUser->setText(controller->account());
        checkRestartOnError->setChecked(controller->isRestartOnError());
    } else {
        textSrvDescription->setPlainText(defaultDescription());
        lineSrvUser->clear();
        checkRestartOnError->setChecked(true);
    }
    // The password is not read back from the service, so the field starts empty even when an
    // account is shown.
    lineSrvPwd->clear();
    comboStartType->clear();
    // The index of an entry is used directly as the startup type, here and in setStartupType, so
    // the order must follow that type's values.
    comboStartType->addItems({text(QStringLiteral("PGM2927")), text(QStringLiteral("PGM2989")), text(QStringLiteral("PGM2900"))});
    comboStartType->setCurrentIndex(static_cast<int>(controller->startupType()));
    labelVersion->setText(text(QStringLiteral("KRT2084")) + QStringLiteral(": ") + ZAVVersion::text(QLatin1String(kVersion)));

    // Filled in above; only what the user types afterwards counts as an edit.
    accountEdited = false;
    // textEdited fires only for typing, not for setText, so filling a field from code does not
    // mark the account as edited.
    connect(lineSrvUser, &QLineEdit::textEdited, this, &ZAVStewardo::markAccountEdited);
    connect(lineSrvPwd, &QLineEdit::textEdited, this, &ZAVStewardo::markAccountEdited);
}

// Defined here, where QtStewardo is a complete type, because destroying the controller pointer
// needs that.
ZAVStewardo::~ZAVStewardo() = default;

// Needs an existing QApplication, for the message as well as for the dialog. The dialog lives on
// the stack and stays alive until exec returns.
int ZAVStewardo::run(int argc, char **argv)
{
    // argc counts the program name, so below 2 means that no parameter was given.
    if (argc < 2) {
        present(nullptr, QStringLiteral("Error"), QStringLiteral("This application is intended to be run from Marvolt.EXE only!"));
        return -1;
    }
    ZAVStewardo dialog(argc, argv);
    QApplication::setApplicationVersion(versionText());
    QApplication::setApplicationName(QStringLiteral("Stewardo"));
    dialog.show();
    return QApplication::exec();
}

QString ZAVStewardo::versionText()
{
    return ZAVVersion::text(QLatin1String(kVersion));
}

// The parameters handed on to the service. Their order here is the order of the install argument
// list, so that list comes out the same on each run.
QStringList ZAVStewardo::parameterKeys()
{
    return {QStringLiteral("PluginFileName"),   QStringLiteral("PluginName"),       QStringLiteral("InstanceKey"),
            QStringLiteral("GlobalConfigFile"), QStringLiteral("GlobalConfigKey"),  QStringLiteral("InstanceConfigPath"),
            QStringLiteral("InstanceLogPath"),  QStringLiteral("ProfilePath"),      QStringLiteral("GlobalPath"),
            QStringLiteral("ConfigPrefix"),     QStringLiteral("RUVEREPluginPath"), QStringLiteral("Language"),
            QStringLiteral("Version"),          QStringLiteral("ProfileName")};
}

// An empty presenter brings the message box back.
void ZAVStewardo::setPresenter(Presenter presenter)
{
    gPresenter = std::move(presenter);
}

// Messages of this dialog go through here, so a presenter that is set replaces all the message
// boxes, including the one run shows before a dialog exists.
void ZAVStewardo::present(QWidget *parent, const QString &title, const QString &message)
{
    if (gPresenter) {
        gPresenter(parent, title, message);
        return;
    }
    QMessageBox::critical(parent, title, message, QMessageBox::Ok);
}

QString ZAVStewardo::getServiceName() const
{
    return serviceName;
}

QString ZAVStewardo::getServiceFilePath() const
{
    return serviceFilePath;
}

QHash<QString, QVariant> ZAVStewardo::getParameters() const
{
    return parameters;
}

QString ZAVStewardo::getInstallArguments() const
{
    return installArguments;
}

QStringList ZAVStewardo::getInstallArgumentList() const
{
    return installArgumentList;
}

QtStewardo *ZAVStewardo::getController() const
{
    return controller.get();
}

// Splits the command line into the service's name and program path, the parameter hash, and the
// arguments to install the service with, once as a string and once as a list.
void ZAVStewardo::parseParameters(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // These two go into members and are not among parameterKeys, so they are not handed on to the
    // service.
    GetDuravo()->extractParameter(QStringLiteral("ServiceName"), arguments, serviceName);
    GetDuravo()->extractParameter(QStringLiteral("ServiceFilePath"), arguments, serviceFilePath);
    // The program path is registered as one word of its own: it needs no quotes here.
    serviceFilePath = QDir::toNativeSeparators(serviceFilePath);

    const QStringList keys = parameterKeys();
    for (const QString &key : keys)
        GetDuravo()->extractParameter(key, arguments, parameters);
    // Emptied first, since both loops below only append.
    installArguments.clear();
    installArgumentList.clear();
    // Builds the quoted string form: Language with value en gives "-Language=en" in quotes, and an
    // empty value gives just the quoted "-Language". A QHash has no fixed order, so neither has
    // this string.
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QString value = it.value().toString();
        if (value.isEmpty())
            installArguments += QStringLiteral("\"-") + it.key() + QStringLiteral("\" ");
        else
            installArguments += QStringLiteral("\"-") + it.key() + QLatin1Char('=') + value + QStringLiteral("\" ");
        // Matches on the text of the key, so a new key containing either word has its value
        // converted as well. Only the hash entry changes; the string above already took the value
        // as it was given.
        if (it.key().contains(QLatin1String("file"), Qt::CaseInsensitive)
            || it.key().contains(QLatin1String("path"), Qt::CaseInsensitive))
            it.value() = QDir::toNativeSeparators(value);
    }
    // The list form holds one unquoted element per parameter and is what installService uses. The
    // value is read from the command line again, so it lacks the separator conversion made in the
    // hash.
    for (const QString &key : keys) {
        if (!parameters.contains(key))
            continue;
        QString value;
        GetDuravo()->extractParameter(key, arguments, value);
        installArgumentList << QStringLiteral("-") + key + QLatin1Char('=') + value;
    }
}

// If the resource cannot be opened, the dialog simply keeps its default look.
void ZAVStewardo::loadStyleSheet()
{
    QFile file(QStringLiteral(":/defaultStyle.css"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(file.readAll()));
}

// Equal minimum and maximum sizes make the dialog fixed at 400 x 450. Widgets are created with a
// parent, so Qt deletes them along with the dialog.
void ZAVStewardo::setupUi()
{
    setObjectName(QStringLiteral("ZAVStewardo"));
    setMinimumSize(400, 450);
    setMaximumSize(400, 450);
    resize(400, 450);
    // Names an object and returns it with its own type, so that creating, naming and assigning fit
    // into one statement.
    auto make = [this](auto *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    gridLayout = make(new QGridLayout(this), "gridLayout");

    groupSrvCtrl = make(new QGroupBox(this), "groupSrvCtrl");
    auto *grid3 = make(new QGridLayout(groupSrvCtrl), "gridLayout_3");
    label1 = make(new QLabel(groupSrvCtrl), "label1");
    labelSrvName = make(new QLabel(QStringLiteral("<data>"), groupSrvCtrl), "labelSrvName");
    label2 = make(new QLabel(groupSrvCtrl), "label2");
    labelSrvState = make(new QLabel(QStringLiteral("<data>"), groupSrvCtrl), "labelSrvState");
    pushRefresh = make(new QPushButton(groupSrvCtrl), "pushRefresh");
    pushStart = make(new QPushButton(groupSrvCtrl), "pushStart");
    pushStop = make(new QPushButton(groupSrvCtrl), "pushStop");
    pushInstall = make(new QPushButton(groupSrvCtrl), "pushInstall");
    pushUninstall = make(new QPushButton(groupSrvCtrl), "pushUninstall");
    for (QPushButton *button : {pushStart, pushStop, pushInstall, pushUninstall})
        button->setMinimumHeight(23);
    grid3->addWidget(label1, 0, 0);
    grid3->addWidget(labelSrvName, 0, 1, 1, 3);
    grid3->addWidget(label2, 1, 0);
    grid3->addWidget(labelSrvState, 1, 1, 1, 2);
    grid3->addWidget(pushRefresh, 1, 3);
    grid3->addWidget(pushStart, 3, 0);
    grid3->addWidget(pushStop, 3, 1);
    grid3->addWidget(pushInstall, 3, 2);
    grid3->addWidget(pushUninstall, 3, 3);
    gridLayout->addWidget(groupSrvCtrl, 0, 0, 1, 3);

    groupSrvCfg = make(new QGroupBox(this), "groupSrvCfg");
    auto *grid2 = make(new QGridLayout(groupSrvCfg), "gridLayout_2");
    label3 = make(new QLabel(groupSrvCfg), "label3");
    lineDisplayName = make(new QLineEdit(groupSrvCfg), "lineDisplayName");
    label4 = make(new QLabel(groupSrvCfg), "label4");
    label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textSrvDescription = make(new QTextEdit(groupSrvCfg), "textSrvDescription");
    // Tab moves on to the next field instead of entering a tab character, which keeps the tab
    // order below usable.
    textSrvDescription->setTabChangesFocus(true);
    // Only plain text is taken, matching toPlainText(), which is what reaches the controller.
    textSrvDescription->setAcceptRichText(false);
    label5 = make(new QLabel(groupSrvCfg), "label5");
    comboStartType = make(new QComboBox(groupSrvCfg), "comboStartType");
    label6 = make(new QLabel(groupSrvCfg), "label6");
    lineSrvUser = make(new QLineEdit(groupSrvCfg), "lineSrvUser");
    label7 = make(new QLabel(groupSrvCfg), "label7");
    lineSrvPwd = make(new QLineEdit(groupSrvCfg), "lineSrvPwd");
    lineSrvPwd->setEchoMode(QLineEdit::Password);
    checkRestartOnError = make(new QCheckBox(groupSrvCfg), "checkRestartOnError");
    pushApply = make(new QPushButton(groupSrvCfg), "pushApply");
    pushApply->setMinimumHeight(23);
    grid2->addWidget(label3, 0, 0);
    grid2->addWidget(lineDisplayName, 0, 1, 1, 3);
    grid2->addWidget(label4, 1, 0);
    grid2->addWidget(textSrvDescription, 1, 1, 1, 3);
    grid2->addWidget(label5, 2, 0);
    grid2->addWidget(comboStartType, 2, 1, 1, 3);
    grid2->addWidget(label6, 3, 0);
    grid2->addWidget(lineSrvUser, 3, 1, 1, 3);
    grid2->addWidget(label7, 4, 0);
    grid2->addWidget(lineSrvPwd, 4, 1, 1, 3);
    grid2->addWidget(checkRestartOnError, 5, 1, 1, 3);
    // The stretching spacer fills the columns to the left and pushes the Apply button to the right
    // edge.
    grid2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 7, 0, 1, 3);
    grid2->addWidget(pushApply, 7, 3);
    gridLayout->addWidget(groupSrvCfg, 1, 0, 1, 3);

    labelVersion = make(new QLabel(QStringLiteral("Version"), this), "labelVersion");
    pushClose = make(new QPushButton(this), "pushClose");
    gridLayout->addWidget(labelVersion, 3, 0);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3, 1);
    gridLayout->addWidget(pushClose, 3, 2);

    // Each call places the second widget after the first, so the calls form a chain from top to
    // bottom. A new field has to be linked in between its two neighbours.
    QWidget::setTabOrder(pushRefresh, pushStart);
    QWidget::setTabOrder(pushStart, pushStop);
    QWidget::setTabOrder(pushStop, pushInstall);
    QWidget::setTabOrder(pushInstall, pushUninstall);
    QWidget::setTabOrder(pushUninstall, lineDisplayName);
    QWidget::setTabOrder(lineDisplayName, textSrvDescription);
    QWidget::setTabOrder(textSrvDescription, comboStartType);
    QWidget::setTabOrder(comboStartType, lineSrvUser);
    QWidget::setTabOrder(lineSrvUser, lineSrvPwd);
    QWidget::setTabOrder(lineSrvPwd, checkRestartOnError);
    QWidget::setTabOrder(checkRestartOnError, pushApply);
    QWidget::setTabOrder(pushApply, pushClose);
}

// Sets the fixed texts only. The service name and version are filled in by the constructor, the
// state by updateState.
void ZAVStewardo::retranslateUi()
{
    setWindowTitle(QStringLiteral("Stewardo"));
    groupSrvCtrl->setTitle(text(QStringLiteral("PGM3773")));
    label1->setText(text(QStringLiteral("PGM0189")) + QLatin1Char(':'));
    label2->setText(text(QStringLiteral("PGM3633")) + QLatin1Char(':'));
    pushRefresh->setText(text(QStringLiteral("PGM2530")));
    pushStart->setText(text(QStringLiteral("PGM3060")));
    pushStop->setText(text(QStringLiteral("PGM3774")));
    pushInstall->setText(text(QStringLiteral("PGM3775")));
    pushUninstall->setText(text(QStringLiteral("PGM3782")));
    groupSrvCfg->setTitle(text(QStringLiteral("PGM3776")));
    label3->setText(text(QStringLiteral("PGM3777")) + QLatin1Char(':'));
    label4->setText(text(QStringLiteral("PGM2744")) + QLatin1Char(':'));
    label5->setText(text(QStringLiteral("PGM2980")) + QLatin1Char(':'));
    label6->setText(text(QStringLiteral("PGM2693")));
    label7->setText(text(QStringLiteral("PGM2921")) + QLatin1Char(':'));
    checkRestartOnError->setText(text(QStringLiteral("PGM3778")));
    pushApply->setText(text(QStringLiteral("PGM2872")));
    pushClose->setText(text(QStringLiteral("PGM2773")));
}

// Used while the service is not installed. A missing parameter gives an empty piece. With
// PluginName Demo, Version 2 and ProfileName Test the text begins "Demo for Profile 2@Test".
QString ZAVStewardo::defaultDescription() const
{
    auto p = [this](const char *key) { return parameters.value(QLatin1String(key)).toString(); };
    return p("PluginName") + QStringLiteral(" for Profile ") + p("Version") + QLatin1Char('@') + p("ProfileName")
           + QStringLiteral(". The internal instance key is ") + p("InstanceKey")
           + QStringLiteral(", path to plugin is \"") + p("PluginFileName") + QStringLiteral("\".");
}

void ZAVStewardo::markAccountEdited()
{
    accountEdited = true;
}

// Derives the whole dialog state from two questions to the controller, and is called again after
// each action so the buttons follow what really happened.
void ZAVStewardo::updateState()
{
    const bool installed = controller->isInstalled();
    // Whether it runs is only asked for an installed service, so running implies installed in the
    // conditions below.
    const bool running = installed && controller->isRunning();
    if (running)
        labelSrvState->setText(text(QStringLiteral("PGM3779")));
    else if (installed)
        labelSrvState->setText(text(QStringLiteral("PGM3780")));
    else
        labelSrvState->setText(text(QStringLiteral("PGM3781")));
    pushInstall->setEnabled(!installed);
    pushStart->setEnabled(installed && !running);
    pushStop->setEnabled(running);
    pushUninstall->setEnabled(installed && !running);
    pushApply->setEnabled(installed && !running);
    // While the service runs, its settings are locked. When it is not installed they stay open,
    // because installService reads them, and only the Apply button is off.
    groupSrvCfg->setEnabled(!running);
}

// Builds the message from the phrase for id, the service name and, on a second line, the
// controller's last error. Call it right after the failed action, before another controller call
// can replace that error.
void ZAVStewardo::failed(const QString &id)
{
    present(this, text(QStringLiteral("KRT2053")),
            withArgument(id, serviceName) + QLatin1Char('\n') + controller->lastError());
}

void ZAVStewardo::installService()
{
    // Account and password go in with the installation itself; the other settings follow, since
    // they need a service that exists.
    if (controller->install(serviceFilePath, installArgumentList, lineSrvUser->text(), lineSrvPwd->text())) {
        controller->setDisplayName(lineDisplayName->text());
        controller->setDescription(textSrvDescription->toPlainText());
        controller->setStartupType(comboStartType->currentIndex());
        controller->setRestartOnError(checkRestartOnError->isChecked());
        // The account has just been handed over, so a later Apply need not send it again.
        accountEdited = false;
    } else {
        failed(QStringLiteral("PGM3100"));
    }
    // Runs after a failure as well, so the dialog shows the actual state; the other three actions
    // do the same.
    updateState();
}

void ZAVStewardo::uninstallService()
{
    if (!controller->uninstall())
        failed(QStringLiteral("PGM3102"));
    updateState();
}

void ZAVStewardo::startService()
{
    if (!controller->start())
        failed(QStringLiteral("PGM3106"));
    updateState();
}

void ZAVStewardo::stopService()
{
    if (!controller->stop())
        failed(QStringLiteral("PGM3108"));
    updateState();
}

void ZAVStewardo::applyChanges()
{
    // Kept as callables so that nothing runs until its turn: the loop goes through them in order
    // and stops at the first failure. Steps that already succeeded stay applied.
    const std::function<bool()> steps[] = {
        [this] { return controller->setDisplayName(lineDisplayName->text()); },
        [this] { return controller->setDescription(textSrvDescription->toPlainText()); },
        [this] { return controller->setStartupType(comboStartType->currentIndex()); },
        [this] { return controller->setRestartOnError(checkRestartOnError->isChecked()); },
    };
    for (const auto &step : steps) {
        if (!step()) {
            present(this, text(QStringLiteral("KRT2053")), controller->lastError());
            // Returns before the account is touched, so accountEdited stays set and the next Apply
            // still sends the account.
            return;
        }
    }
    // The password field starts empty, so sending the account without an edit would replace a
    // stored password with an empty one.
    if (accountEdited) {
        accountEdited = false;
        if (!controller->setAccount(lineSrvUser->text(), lineSrvPwd->text())) {
            present(this, text(QStringLiteral("KRT2053")), controller->lastError());
            return;
        }
    }
    updateState();
}
