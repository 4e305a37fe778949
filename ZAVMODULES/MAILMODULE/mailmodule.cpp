/*
 * Sends one mail by talking SMTP over a blocking socket, as a small state machine. sendMail
 * connects and calls slotReadLiner, which judges the greeting and starts the loop in
 * slotPutSendLine; each state there sends a line through sendCommand, looks at the reply and
 * chooses the next state. The loop runs until ended is set, by success, by an error reported
 * through fail or for lack of a usable recipient, and sendMail then returns sent. createMessage
 * builds the mail from the members, so sender, recipients, texts and attachments have to be set
 * before sendMail. The loopback and certificate settings are static and shared by the instances of
 * the process.
 */
#include "mailmodule.h"

#include "duravo.h"
#include "logmodule.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTextCodec>

#define MAILLOG(level) ZAVLOG(level, QStringLiteral("MailModule"))

namespace {

// createMessage writes this with two dashes in front before each part, and with two more behind it
// after the last part.
const char kBoundary[] = "mimeboundary";

bool &loopbackAsRemote()
{
    static bool on = false;
    return on;
}

// PEM text that startTls adds to the socket's own CA list; while it is empty that list stays as it
// is.
QByteArray &extraCaPem()
{
    static QByteArray pem;
    return pem;
}

// Every line end becomes CR LF.
QByteArray toCrLf(QByteArray text)
{
    // Pairs are folded to LF first. If lone CRs were replaced first, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    text.replace("\n", "\r\n");
    return text;
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        // char may be signed: without the cast a byte such as 0xC3 would compare as negative and
        // pass for ASCII.
        if (uchar(c) > 0x7f)
            return false;
    }
    return true;
}

// Writes line breaks as the two characters \r or \n, so that a refused name cannot split a log
// entry or an error text.
QString visible(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

} // namespace

// Nothing is connected yet; that happens in sendMail. The socket is a child of the module and is
// deleted with it.
MailModule::MailModule(const QString &server, int port, bool connectErrorOutput, QObject *parent)
    : QObject(parent)
    , server(server)
    , port(port)
    , socket(new QSslSocket(this))
{
    MAILLOG(DEBUG) << "Created Mail Module instance to connect to server " << server << " on port " << port;
    // fail logs by itself unless told not to. Errors raised with log off, and the connect time-out
    // in sendMail, reach the log only through this connection.
    if (connectErrorOutput)
        connect(this, &MailModule::signalErrorCloseAll, this, &MailModule::outputErrorMsg);
}

MailModule::~MailModule() = default;

void MailModule::setTreatLoopbackAsRemote(bool on)
{
    loopbackAsRemote() = on;
}

void MailModule::setExtraCaCertificates(const QByteArray &pem)
{
    extraCaPem() = pem;
}

// An address added twice keeps its first place but takes the last type: To for a, Cc for b, then
// Bcc for a leaves the order a, b with a as Bcc. Addresses are compared exactly, letter case
// included.
void MailModule::addRecipient(const QString &address, RecipientType type)
{
    if (!recipients.contains(address))
        recipientOrder.append(address);
    recipients.insert(address, type);
}

void MailModule::addTo(const QStringList &addresses)
{
    for (const QString &a : addresses)
        addTo(a);
}

void MailModule::addCc(const QStringList &addresses)
{
    for (const QString &a : addresses)
        addCc(a);
}

void MailModule::addBcc(const QStringList &addresses)
{
    for (const QString &a : addresses)
        addBcc(a);
}

void MailModule::addAttachment(const QString &fileName, const QByteArray &content)
{
    attachments.append(qMakePair(fileName, content));
}

void MailModule::addAttachment(const QPair<QString, QByteArray> &attachment)
{
    attachments.append(attachment);
}

// Works on Latin-1 bytes, not UTF-8: é is the one byte E9 and gives "6Q==". The user name and
// password of AUTH LOGIN pass through here.
QString MailModule::encodeBase64(const QString &text)
{
    return QString::fromLatin1(text.toLatin1().toBase64());
}

