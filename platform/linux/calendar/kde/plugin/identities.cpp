#include "platform/linux/calendar/kde/plugin/identities.h"

#include <KConfig>
#include <KConfigGroup>

namespace platform::akonadi {

QStringList identityAddresses()
{
    // Read-only, and without the global KDE settings files it does not need.
    const KConfig config(QStringLiteral("emailidentities"), KConfig::NoGlobals);
    QStringList addresses;
    for (const QString& group : config.groupList()) {
        if (!group.startsWith(QLatin1String("Identity #"))) continue;
        const KConfigGroup identity = config.group(group);
        const QString primary = identity.readEntry("Email Address", QString());
        if (!primary.isEmpty()) addresses.append(primary);
        addresses.append(identity.readEntry("Email Aliases", QStringList()));
    }
    return addresses;
}

}  // namespace platform::akonadi
