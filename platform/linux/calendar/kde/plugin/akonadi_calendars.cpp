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

// One reading: the calendars, then each one's items in store order, each
// item handed to the receiver as it comes, until everything came or the
// time is up. Akonadi runs a session's jobs one after the other, so asking
// calendar by calendar loses nothing, and whatever came before the time
// was up has been handed over by then.
class Reading {
public:
    Reading(long timeLimitMilliseconds, const TalvenorKdeReceiver& receiver)
        : deadline(timeLimitMilliseconds), receiver(receiver), session(new Akonadi::Session("talvenor-helper"))
    {}

    void run()
    {
        if (deadline.hasExpired()) return;
        QTimer timeUp;
        timeUp.setSingleShot(true);
        QObject::connect(&timeUp, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeUp.start(std::chrono::milliseconds(deadline.remainingTime()));

        auto* listing = new Akonadi::CollectionFetchJob(Akonadi::Collection::root(),
                                                        Akonadi::CollectionFetchJob::Recursive, session.get());
        listing->fetchScope().setContentMimeTypes({EVENT_MIME_TYPE});
        QObject::connect(listing, &KJob::result, [this, listing] { listed(listing); });
        loop.exec();
        // A job still running ends with the session.
        session.reset();
    }

private:
    void listed(Akonadi::CollectionFetchJob* listing)
    {
        if (!listing->error()) {
            for (const auto& collection : listing->collections()) {
                if (holdsEvents(collection)) {
                    calendars.push_back({collection, utf8(collection.displayName()), ownerOf(collection)});
                }
            }
        }
        std::sort(calendars.begin(), calendars.end(), [](const Calendar& a, const Calendar& b) {
            return std::make_tuple(a.title, a.collection.id()) < std::make_tuple(b.title, b.collection.id());
        });
        fetchNext();
    }

    void fetchNext()
    {
        if (next == calendars.size()) {
            loop.quit();
            return;
        }
        const Calendar& calendar = calendars[next++];
        receiver.calendar(receiver.context, calendar.title.c_str(), calendar.owner.c_str());
        auto* fetch = new Akonadi::ItemFetchJob(calendar.collection, session.get());
        fetch->fetchScope().fetchFullPayload(true);
        fetch->setDeliveryOption(Akonadi::ItemFetchJob::EmitItemsIndividually);
        QObject::connect(fetch, &Akonadi::ItemFetchJob::itemsReceived,
                         [this](const Akonadi::Item::List& items) { handOver(items); });
        // A calendar that fails to fetch keeps what came before.
        QObject::connect(fetch, &KJob::result, [this] { fetchNext(); });
    }

    void handOver(const Akonadi::Item::List& items)
    {
        for (const Akonadi::Item& item : items) {
            if (!item.hasPayload()) continue;
            // The text KDE's calendar library writes for the item's event.
            const QByteArray text = item.payloadData();
            if (text.isEmpty()) continue;
            const std::string identifier = std::to_string(item.id());
            receiver.item(receiver.context, text.constData(), static_cast<size_t>(text.size()), identifier.c_str());
        }
    }

    QDeadlineTimer deadline;
    const TalvenorKdeReceiver& receiver;
    QEventLoop loop;
    std::unique_ptr<Akonadi::Session> session;
    std::vector<Calendar> calendars;  // in store order
    std::size_t next = 0;             // the calendar to fetch next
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
    Reading(timeLimitMilliseconds, *receiver).run();
}