QString MailModule::decodeBase64(const QString &text)
{
    return QString::fromLatin1(QByteArray::fromBase64(text.toLatin1()));
}

QString MailModule::encodeBase64Lines(const QByteArray &content)
{
    const QByteArray b64 = content.toBase64();
    const int length = b64.size();
    QByteArray out;
    // Room for the text and two bytes per break; length / 74 + 1 is never less than the number of
    // breaks.
    out.reserve(length + (length / 74 + 1) * 2);
    // Breaks stand before the characters 75, 149, 223, ... as long as at least two follow.
    int from = 0;
    for (int k = 1;; ++k) {
        // With 152 characters, breaks fall at 75 and 149, giving lines of 75, 74 and 3. With 76
        // characters, at is 75 and 76 >= 76 stops the loop, so the text stays one line of 76.
        const int at = 74 * k + 1;
        if (at + 1 >= length)
            break;
        out.append(b64.constData() + from, at - from);
        out.append("\r\n");
        from = at;
    }
    out.append(b64.constData() + from, length - from);
    return QString::fromLatin1(out);
}

// The day of the month has no leading zero, and hh without an AM/PM mark gives the 24-hour clock.
QString MailModule::createDateHeader(const QDateTime &now)
{
    return QStringLiteral("Date: %1, %2 %3 %4 %5")
        .arg(Duravo::shortDayName(now.date().dayOfWeek()))
        .arg(now.date().day())
        .arg(Duravo::shortMonthName(now.date().month()))
        .arg(now.toString(QStringLiteral("yyyy hh:mm:ss")))
        .arg(Duravo::diffToUTC(now));
}

