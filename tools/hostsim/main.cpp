// hostsim: a stand-in host on a loopback port, for trying the workstation's channels by hand.
// It prints the port it listens on, then one line per telegram it receives.

#include "demoservices.h"
#include "hostsimulator.h"
#include "screenhost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

#include <cstdio>

using namespace ZavHostSim;

namespace {

// Returns the whole file, or an empty array with the reason in error. On success error is left
// alone, so one string can collect the outcome of several reads.
QByteArray readAll(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

// Runs one of three hosts: the demonstration host with --demo, else the screen protocol with
// --screen, else the plain simulator. --demo is tested first and wins when both are given. Each
// branch sets its host up, starts it, prints the port and stays in the event loop. The exit code
// is 2 for unusable input and 1 when the port cannot be opened.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hostsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A small stand-in host for the workstation's host channel."));
    parser.addHelpOption();
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")}, QStringLiteral("Port (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption family(QStringLiteral("family"), QStringLiteral("mlt (multi-server) or srv (envelopes)."),
                                    QStringLiteral("family"), QStringLiteral("mlt"));
    const QCommandLineOption initial(QStringLiteral("initial"),
                                     QStringLiteral("Client telegrams with header: none, first or every."),
                                     QStringLiteral("form"), QStringLiteral("first"));
    const QCommandLineOption tlglen(QStringLiteral("tlglen"), QStringLiteral("Length field: digits, or -1 for 4 binary bytes."),
                                    QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption stxetx(QStringLiteral("stxetx"), QStringLiteral("Frame telegrams with STX and ETX."));
    const QCommandLineOption compress(QStringLiteral("compress"), QStringLiteral("Reply compression: none, length or bare."),
                                      QStringLiteral("form"), QStringLiteral("none"));
    const QCommandLineOption receipt(QStringLiteral("receipt"), QStringLiteral("Envelope replies ask for a receipt."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Envelope replies announce their size."));
    const QCommandLineOption zip(QStringLiteral("zip"), QStringLiteral("Envelope replies carry their payload compressed."));
    const QCommandLineOption chunk(QStringLiteral("chunk"), QStringLiteral("Write replies in pieces of n bytes."),
                                   QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption delay(QStringLiteral("chunk-delay"), QStringLiteral("Pause between pieces in ms."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption close(QStringLiteral("close"), QStringLiteral("Close the connection after each reply."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Never answer."));
    const QCommandLineOption replies(QStringLiteral("replies"),
                                     QStringLiteral("Folder of reply files, used one per telegram in name order."),
                                     QStringLiteral("folder"));
    const QCommandLineOption cert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate: speak TLS."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("PEM private key of the certificate."),
                                 QStringLiteral("file"));
    const QCommandLineOption screen(QStringLiteral("screen"),
                                    QStringLiteral("Speak the screen protocol (ROOT/DataIn requests); the other "
                                                   "options except --port do not apply."));
    const QCommandLineOption exitTelegram(QStringLiteral("exit"),
                                          QStringLiteral("Screen protocol: send an Exit telegram before hanging up."));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Run the demonstration host of the GUI session with the screens of "
                                                 "the folder."),
                                  QStringLiteral("folder"));
    const QCommandLineOption demoFirst(QStringLiteral("demo-first"),
                                       QStringLiteral("Demo host: the screen file the logon gets (main-menu.xml, "
                                                      "form.xml or window.xml)."),
                                       QStringLiteral("file"));
    const QCommandLineOption files(QStringLiteral("files"),
                                   QStringLiteral("Answer HTTP requests on the port with the files below the folder "
                                                  "(the host's file server: keyboard layouts, pictures)."),
                                   QStringLiteral("folder"));
    const QCommandLineOption demoValue(QStringLiteral("demo-value"),
                                       QStringLiteral("Demo host: NAME=VALUE for \"@DEMO_NAME@\" in the screens (device "
                                                      "ports, the FTP port); repeatable."),
                                       QStringLiteral("name=value"));
    const QCommandLineOption demoExitClose(QStringLiteral("demo-exit-close"),
                                           QStringLiteral("Demo host: answer a session's exit request by closing the "
                                                          "connection instead of with the Exit telegram."));
    parser.addOptions({demoExitClose, demoValue, demo, port, family, initial, tlglen, stxetx, compress, receipt, size, zip, chunk, delay, close, silent,
                       replies, cert, key, screen, exitTelegram, files, demoFirst});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // that were added above.
    parser.process(app);

    if (parser.isSet(demo)) {
        QTextStream err(stderr);
        DemoServices services(parser.value(demo));
        QString error;
        if (!services.load(&error)) {
            err << error << '\n';
            return 2;
        }
        if (parser.isSet(demoFirst) && !services.demoHost()->setFirstScreen(parser.value(demoFirst))) {
            err << "No demo screen to start with: " << parser.value(demoFirst) << '\n';
            return 2;
        }
        services.demoHost()->setCloseOnExit(parser.isSet(demoExitClose));
        services.setFileFolder(parser.value(files));
        for (const QString &pair : parser.values(demoValue)) {
            const int equals = pair.indexOf(QLatin1Char('='));
            // Refuses both a missing equals sign (-1) and an empty name (0). Only the first sign
            // splits, so port=a=b sets PORT to a=b, and NAME= sets an empty value.
            if (equals <= 0) {
                err << "Not NAME=VALUE: " << pair << '\n';
                return 2;
            }
            services.demoHost()->setValue(pair.left(equals).toUpper(), pair.mid(equals + 1));
        }
        // The transport logon's user and password: the demo user of the run script.
        const QString user = qEnvironmentVariable("ZAV_USERNAME", QStringLiteral("demo"));
        const QString password = qEnvironmentVariable("ZAV_PASSWORD", QStringLiteral("demo"));
        services.setTransportLogon(user, password);
        // Everything above is set before the host listens, so the first client already meets the
        // final screens, values and logon. Port text that is not a number reads as 0, which asks
        // for any free port.
        if (!services.start(static_cast<quint16>(parser.value(port).toUInt()))) {
            err << "Cannot listen on port " << parser.value(port) << '\n';
            return 1;
        }
        QTextStream out(stdout);
        // The port is read back from the running host, since 0 lets the system pick one. Qt::endl
        // flushes, so a script reading through a pipe sees each line at once; a bare newline could
        // sit in the buffer.
        out << "hostsim (demo host) listening on 127.0.0.1:" << services.port() << Qt::endl;
        out << "  GUI sessions, screens, output queue, transport tables and HTTP (monitor: /navigation, map tiles: "
               "/tiles/z/x/y.png) on that port"
            << Qt::endl;
        // The stream is captured by reference and lives in this block until exec() returns. With
        // app as the context object the lambda runs in the main thread, whichever thread emits the
        // signal, so the stream is used from one thread.
        QObject::connect(&services, &DemoServices::logon, &app, [&out](const QString &name, const QString &session) {
            out << "logon of " << name << " as session " << session << Qt::endl;
        });
        // How each print job ended, as the print manager reports it once the job is done: the run
        // script waits for these lines before it pictures and ends the print manager.
        QObject::connect(services.outqHost()->simulator(), &HostSimulator::telegramReceived, &app,
                         [&out](const Telegram &t) {
                             if (!t.payload.contains("<PRTJOBSTATUS>"))
                                 return;
                             // Reads the text between the start tag and the next opening angle
                             // bracket, trimmed. The tag's closing bracket is part of the search
                             // text, so OUTQ does not match a tag OUTQID. A missing tag gives an
                             // empty string, and so does an element that begins with a child.
                             auto value = [&t](const char *tag) {
                                 const QByteArray open = QByteArray("<") + tag + '>';
                                 const int from = t.payload.indexOf(open);
                                 const int to = from < 0 ? -1 : t.payload.indexOf('<', from + open.size());
                                 return to < 0 ? QString() : QString::fromUtf8(t.payload.mid(from + open.size(), to - from - open.size())).trimmed();
                             };
                             // Only a GLOBALSTATE of exactly 0 counts as success; a document
                             // without that element is reported with errors.
                             out << "print job " << value("PRTJOBID") << " of " << value("OUTQ") << " ended "
                                 << (value("GLOBALSTATE") == QLatin1String("0") ? "without errors" : "with errors")
                                 << Qt::endl;
                         });
        QObject::connect(services.tableHost(), &HostSimulator::telegramReceived, &app, [&out](const Telegram &t) {
            // A telegram prints at most one line, the logon test going first; other telegrams of
            // the table host print nothing.
            if (t.payload.contains("CHKULOGIN"))
                out << "transport logon" << Qt::endl;
            else if (t.payload.contains("PTPSTRE"))
                out << "route matrix written" << Qt::endl;
        });
        return app.exec();
    }

    if (parser.isSet(screen)) {
        // No answers or responder are registered here, so a program request gets the Error
        // telegram that names the program as unknown, while connection tests still get their own
        // answer. The mode shows what a client sends rather than serving screens.
        ScreenHost host;
        host.setExitBeforeClose(parser.isSet(exitTelegram));
        host.simulator()->setHttpFolder(parser.value(files));
        QTextStream err(stderr);
        if (!host.start(static_cast<quint16>(parser.value(port).toUInt()))) {
            err << "Cannot listen on port " << parser.value(port) << '\n';
            return 1;
        }
        QTextStream out(stdout);
        out << "hostsim (screen protocol) listening on 127.0.0.1:" << host.port() << Qt::endl;
        QObject::connect(host.simulator(), &HostSimulator::telegramReceived, &app, [&out](const Telegram &t) {
            // Parses the telegram a second time, just for the log line: the host's responder does
            // its own parsing. parse() is static and keeps no state, so this changes nothing for
            // the client.
            const ScreenRequest r = ScreenHost::parse(t);
            // A raw telegram stops parse() before the XML, so program, format and session are
            // empty and the header is what there is to show.
            if (r.rawTelegram)
                out << "[" << t.connection << "] raw telegram header='" << QString::fromLatin1(r.header) << "'" << Qt::endl;
            else
                out << "[" << t.connection << "] program=" << r.program << " fmt=" << r.format << " session=" << r.session
                    << (r.clientTransforms ? " (client transforms)" : "") << Qt::endl;
        });
        return app.exec();
    }

    QTextStream err(stderr);
    Options o;
    // Words the options do not know are not refused: anything but srv selects the multi-server
    // family, an unknown --initial means first and an unknown --compress means none.
    o.family = parser.value(family) == QLatin1String("srv") ? Family::Envelope : Family::MultiServer;
    const QString form = parser.value(initial);
    o.initialForm = form == QLatin1String("none") ? InitialForm::None
                    : form == QLatin1String("every") ? InitialForm::Every
                                                      : InitialForm::First;
    // toInt() gives 0 for text that is not a number, without a message; this holds for the chunk
    // size and delay below as well. The value -1 passes through as the sign for a binary length.
    o.telegramLength = parser.value(tlglen).toInt();
    o.stxEtx = parser.isSet(stxetx);
    const QString c = parser.value(compress);
    o.compression = c == QLatin1String("length") ? Compression::WithLength
                    : c == QLatin1String("bare") ? Compression::Bare
                                                 : Compression::None;
    o.envelope.receipt = parser.isSet(receipt);
    o.envelope.announceSize = parser.isSet(size);
    o.envelope.zipElement = parser.isSet(zip);
    o.chunkSize = parser.value(chunk).toInt();
    o.chunkDelayMs = parser.value(delay).toInt();
    o.closeAfterReply = parser.isSet(close);
    o.silent = parser.isSet(silent);

    // The simulator is built from the finished options; replies and TLS are added before start(),
    // so the first connection already gets them.
    HostSimulator sim(o);
    sim.setHttpFolder(parser.value(files));
    if (parser.isSet(replies)) {
        QString error;
        if (!sim.loadReplies(parser.value(replies), &error)) {
            err << error << '\n';
            return 2;
        }
    }
    if (parser.isSet(cert)) {
        QString error;
        const QByteArray certPem = readAll(parser.value(cert), &error);
        // Both reads share one error string. If both fail, the key's message replaces the
        // certificate's; a good key leaves the certificate's message in place.
        const QByteArray keyPem = parser.isSet(key) ? readAll(parser.value(key), &error) : QByteArray();
        const QSslCertificate certificate(certPem, QSsl::Pem);
        // The key is read as RSA, so a PEM key of another kind, such as an elliptic-curve one,
        // comes out null and is refused below.
        const QSslKey privateKey(keyPem, QSsl::Rsa, QSsl::Pem);
        // A certificate without --tls-key ends here as well, because the empty key data gives a
        // null key. --tls-key without --tls-cert is never looked at. A read error is reported in
        // preference to the general text, as it names the file.
        if (!error.isEmpty() || certificate.isNull() || privateKey.isNull()) {
            err << (error.isEmpty() ? QStringLiteral("Unusable certificate or key") : error) << '\n';
            return 2;
        }
        sim.setTls(certificate, privateKey);
    }
    if (!sim.start(static_cast<quint16>(parser.value(port).toUInt()))) {
        err << "Cannot listen on port " << parser.value(port) << '\n';
        return 1;
    }

    QTextStream out(stdout);
    out << "hostsim listening on 127.0.0.1:" << sim.port() << Qt::endl;
    QObject::connect(&sim, &HostSimulator::telegramReceived, &app, [&out](const Telegram &t) {
        out << "[" << t.connection << "] " << (t.keepAlive ? "keep-alive " : "") << (t.initial ? "initial " : "");
        if (t.initial)
            out << "header='" << QString::fromLatin1(t.header) << "' ";
        // The size is that of the whole payload, the text only its first 200 bytes. The cut counts
        // bytes, so a multi-byte UTF-8 character at the border shows as a replacement character.
        out << t.payload.size() << " bytes: " << QString::fromUtf8(t.payload.left(200)) << Qt::endl;
    });
    return app.exec();
}
