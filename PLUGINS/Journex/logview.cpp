#include "logview.h"

#include "journexses.h"
#include "logmodule.h"
#include "zavconfig.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define JOURNEXLOG(level) ZAVLOG(level, QStringLiteral("Journex"))

namespace {

// Opens a regular file for reading; anything else in a log folder (a pipe, a device) is refused
// without waiting on it: opening a pipe would wait for a writer. The file is read through the
// descriptor that was checked, so a name swapped for a pipe meanwhile cannot make it wait either.
// why says what went wrong.
bool openRegularFile(QFile &file, const QString &name, QString *why)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = qt_error_string(errno);
        return false;
    }
    struct stat checked;
    if (::fstat(fd, &checked) != 0 || !S_ISREG(checked.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("not a regular file");
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        *why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

LogView::LogView(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setReadOnly(true);
    updateSettings();
}

LogView::~LogView() = default;

QFile *LogView::file() const
{
    return mFile.get();
}

QString LogView::fileName() const
{
    return mFile ? mFileName : QString();
}

bool LogView::isFileOpen() const
{
    return mFile && mOpen;
}

bool LogView::autoScroll() const
{
    return mAutoScroll;
}

bool LogView::ctrlMark() const
{
    return mCtrl;
}

QString LogView::takeCompleteLines()
{
    const int end = mPending.lastIndexOf('\n');
    if (end < 0)
        return QString();
    const QString lines = QString::fromUtf8(mPending.constData(), end + 1);
    mPending.remove(0, end + 1);
    return lines;
}

void LogView::loadLogFile(QString path)
{
    if (mFile) {
        mFile->disconnect();
        mFile->close();
        mFile.reset();
    }
    mOpen = false;
    mPending.clear();
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    mFile = std::make_unique<QFile>();
    mFileName = target;
    JOURNEXLOG(DEBUG) << "Open LogFile: " << mFileName;
    QString why;
    if (!openRegularFile(*mFile, target, &why)) {
        JOURNEXLOG(FATAL) << tr("BRK0167") << ": " << path << " : " << why;
        return;
    }
    mOpen = true;
    setWindowTitle(info.fileName());
    emit changedWindowTitle();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Everything the file holds now is shown, a last line without its line break as well; only
    // the tail that follows waits for whole lines.
    setPlainText(QString::fromUtf8(mFile->readAll()).trimmed());
    QApplication::restoreOverrideCursor();
}

void LogView::appendToViewer()
{
    if (!isFileOpen())
        return;
    const QByteArray added = mFile->readAll();
    if (added.isEmpty())
        return;
    mPending += added;
    const QString lines = takeCompleteLines();
    // A line still being written waits for the next notification.
    if (lines.isEmpty())
        return;
    appendPlainText(lines.trimmed());
    if (mAutoScroll) {
        moveCursor(QTextCursor::End);
        moveCursor(QTextCursor::StartOfLine);
    }
}

void LogView::closeLogFile()
{
    if (mFile) {
        mFile->close();
        mFile->disconnect();
        mFile.reset();
    }
    mOpen = false;
    mPending.clear();
    clear();
    setWindowTitle(QString());
    emit changedWindowTitle();
}

bool LogView::findWord(QString text, QTextDocument::FindFlags flags)
{
    JOURNEXLOG(DEBUG) << "Start Search for: " << text;
    mSearchText = text;
    mSearchFlags = flags;
    return find(text, flags);
}

void LogView::setAutoScroll(bool on)
{
    mAutoScroll = on;
}

void LogView::findPrev()
{
    mSearchFlags |= QTextDocument::FindBackward;
    find(mSearchText, mSearchFlags);
}

void LogView::findNext()
{
    mSearchFlags &= ~QTextDocument::FindBackward;
    find(mSearchText, mSearchFlags);
}

void LogView::slotToggleLineWrap(bool on)
{
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void LogView::updateSettings()
{
    ZAVConfig *config = JournexSes::instanceConfig();
    const QString text = config ? config->valueDefault(QStringLiteral("Font"), QStringLiteral("Courier,11")).toString()
                                : QStringLiteral("Courier,11");
    QFont font;
    if (font.fromString(text))
        setFont(font);
}

void LogView::wheelEvent(QWheelEvent *event)
{
    if (!mCtrl) {
        // Without the mark the wheel only scrolls, also when a Ctrl held elsewhere comes with it.
        QWheelEvent scroll(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                           event->buttons(), event->modifiers() & ~Qt::ControlModifier, event->phase(),
                           event->inverted(), event->source());
        QPlainTextEdit::wheelEvent(&scroll);
        event->setAccepted(scroll.isAccepted());
        return;
    }
    QFont changed = font();
    const int size = changed.pointSize() + (event->angleDelta().y() > 0 ? 1 : -1);
    changed.setPointSize(qMax(3, size));
    setFont(changed);
    event->accept();
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        mCtrl = true;
    if (mCtrl && event->key() == Qt::Key_End)
        moveCursor(QTextCursor::End);
    else if (mCtrl && event->key() == Qt::Key_Home)
        moveCursor(QTextCursor::Start);
    QPlainTextEdit::keyPressEvent(event);
}

void LogView::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        mCtrl = false;
    QPlainTextEdit::keyReleaseEvent(event);
}
