// A user of the transport control inside the real plug-in loader, for tests that run the loader
// as a process of its own: preloaded into it (LD_PRELOAD), this library logs on as "carl", starts
// the calculation from the window's menu (again, until its means box comes up), clicks the means
// listed in TRAFOLEN_USER_MEANS (comma-separated), confirms message boxes and cancels every other
// dialog, as a person at the screen would. It needs nothing of the plug-in but its dialogs' names.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

namespace {

void answerDialog(QDialog *dialog, const QStringList &means)
{
    static QPointer<QDialog> loggedOn;
    const QString name = QString::fromLatin1(dialog->metaObject()->className());
    auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
    auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tableTransportMeans"));
    if (name == QLatin1String("LogonDialog") && user && password) {
        if (loggedOn == dialog)
            return; // the logon is on its way
        loggedOn = dialog;
        user->setText(QStringLiteral("carl"));
        password->setText(QStringLiteral("right"));
        QMetaObject::invokeMethod(dialog, "prepareAccept");
    } else if (name == QLatin1String("AddTransportMDialog") && table) {
        // Each mean clicked, the later ones with Ctrl held: a click makes its row the current one
        // as well. The box takes OK only with a current row, and a selection alone has none
        // while the table has not had the focus yet (on a busy machine this answer can come first).
        QItemSelectionModel::SelectionFlags click = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        for (const QString &key : means)
            for (QTableWidgetItem *item : table->findItems(key, Qt::MatchExactly))
                if (item->column() == 0) {
                    table->setCurrentItem(item, click);
                    click = QItemSelectionModel::Select | QItemSelectionModel::Rows;
                }
        dialog->accept();
    } else if (qobject_cast<QMessageBox *>(dialog)) {
        dialog->accept();
    } else {
        dialog->reject();
    }
}

// The menu action that starts the calculation in a window on the screen, or null while there is
// none that can be used.
QAction *calculationAction()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QAction *action : window->findChildren<QAction *>())
            if (action->property("PGMTXT").toString() == QLatin1String("PGM2822") && action->isEnabled())
                return action;
    }
    return nullptr;
}

void startUser()
{
    const QStringList means = qEnvironmentVariable("TRAFOLEN_USER_MEANS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Called while the application object is being made: the user starts once it runs.
    QTimer::singleShot(0, QCoreApplication::instance(), [means] {
        auto *poll = new QTimer(QCoreApplication::instance());
        poll->setInterval(10);
        // The calculation is started until its means box has come up: a start made before the
        // window has its company does nothing, and a user then clicks again.
        auto chosen = std::make_shared<bool>(false);
        auto lastStart = std::make_shared<QElapsedTimer>();
        QObject::connect(poll, &QTimer::timeout, [means, chosen, lastStart] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                if (dialog->isVisible()) {
                    *chosen = *chosen || dialog->inherits("AddTransportMDialog");
                    answerDialog(dialog, means);
                }
                return;
            }
            if (*chosen || (lastStart->isValid() && !lastStart->hasExpired(2000)))
                return;
            if (QAction *start = calculationAction()) {
                lastStart->start();
                // From the event loop, not from inside this timer: the run's dialogs need it.
                QTimer::singleShot(0, start, [start] { start->trigger(); });
            }
        });
        poll->start();
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startUser)
