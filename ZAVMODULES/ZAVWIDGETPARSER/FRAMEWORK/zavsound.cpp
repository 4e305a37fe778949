/*
 * Reads a sound type and an on/off switch from the element's attributes and ties one beep to the
 * ready signal of the display around it. The attributes have to be applied before finishElement,
 * which reads the switch; the sound type is read only when the beep is played.
 */
#include "zavsound.h"

#include "zavsubdisplay.h"
#include "zavxml.h"

#include <QXmlAttributes>

// Silences the deprecation warnings for QXmlAttributes; the matching QT_WARNING_POP has to stay at
// the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

ZAVSound::ZAVSound(QObject *parent) : QObject(parent) {}

ZAVSound::~ZAVSound() = default;

void ZAVSound::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                  ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVCommonObject::interpretXMLAttributes(attributes, settings, sessionId);
    int type = 0;
    if (ZAVXml::getAttribute(QStringLiteral("type"), attributes, type)) {
        switch (type) {
        case 1:
            mSoundType = Duravo::Default;
            break;
        case 2:
            mSoundType = Duravo::Asterisk;
            break;
        case 3:
            mSoundType = Duravo::Exclamation;
            break;
        case 4:
            mSoundType = Duravo::Hand;
            break;
        case 5:
            mSoundType = Duravo::Question;
            break;
        default:
            break;
        }
    }
    bool enabled = true;
    if (ZAVXml::getAttribute(QStringLiteral("en"), attributes, enabled))
        mEnabled = enabled;
}

void ZAVSound::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

// Has no data to return; true keeps the parent's combined result from turning false.
bool ZAVSound::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVSound::finishElement(const QString &, ObjectSettings *, const QString &)
{
    if (!mEnabled)
        return;
    for (QObject *up = parent(); up; up = up->parent()) {
        if (auto *display = qobject_cast<ZAVSubDisplay *>(up)) {
            // The unique connection keeps a repeated finishElement from adding a second beep. With
            // no display above, nothing is connected and the element stays silent.
            connect(display, &ZAVSubDisplay::displayReady, this, &ZAVSound::slotPlaySound, Qt::UniqueConnection);
            return;
        }
    }
}

Duravo::BeepSoundType ZAVSound::getSoundType() const
{
    return mSoundType;
}

bool ZAVSound::isSoundEnabled() const
{
    return mEnabled;
}

void ZAVSound::slotPlaySound()
{
    Duravo::beep(mSoundType);
}

QT_WARNING_POP
