// A user of the transport control inside the real plug-in loader, for tests that run the loader
// as a process of its own: preloaded into it (LD_PRELOAD), this library logs on as "carl", starts
// the calculation from the window's menu (again, until its means box comes up), clicks the means
// listed in TRAFOLEN_USER_MEANS (comma-separated), confirms message boxes and cancels every other
// dialog, as a person at the screen would. It needs nothing of the plug-in but its dialogs' names.
// With TRAFOLEN_USER_CLOSE set it also closes the window as a window manager does (on X) once the
// calculation runs, and says so on its error output where the window is still open well after the
// closing box has been confirmed, closing it then itself.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <memory>

namespace {

// Set while the closing user reads the closing box: it is not confirmed meanwhile.
bool readingTheBox = false;
// Set once the means are chosen: the calculation begins.
bool meansChosen = false;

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
        meansChosen = true;
        dialog->accept();
    } else if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        if (!readingTheBox) {
            std::fprintf(stderr, "TRAFOLEN_USER: confirmed the box \"%s\"\n", qPrintable(box->text()));
            dialog->accept();
        }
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

// The window that holds the calculation's menu action, or null.
QWidget *transportWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QAction *action : window->findChildren<QAction *>())
            if (action->property("PGMTXT").toString() == QLatin1String("PGM2822"))
                return window;
    }
    return nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, false, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// What a window manager sends when the user clicks a window's close button.
bool sendWindowManagerClose(QWidget *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *connection = native ? static_cast<xcb_connection_t *>(native->nativeResourceForIntegration("connection"))
                              : nullptr;
    if (!connection || !window)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, false, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
    return true;
}

void startClosingUser()
{
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(10);
    auto closeSent = std::make_shared<bool>(false);
    auto boxSeen = std::make_shared<bool>(false);
    auto roundsAfterBox = std::make_shared<int>(0);
    auto roundsReading = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            // The box is read for a while, as a person does: the events the window system
            // held back come in meanwhile (every round of this timer is a round of the box's
            // event loop), and only then is it confirmed.
            if (*closeSent && qobject_cast<QMessageBox *>(dialog)) {
                *boxSeen = true;
                readingTheBox = ++*roundsReading < 20;
            }
            return;
        }
        // The calculation runs under a busy cursor; it lets timers through, not the close. From
        // the choice of the means on, this looks at every round of the event loop, so that the
        // close comes at the calculation's first step, before any box of the run.
        if (!*closeSent && meansChosen)
            poll->setInterval(0);
        const QCursor *cursor = QGuiApplication::overrideCursor();
        if (!*closeSent && cursor && cursor->shape() == Qt::BusyCursor) {
            *closeSent = sendWindowManagerClose(transportWindow());
            readingTheBox = *closeSent;
            if (*closeSent) {
                poll->setInterval(10);
                std::fprintf(stderr, "TRAFOLEN_USER: closed the window during the calculation\n");
            }
        }
        // A close carried out comes with the first events after the box; 200 rounds of this
        // timer later the window is still open only where the close was dropped.
        if (*boxSeen && ++*roundsAfterBox == 200) {
            if (QWidget *window = transportWindow()) {
                std::fprintf(stderr, "TRAFOLEN_USER: the window stayed open\n");
                window->close();
            }
        }
    });
    poll->start();
}

void startUser()
{
    const QStringList means = qEnvironmentVariable("TRAFOLEN_USER_MEANS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Called while the application object is being made: the user starts once it runs.
    QTimer::singleShot(0, QCoreApplication::instance(), [means] {
        if (qEnvironmentVariableIsSet("TRAFOLEN_USER_CLOSE"))
            startClosingUser();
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
