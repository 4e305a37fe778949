/*
 * Builds one row of an update list and lets the user pick what happens to the component it stands
 * for. setupUi() creates the labels, the version box and the progress bar in a grid, and
 * PluginWidget then puts a keep item into the box and hides it. The box itself holds the state:
 * its items carry a VersionChoice as data, the two setters add or refresh items, and
 * getSelectedVersion() reads the answer back. Selecting a blocked item copies the ErrorMessage
 * property into the status line, so that property has to be set before the item is selected.
 */
#include "pluginwidget.h"

#include "duravo.h"
#include "zavtranslator.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSpacerItem>
#include <QStyleOption>

namespace {

QIcon rowIcon(const QString &name)
{
    return GetDuravo()->createIcon(name, QString());
}

QFont boldFont(const QFont &base)
{
    QFont font(base);
    font.setWeight(75);
    return font;
}

} // namespace

void Ui_PluginWidget::setupUi(QWidget *form)
{
    form->setWindowTitle(QStringLiteral("Form"));
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(6);

    lbPluginName = new QLabel(form);
    lbPluginName->setObjectName(QStringLiteral("lbPluginName"));
    lbPluginName->setFont(boldFont(lbPluginName->font()));
    gridLayout->addWidget(lbPluginName, 0, 0, 1, 4);

    lbCurrentVersion = new QLabel(form);
    lbCurrentVersion->setObjectName(QStringLiteral("lbCurrentVersion"));
    lbCurrentVersion->setMinimumWidth(55);
    lbCurrentVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gridLayout->addWidget(lbCurrentVersion, 1, 0);

    cmbAvailableVersions = new QComboBox(form);
    cmbAvailableVersions->setObjectName(QStringLiteral("cmbAvailableVersions"));
    cmbAvailableVersions->setMinimumWidth(115);
    // StrongFocus takes focus by click or Tab but not by the wheel. With wheel focus, scrolling
    // over the box could focus it and defeat the check in eventFilter().
    cmbAvailableVersions->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(cmbAvailableVersions, 1, 1);

    probarUpdateState = new QProgressBar(form);
    probarUpdateState->setObjectName(QStringLiteral("probarUpdateState"));
    probarUpdateState->setMaximumWidth(50);
    probarUpdateState->setValue(0);
    probarUpdateState->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(probarUpdateState, 1, 2);

    // The expanding spacer takes the spare width of this row, so version, box and bar stay
    // together at the left.
    gridLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);

    lbStatusText = new QLabel(form);
    lbStatusText->setObjectName(QStringLiteral("lbStatusText"));
    lbStatusText->setFont(boldFont(lbStatusText->font()));
    gridLayout->addWidget(lbStatusText, 2, 0, 1, 4);
}

PluginWidget::PluginWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui_PluginWidget)
{
    mUi->setupUi(this);
    mUi->probarUpdateState->setMaximumHeight(20);
    mUi->cmbAvailableVersions->addItem(rowIcon(QStringLiteral("inactive.png")),
                                       ZAVTranslator::getInstance()->translate(QStringLiteral("PGM2900")),
                                       int(ChoiceKeep));
    mUi->cmbAvailableVersions->hide();
    mUi->cmbAvailableVersions->installEventFilter(this);
    connect(mUi->cmbAvailableVersions, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PluginWidget::slotUpdateInfoText);
}

PluginWidget::~PluginWidget()
{
    // This frees the struct of pointers alone; the widgets in it are children of this widget and
    // are deleted by Qt.
    delete mUi;
}

void PluginWidget::setUpdateVersion(const QString &version, bool mandatory, bool possible)
{
    QComboBox *box = mUi->cmbAvailableVersions;
    box->show();
    const int choice = possible ? ChoiceUpdate : ChoiceBlocked;
    const QIcon icon = rowIcon(possible ? QStringLiteral("uparrow.png") : QStringLiteral("log_warning.png"));
    if (mandatory) {
        // A mandatory update removes the keep item too, which leaves this version as the sole
        // choice at index 0. Emptying the box reports index -1, which the slot ignores.
        box->clear();
        box->addItem(icon, version, choice);
        return;
    }
    int found = -1;
    for (int i = 1; i < box->count(); ++i) {
        const int c = box->itemData(i).toInt();
        if (c == ChoiceUpdate || c == ChoiceBlocked) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        box->setItemText(found, version);
        box->setItemData(found, choice);
        box->setItemIcon(found, icon);
    } else {
        // With keep at 0 and a downgrade 2.0 at 1, update 3.0 goes in between: keep, 3.0, 2.0.
        box->insertItem(1, icon, version, choice);
    }
    box->setCurrentIndex(1);
}

void PluginWidget::setDowngradeVersion(const QString &version, bool possible)
{
    QComboBox *box = mUi->cmbAvailableVersions;
    box->show();
    for (int i = 1; i < box->count(); ++i) {
        if (box->itemData(i).toInt() == ChoiceDowngrade) {
            box->setItemText(i, version);
            return;
        }
    }
    box->addItem(rowIcon(possible ? QStringLiteral("downarrow.png") : QStringLiteral("log_warning.png")), version,
                 possible ? int(ChoiceDowngrade) : int(ChoiceBlocked));
}

int PluginWidget::getSelectedVersion(QString &text) const
{
    text = mUi->cmbAvailableVersions->currentText();
    // For ChoiceKeep the text is the item's label and not a version, so callers have to look at
    // the returned choice first.
    return mUi->cmbAvailableVersions->currentData().toInt();
}

void PluginWidget::resetSelection()
{
    // Index 0 is the keep item, except after a mandatory update, where it is the update itself.
    mUi->cmbAvailableVersions->setCurrentIndex(0);
}

void PluginWidget::slotUpdateInfoText(int index)
{
    if (index == -1)
        return;
    if (mUi->cmbAvailableVersions->itemData(index).toInt() == ChoiceBlocked)
        mUi->lbStatusText->setText(property("ErrorMessage").toString());
}

bool PluginWidget::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *box = qobject_cast<QComboBox *>(object);
        // Returning true stops the event before the box sees it, so scrolling across an unfocused
        // box cannot change the chosen version.
        if (box && !box->hasFocus())
            return true;
    }
    return false;
}

void PluginWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass has to draw PE_Widget itself for a style sheet background or border to
    // appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
