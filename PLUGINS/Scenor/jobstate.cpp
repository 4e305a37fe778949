#include "jobstate.h"

JobState::JobState(QObject *parent)
    : QLabel(nullptr)
{
    // A widget cannot take a plain object as parent; the owner keeps a guarded pointer.
    Q_UNUSED(parent)
    setObjectName(QStringLiteral("JobState"));
}

JobState::~JobState() = default;

void JobState::setJobData(const QString &user, const QString &sessionId, bool noDialog)
{
    mUser = user;
    mSessionId = sessionId;
    mNoDialog = noDialog;
}

void JobState::communicationStatesMonitor(int state)
{
    mState = state;
}

int JobState::getCommunicationState() const
{
    return mState;
}

QString JobState::getUser() const
{
    return mUser;
}

QString JobState::getSessionId() const
{
    return mSessionId;
}
