#pragma once
// The screenshot dialog of the host's main window (ZAVWindowTemplate). Made for each screenshot
// command and shown application-modal, it pictures the active window or the current MDI
// sub-window, shows a preview, and saves the picture to an image file, prints it or puts it on
// the clipboard. The last file saved is kept in the plug-in's settings ("Screenshot/
// LastSavePath"), but only after the file was really written.

#include "zavwndmod_export.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class ZAVConfig;

class ZAVWNDMOD_EXPORT Screenshot : public QDialog
{
    Q_OBJECT

public:
    Screenshot(QWidget *parent, Qt::WindowFlags flags, QWidget *captureWidget, ZAVConfig *settings);
    ~Screenshot() override;

    QPixmap getPicture() const;
    QLabel *getPreviewLabel() const;
    QSpinBox *getDelayBox() const;
    QRadioButton *getActiveWindowChoice() const;
    QRadioButton *getSubWindowChoice() const;
    QPushButton *getNewButton() const;

    // The pause before a picture when the delay is 0 (500 ms); tests shorten it.
    static void setShortDelay(int ms);

signals:
    void closing();

public slots:
    void close();
    void closeEvent(QCloseEvent *event) override;
    void newScreenshot();
    void saveScreenshot();
    void printScreenshot();
    void clipboardScreenshot();
    void shootScreen();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createLayout();
    QGroupBox *createOptionsGroupBox();
    QHBoxLayout *createButtonsLayout();
    QPushButton *createButton(const QString &text, void (Screenshot::*slot)());
    void updateScreenshotLabel();

    QPixmap mPicture;
    QLabel *mPreviewLabel = nullptr;
    QLabel *mDelayLabel = nullptr;
    QGroupBox *mOptionsGroup = nullptr;
    QSpinBox *mDelayBox = nullptr;
    QPushButton *mNewButton = nullptr;
    QPushButton *mSaveButton = nullptr;
    QPushButton *mPrintButton = nullptr;
    QPushButton *mClipboardButton = nullptr;
    QPushButton *mCloseButton = nullptr;
    QRadioButton *mActiveWindowChoice = nullptr;
    QRadioButton *mSubWindowChoice = nullptr;
    QVBoxLayout *mMainLayout = nullptr;
    QPointer<QWidget> mCaptureWidget;
    QPointer<ZAVConfig> mSettings;
    QHBoxLayout *mButtonRow = nullptr;
};
