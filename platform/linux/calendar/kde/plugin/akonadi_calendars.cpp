// The plugin's one entry point (plugin_interface.h): the calendars of the
// running Akonadi server, read through KDE's client library in the calling
// thread, within the time the helper gives.

#include <Akonadi/Collection>
#include <Akonadi/CollectionFetchJob>
#include <Akonadi/CollectionFetchScope>
#include <Akonadi/CollectionIdentificationAttribute>
#include <Akonadi/Item>
#include <Akonadi/ItemFetchJob>
#include <Akonadi/ItemFetchScope>
#include <Akonadi/Session>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/linux/calendar/kde/plugin/identities.h"
#include "platform/linux/calendar/kde/plugin/quiet_qt.h"
#include "platform/linux/calendar/kde/plugin_interface.h"

namespace platform::akonadi {
namespace {

// The type of item a calendar of events holds, as KDE's calendar library
// names it.
const QString EVENT_MIME_TYPE = QStringLiteral("application/x-vnd.akonadi.calendar.event");

struct Calendar {
    Akonadi::Collection collection;
    std::string title;
    std::string owner;
    std::vector<Akonadi::Item> items;  // as they arrived
};

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

bool holdsEvents(const Akonadi::Collection& collection)
{
    return collection.contentMimeTypes().contains(EVENT_MIME_TYPE) && collection.enabled() && !collection.isVirtual();
}

std::string ownerOf(const Akonadi::Collection& collection)
{
    const auto* identification = collection.attribute<Akonadi::CollectionIdentificationAttribute>();
    return identification ? identification->mail().toStdString() : std::string();
}

// One reading: the calendars, then each one's items, all asked for at once
// and collected as they come until everything came or the time is up.
class Reading {
public:
    explicit Reading(long timeLimitMilliseconds)
        : deadline(timeLimitMilliseconds), session(new Akonadi::Session("talvenor-helper"))
    {}

    std::vector<Calendar> calendars() &&
    {
        if (deadline.hasExpired()) return {};
        QTimer timeUp;
        timeUp.setSingleShot(true);
        QObject::connect(&timeUp, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeUp.start(std::chrono::milliseconds(deadline.remainingTime()));

        auto* listing = new Akonadi::CollectionFetchJob(Akonadi::Collection::root(),
                                                        Akonadi::CollectionFetchJob::Recursive, session.get());
        listing->fetchScope().setContentMimeTypes({EVENT_MIME_TYPE});
        QObject::connect(listing, &KJob::result, [this, listing] { listed(listing); });
        loop.exec();
        // Jobs still running end with the session.
        session.reset();
        return std::move(found);
    }

private:
    void listed(Akonadi::CollectionFetchJob* listing)
    {
        if (listing->error()) {
            loop.quit();
            return;
        }
        for (const auto& collection : listing->collections()) {
            if (holdsEvents(collection))
                found.push_back({collection, utf8(collection.displayName()), ownerOf(collection), {}});
        }
        std::sort(found.begin(), found.end(), [](const Calendar& a, const Calendar& b) {
            return std::make_tuple(a.title, a.collection.id()) < std::make_tuple(b.title, b.collection.id());
        });
        pending = found.size();
        if (pending == 0) loop.quit();
        for (std::size_t index = 0; index < found.size(); ++index) {
            auto* fetch = new Akonadi::ItemFetchJob(found[index].collection, session.get());
            fetch->fetchScope().fetchFullPayload(true);
            fetch->setDeliveryOption(Akonadi::ItemFetchJob::EmitItemsIndividually);
            QObject::connect(fetch, &Akonadi::ItemFetchJob::itemsReceived,
                             [this, index](const Akonadi::Item::List& items) {
                                 auto& kept = found[index].items;
                                 kept.insert(kept.end(), items.begin(), items.end());
                             });
            // A calendar that fails to fetch keeps what came before.
            QObject::connect(fetch, &KJob::result, [this] {
                if (--pending == 0) loop.quit();
            });
        }
    }

    QDeadlineTimer deadline;
    QEventLoop loop;
    std::unique_ptr<Akonadi::Session> session;
    std::vector<Calendar> found;
    std::size_t pending = 0;
};

// Qt needs one application object before its event loop runs; the helper
// makes none of its own.
std::unique_ptr<QCoreApplication> application()
{
    static int argc = 1;
    static char name[] = "talvenor-helper";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace
}  // namespace platform::akonadi

extern "C" __attribute__((visibility("default"))) void talvenor_kde_read_calendars(long timeLimitMilliseconds,
                                                                                   const TalvenorKdeReceiver* receiver)
{
    using namespace platform::akonadi;
    silenceQt();
    // KDE's crash handler would take the helper's fatal signals over to
    // start a crash reporter; the helper ends as any process does.
    qputenv("KDE_DEBUG", QByteArray("1"));
    const auto app = QCoreApplication::instance() ? nullptr : application();
    for (const QString& address : identityAddresses()) {
        receiver->userAddress(receiver->context, utf8(address).c_str());
    }
    for (const Calendar& calendar : Reading(timeLimitMilliseconds).calendars()) {
        receiver->calendar(receiver->context, calendar.title.c_str(), calendar.owner.c_str());
        for (const Akonadi::Item& item : calendar.items) {
            if (!item.hasPayload()) continue;
            const QByteArray text = item.payloadData();
            if (text.isEmpty()) continue;
            const std::string identifier = std::to_string(item.id());
            receiver->item(receiver->context, text.constData(), static_cast<size_t>(text.size()), identifier.c_str());
        }
    }
}