bool MailModule::hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Reads only members and the clock and needs no connection. Header lines come first, then the text
// part, then one part per attachment. Dot-stuffing is left to the Data state.
QByteArray MailModule::createMessage() const
{
    const QByteArray boundary(kBoundary);
    QByteArray m;
    auto line = [&m](const QByteArray &text) {
        m.append(text);
        m.append("\r\n");
    };
    line(createDateHeader(QDateTime::currentDateTime()).toUtf8());
    line("X-Accept-Language: en-us, en");
    line("MIME-Version: 1.0");
    // Each number is padded to two digits, so the line ends in 01.06.10.24.
    line("X-Mailer: Zavira Mail Module Version "
         + QStringLiteral("%1.%2.%3.%4").arg(1, 2, 10, QLatin1Char('0')).arg(6, 2, 10, QLatin1Char('0'))
               .arg(10, 2, 10, QLatin1Char('0')).arg(24, 2, 10, QLatin1Char('0')).toLatin1());
    // Bcc addresses go to the server only, never into the message.
    QByteArray to = "To: ";
    QByteArray cc = "CC: ";
    for (const QString &address : recipientOrder) {
        // The RcptTo state skips the same addresses, so the header names nobody who was left out
        // of the dialogue for a line break.
        if (hasLineBreak(address))
            continue;
        const RecipientType type = recipients.value(address);
        if (type == To)
            to += address.toUtf8() + ", ";
        else if (type == Cc)
            cc += address.toUtf8() + ", ";
    }
    line(to);
    line(cc);
    line("From: " + sender.toUtf8());
    // Base64 holds no line break, so the subject cannot end the header line early; this is why
    // sendMail checks the sender and attachment names but not the subject.
    line("Subject: =?utf-8?B?" + subject.toUtf8().toBase64() + "?=");
    line("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
    line("");
    line("This is a message with multiple parts in MIME format.");
    line("--" + boundary);
    line("Content-Type: text/plain; charset=UTF-8;");
    const QByteArray text = toCrLf(message.toUtf8());
    // Plain ASCII goes out readable. One byte above 0x7F, as in the UTF-8 form of "ü", switches
    // the whole text to base64, so the body stays 7-bit.
    if (isAscii(text)) {
        line("Content-transfer-encoding: 7BIT");
        line("");
        m.append(text);
    } else {
        line("Content-transfer-encoding: base64");
        line("");
        m.append(encodeBase64Lines(text).toLatin1());
    }
    // encodeBase64Lines ends without a line break, and a boundary counts only at the start of a
    // line.
    m.append("\r\n\r\n\r\n\r\n");
    if (attachments.isEmpty()) {
        line("--" + boundary + "--");
    } else {
        line("--" + boundary);
        for (int i = 0; i < attachments.size(); ++i) {
            const QByteArray name = attachments.at(i).first.toUtf8();
            line("Content-Type: application/octet-stream; name=\"" + name + "\"");
            line("Content-transfer-encoding: base64");
            line("Content-Disposition: attachment; filename=\"" + name + "\"");
            line("");
            line(encodeBase64Lines(attachments.at(i).second).toLatin1());
            // The separator in front of the first attachment is written before the loop; here
            // follows the one behind each attachment. Three attachments give two plain separators
            // and then the closing one.
            line(i + 1 < attachments.size() ? "--" + boundary : "--" + boundary + "--");
        }
    }
    return m;
}

// Takes the bare address out of a display form: "N <a@b>" becomes "a@b". Text without angle
// brackets around an @ is kept as it is.
QString MailModule::prepareAddress(const QString &text)
{
    static const QRegularExpression angled(QStringLiteral("^.*<.*@.*>.*$"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString address = text;
    if (angled.match(text).hasMatch()) {
        const int open = text.indexOf(QLatin1Char('<'));
        // The match guarantees a '>' somewhere behind the first '<', so close is never -1;
        // searching from open on skips a '>' that stands before it.
        const int close = text.indexOf(QLatin1Char('>'), open);
        address = text.mid(open + 1, close - open - 1);
    }
    if (address.contains(QLatin1Char(' ')))
        address = QLatin1Char('"') + address + QLatin1Char('"');
    return address;
}

void MailModule::outputErrorMsg(QString text)
{
    MAILLOG(ERROR) << "Error detected: " << text;
}

// Ends the dialogue by setting ended, but does not leave the caller's code: each caller still has
// to break or return. The error text is stored before the signal, so a directly connected listener
// can read it with getErrorMessage.
void MailModule::fail(const QString &text, bool log)
{
    if (log)
        MAILLOG(ERROR) << text;
    errorMessage = text;
    ended = true;
    emit signalErrorCloseAll(text);
}

void MailModule::lost()
{
    fail(QStringLiteral("Connection to mail server lost"));
}

bool MailModule::serverIsLocal() const
{
    if (loopbackAsRemote())
        return false;
    // Judged by the address the socket is really connected to, not by the configured name, so it
    // means something only while connected.
    return socket->peerAddress().isLoopback();
}

// Blocks until the dialogue is over. True comes only from the Data state, after the server
// confirmed the message with 250.
bool MailModule::sendMail()
{
    // Line breaks in names would end header lines or commands early: refuse them first.
    if (hasLineBreak(sender)) {
        fail(QStringLiteral("Sender address contains a line break: ") + visible(sender));
        return false;
    }
    for (const auto &attachment : qAsConst(attachments)) {
        if (hasLineBreak(attachment.first)) {
            fail(QStringLiteral("Attachment name contains a line break: ") + visible(attachment.first));
            return false;
        }
    }

    socket->connectToHost(server, quint16(port));
    if (!socket->waitForConnected(timeout)) {
        errorMessage = QStringLiteral("Connection to mail server (%1:%2) timed out. Please check connection settings.")
                           .arg(server.isEmpty() ? QStringLiteral("<empty hostname>") : server)
                           .arg(port > 0 ? port : -1);
        emit signalErrorCloseAll(errorMessage);
        return sent;
    }
    // The greeting may already be in the buffer; waitForReadyRead would then wait for further data
    // that does not come.
    if (socket->bytesAvailable() > 0 || socket->waitForReadyRead(timeout))
        slotReadLiner();
    else
        fail(QStringLiteral("No response from mail server"), false);
    return sent;
}

QString MailModule::readReply()
{
    // Reads one whole reply: lines until one whose code is followed by a blank (or nothing).
    QStringList lines;
    while (true) {
        // Buffered lines are used up before waiting again, since data that is already here raises
        // no new readyRead.
        while (socket->canReadLine()) {
            QString line = QString::fromUtf8(socket->readLine());
            while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            MAILLOG(DEBUG) << "S:#" << line;
            lines.append(line);
            // "250-SIZE" has a dash as fourth character and is continued; "250 OK" or a bare "250"
            // ends the reply.
            if (line.size() < 4 || line.at(3) != QLatin1Char('-'))
                return lines.join(QLatin1Char('\n'));
        }
        // The time-out counts anew for each wait, so a reply in several pieces may take longer in
        // total. If nothing came at all the result is empty, which callers take as a lost
        // connection.
        if (!socket->waitForReadyRead(timeout)) {
            // What arrived without its line end still counts.
            const QByteArray rest = socket->readAll();
            if (!rest.isEmpty()) {
                MAILLOG(DEBUG) << "S:#" << QString::fromUtf8(rest);
                lines.append(QString::fromUtf8(rest).trimmed());
            }
            return lines.join(QLatin1Char('\n'));
        }
    }
}

// The line must hold no line break of its own, or the rest would go out as a further command.
// sendMail checks the sender, the RcptTo state the recipients, and the credentials arrive as
// base64. With secret set, the log shows a placeholder.
QString MailModule::sendCommand(const QString &line, bool secret)
{
    MAILLOG(DEBUG) << "C:#" << (secret ? QStringLiteral("<credentials>") : line);
    socket->write(line.toUtf8() + "\r\n");
    socket->flush();
    return readReply();
}

void MailModule::slotReadLiner()
{
    reply = readReply();
    if (reply.isEmpty()) {
        fail(QStringLiteral("No response from mail server"), false);
        return;
    }
    // In a greeting of several lines the last one decides: "220-hello" followed by "220 ready"
    // gives the code 220.
    const QString last = reply.section(QLatin1Char('\n'), -1);
    replyCode = last.left(3);
    if (replyCode == QLatin1String("220")) {
        reply.clear();
        state = Ehlo;
        slotPutSendLine();
    } else {
        fail(replyCode, false);
    }
}

bool MailModule::startTls()
{
    const QString answer = sendCommand(QStringLiteral("STARTTLS"));
    if (!answer.startsWith(QLatin1String("220"))) {
        fail(QStringLiteral("STARTTLS refused by mail server: ") + answer);
        return false;
    }
    QSslConfiguration config = socket->sslConfiguration();
    if (!extraCaPem().isEmpty()) {
        QList<QSslCertificate> cas = config.caCertificates();
        cas += QSslCertificate::fromData(extraCaPem(), QSsl::Pem);
        config.setCaCertificates(cas);
    }
    // The CA list has to be in place before startClientEncryption, because the handshake checks
    // the server's certificate against it.
    socket->setSslConfiguration(config);
    socket->startClientEncryption();
    // Certificate errors are not ignored, so they make the handshake fail; their texts are then
    // preferred to the general socket error.
    if (!socket->waitForEncrypted(timeout)) {
        QStringList errors;
        for (const QSslError &e : socket->sslHandshakeErrors())
            errors << e.errorString();
        fail(QStringLiteral("TLS with mail server failed: ") + (errors.isEmpty() ? socket->errorString() : errors.join(QStringLiteral("; "))));
        return false;
    }
    return true;
}

// Expects state to be set by slotReadLiner. A break in a case leaves only the switch; the loop
// itself stops when ended is true.
void MailModule::slotPutSendLine()
{
    ended = false;
    while (!ended) {
        switch (state) {
        case Ehlo: {
            reply = sendCommand(QStringLiteral("ehlo localhost"));
            if (reply.isEmpty()) {
                lost();
                break;
            }
            // With authMode 0 there are no credentials to protect, and the dialogue goes on
            // unencrypted even if STARTTLS is offered.
            if (authMode != 0 && !socket->isEncrypted()) {
                if (reply.contains(QLatin1String("STARTTLS"), Qt::CaseInsensitive)) {
                    if (!startTls())
                        break;
                    reply.clear();
                    // state is still Ehlo, so the greeting is repeated as SMTP demands after
                    // STARTTLS; isEncrypted is now true and this block is passed over.
                    continue; // greet again inside TLS
                }
                if (!serverIsLocal()) {
                    fail(QStringLiteral("Mail server offers no STARTTLS: authentication is sent only encrypted or to a local server."));
                    break;
                }
            }
            state = authMode == 0 ? MailFrom : AuthLogin;
            break;
        }
        case AuthLogin:
            reply = sendCommand(QStringLiteral("AUTH LOGIN"));
            if (reply.isEmpty())
                lost();
            else
                state = AuthUser;
            break;
        case AuthUser:
            reply = sendCommand(encodeBase64(user), true);
            if (reply.isEmpty())
                lost();
            else
                state = AuthPassword;
            break;
        // Any code that starts with 2 counts as a successful login, such as 235; 535 ends in fail.
        case AuthPassword:
            reply = sendCommand(encodeBase64(password), true);
            if (reply.isEmpty())
                lost();
            else if (!reply.startsWith(QLatin1Char('2')))
                fail(QStringLiteral("Error while authentificating with mail server. Check user and password"));
            else
                state = MailFrom;
            break;
        case MailFrom:
            reply = sendCommand(QStringLiteral("MAIL FROM:<") + prepareAddress(sender) + QLatin1Char('>'));
            if (reply.isEmpty())
                lost();
            else
                state = RcptTo;
            break;
        case RcptTo: {
            if (recipientOrder.isEmpty()) {
                ended = true;
                break;
            }
            // Holds the reply to the latest RCPT TO. It stays empty when every address was
            // skipped, and then no DATA is sent.
            QString last;
            for (const QString &address : qAsConst(recipientOrder)) {
                if (hasLineBreak(address)) {
                    MAILLOG(ERROR) << "Error: Recipient " << visible(address) << " not valid";
                    continue;
                }
                last = sendCommand(QStringLiteral("RCPT TO:<") + prepareAddress(address) + QLatin1Char('>'));
                if (last.isEmpty()) {
                    lost();
                    continue;
                }
                // A refused recipient is only logged; the mail still goes to the others.
                if (!last.contains(QLatin1String("250")))
                    MAILLOG(ERROR) << "Error: Recipient " << address << " not valid";
            }
            if (last.isEmpty()) {
                ended = true;
                break;
            }
            reply = sendCommand(QStringLiteral("DATA"));
            if (reply.isEmpty() || reply.contains(QLatin1String("not"), Qt::CaseInsensitive) || !reply.startsWith(QLatin1Char('3')))
                lost();
            else
                state = Data;
            break;
        }
        case Data: {
            QByteArray text = createMessage();
            // A line with a single dot ends the message, so each leading dot is doubled and the
            // server takes one away again. The replacement below finds dots only behind a line
            // end, hence the separate look at the very first character.
            if (text.startsWith('.'))
                text.prepend('.');
            text.replace("\r\n.", "\r\n..");
            MAILLOG(DEBUG) << "C:#<message of " << text.size() << " bytes>";
            socket->write(text + "\r\n.\r\n");
            socket->flush();
            reply = readReply();
            if (reply.isEmpty() || !reply.contains(QLatin1String("250"))) {
                lost();
                break;
            }
            state = Quit;
            reply.clear();
            // The message is already accepted, so the reply to QUIT no longer matters and is not
            // examined.
            sendCommand(QStringLiteral("QUIT"));
            emit signalSuccessQuit();
            sent = true;
            ended = true;
            break;
        }
        // Reached when the slot is called before a greeting was seen (state 0) or again after a
        // finished mail (Quit).
        default:
            fail(QStringLiteral("Unexpected error occured while sending mail."));
            break;
        }
        reply.clear();
    }
}
