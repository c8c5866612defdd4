#include "calendar/access_word.h"

std::string accessWord(platform::EKAuthorizationStatus status)
{
    switch (status) {
    case platform::EKAuthorizationStatusNotDetermined: return "not_determined";
    case platform::EKAuthorizationStatusRestricted: return "restricted";
    case platform::EKAuthorizationStatusDenied: return "denied";
    case platform::EKAuthorizationStatusFullAccess: return "granted";
    case platform::EKAuthorizationStatusWriteOnly: return "write_only";
    default: return "unknown";
    }
}

std::string currentAccessWord()
{
    return accessWord(platform::EKEventStore::authorizationStatusForEntityType(platform::EKEntityTypeEvent));
}
