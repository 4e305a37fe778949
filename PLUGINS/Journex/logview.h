#pragma once
// The log viewer's main widget: a read-only view of one log file that follows the file while
// programs write to it (whole lines only: a line caught mid-write waits for its end), searches
// it, wraps lines on request and zooms its font with Ctrl and the wheel.

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>

#include <memory>

class QFile;

class LogView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit LogView(QWidget *parent = nullptr);
    ~LogView() override;

    // The file the last loadLogFile tried to open; null before the first and after closeLogFile.
    // It is read through the descriptor opened for it and has no name of its own: its name
    // (links resolved) is fileName(), empty when there is no file.
    QFile *file() const;
    QString fileName() const;
    bool isFileOpen() const;
    bool autoScroll() const;
    bool ctrlMark() const;

signals:
    void changedWindowTitle();

public slots:
    void appendToViewer();
    void loadLogFile(QString path);
    void closeLogFile();
    bool findWord(QString text, QTextDocument::FindFlags flags);
    void setAutoScroll(bool on);
    void findPrev();
    void findNext();
    void slotToggleLineWrap(bool on);
    void updateSettings();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Takes the complete lines out of the bytes not shown yet.
    QString takeCompleteLines();

    bool mAutoScroll = false;
    std::unique_ptr<QFile> mFile;
    QString mFileName;
    bool mOpen = false;
    // Bytes read from the file but not shown: the start of a line still being written.
    QByteArray mPending;
    QString mSearchText;
    QTextDocument::FindFlags mSearchFlags;
    bool mCtrl = false;
};
