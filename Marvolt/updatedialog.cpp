/*
 * Builds the widgets of the update dialog and fills its scroll area. setupUi creates the layouts,
 * an empty scroll area and two disabled buttons; the constructor then swaps the empty content for
 * the start widget of the display it was given. Code that runs the update reaches the widgets
 * through form().
 */
#include "updatedialog.h"

#include "updguiinterface.h"
#include "zavtranslator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

void Ui_UpdateDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("UpdateDialog"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(4, 4, 4, 4);
    scrollAreaUpdates = new QScrollArea(dialog);
    scrollAreaUpdates->setObjectName(QStringLiteral("scrollAreaUpdates"));
    scrollAreaUpdates->setWidgetResizable(true);
    // Created without a parent: setWidget below hands it to the scroll area, which then owns it.
    scrollAreaContentWidget = new QWidget();
    scrollAreaContentWidget->setObjectName(QStringLiteral("scrollAreaContentWidget"));
    scrollAreaUpdates->setWidget(scrollAreaContentWidget);
    verticalLayout->addWidget(scrollAreaUpdates);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    pbtnUpdate = new QPushButton(dialog);
    pbtnUpdate->setObjectName(QStringLiteral("pbtnUpdate"));
    pbtnUpdate->setEnabled(false);
    pbtnUpdate->setText(ZAVTranslator::getInstance()->translate(QStringLiteral("PGM3188")));
    horizontalLayout->addWidget(pbtnUpdate);
    pbtnCancel = new QPushButton(dialog);
    pbtnCancel->setObjectName(QStringLiteral("pbtnCancel"));
    pbtnCancel->setEnabled(false);
    pbtnCancel->setText(ZAVTranslator::getInstance()->translate(QStringLiteral("PGM0612")));
    horizontalLayout->addWidget(pbtnCancel);
    verticalLayout->addLayout(horizontalLayout);
    dialog->setWindowTitle(ZAVTranslator::getInstance()->translate(QStringLiteral("PGM3042")));
}

UpdateDialog::UpdateDialog(UPDGuiInterface *gui)
    : QDialog(QApplication::activeWindow())
    , ui(new Ui_UpdateDialog)
    , mGui(gui)
{
    ui->setupUi(this);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(379, 483);
    // QScrollArea deletes the widget it held, so scrollAreaContentWidget no longer points to a
    // live object after this call. Without a display the empty content stays.
    if (mGui)
        ui->scrollAreaUpdates->setWidget(mGui->createStartWidget(this));
}

UpdateDialog::~UpdateDialog()
{
    // Frees just the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}
