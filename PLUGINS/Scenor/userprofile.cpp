/*
 * Holds the session id given at construction and returns it unchanged on request.
 */
#include "userprofile.h"

UserProfile::UserProfile(QString sessionId, QObject *parent)
    : QObject(parent)
    , mSessionId(std::move(sessionId))
{
}

UserProfile::~UserProfile() = default;

QString UserProfile::getSessionId() const
{
    return mSessionId;
}
