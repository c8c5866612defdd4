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

// A calendar's items are asked for a page at a time. The client library
// reads the server's answer on a thread of its own and queues every item
// for this thread at once, and a queue this thread has started on is worked
// through before a timer can fire: a page is as much as may still be
// unpacked once the time is up (a tenth of a second, more on a busy
// machine), and smaller pages cost more round trips to the server.
constexpr int PAGE_ITEMS = 1000;

// One reading: the calendars, then each one's items in store order, each
// item handed to the receiver as it comes, until everything came or the
// time is up. Akonadi runs a session's jobs one after the other, so asking
// page by page loses nothing, and whatever came before the time was up has
// been handed over by then. The time is looked at between items too, as a
// receiver that takes long over a page would otherwise hold the timer off.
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
        QObject::connect(&timeUp, &QTimer::timeout, &loop, [this] { stop(); });
        timeUp.start(std::chrono::milliseconds(deadline.remainingTime()));

        auto* listing = new Akonadi::CollectionFetchJob(Akonadi::Collection::root(),
                                                        Akonadi::CollectionFetchJob::Recursive, session.get());
        listing->fetchScope().setContentMimeTypes({EVENT_MIME_TYPE});
        QObject::connect(listing, &KJob::result, [this, listing] { listed(listing); });
        loop.exec();
        // The jobs still running end with the session, and what they report
        // on the way is no longer taken.
        stopped = true;
        session.reset();
    }

private:
    void stop()
    {
        stopped = true;
        loop.quit();
    }

    void listed(Akonadi::CollectionFetchJob* listing)
    {
        if (stopped) return;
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
        nextCalendar();
    }

    void nextCalendar()
    {
        if (next == calendars.size()) {
            stop();
            return;
        }
        const Calendar& calendar = calendars[next++];
        receiver.calendar(receiver.context, calendar.title.c_str(), calendar.owner.c_str());
        fetchPage(calendar.collection, 0);
    }

    void fetchPage(const Akonadi::Collection& collection, int offset)
    {
        auto* fetch = new Akonadi::ItemFetchJob(collection, session.get());
        fetch->fetchScope().fetchFullPayload(true);
        // The server's own order, newest first, as an unpaged fetch has it.
        fetch->setLimit(PAGE_ITEMS, offset, Qt::DescendingOrder);
        fetch->setDeliveryOption(Akonadi::ItemFetchJob::EmitItemsIndividually);
        pageItems = 0;
        QObject::connect(fetch, &Akonadi::ItemFetchJob::itemsReceived,
                         [this](const Akonadi::Item::List& items) { handOver(items); });
        QObject::connect(fetch, &KJob::result, [this, fetch, collection, offset] {
            if (stopped) return;
            // A calendar that fails to fetch keeps what came before; a short
            // page is its last.
            if (fetch->error()) {
                nextCalendar();
            } else if (pageItems < PAGE_ITEMS) {
                receiver.calendarEnd(receiver.context);
                nextCalendar();
            } else {
                fetchPage(collection, offset + PAGE_ITEMS);
            }
        });
    }

    void handOver(const Akonadi::Item::List& items)
    {
        for (const Akonadi::Item& item : items) {
            if (stopped) return;
            if (deadline.hasExpired()) {
                stop();
                return;
            }
            ++pageItems;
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
    int pageItems = 0;                // how many the page being fetched has brought
    bool stopped = false;             // the time is up, or everything came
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

extern "C" __attribute__((visibility("default"))) int talvenor_kde_interface_version()
{
    return TALVENOR_KDE_INTERFACE_VERSION;
}

extern "C" __attribute__((visibility("default"))) void talvenor_kde_read_calendars(long timeLimitMilliseconds,
                                                                                   const TalvenorKdeReceiver* receiver)
{
    using namespace platform::akonadi;
    silenceQt();
    const auto app = QCoreApplication::instance() ? nullptr : application();
    for (const QString& address : identityAddresses()) {
        receiver->userAddress(receiver->context, utf8(address).c_str());
    }
    Reading(timeLimitMilliseconds, *receiver).run();
}
