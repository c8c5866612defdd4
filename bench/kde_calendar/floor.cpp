// The floor for the KDE calendar benchmark: the least a program on KDE's
// Akonadi client library does for the same answer. It lists the calendars
// of events, fetches every item of each with its full payload, as the
// helper's plugin does, and prints how many items came; it expands
// nothing and builds no records.
//
//   kde_calendar_floor

#include <Akonadi/CollectionFetchJob>
#include <Akonadi/CollectionFetchScope>
#include <Akonadi/ItemFetchJob>
#include <Akonadi/ItemFetchScope>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", QByteArray("*=false"));
    QCoreApplication application(argc, argv);
    const QString eventType = QStringLiteral("application/x-vnd.akonadi.calendar.event");
    auto* listing =
        new Akonadi::CollectionFetchJob(Akonadi::Collection::root(), Akonadi::CollectionFetchJob::Recursive);
    listing->fetchScope().setContentMimeTypes({eventType});
    if (!listing->exec()) return 1;
    long items = 0;
    for (const auto& collection : listing->collections()) {
        if (!collection.contentMimeTypes().contains(eventType)) continue;
        auto* fetch = new Akonadi::ItemFetchJob(collection);
        fetch->fetchScope().fetchFullPayload(true);
        if (!fetch->exec()) continue;
        for (const auto& item : fetch->items()) items += item.payloadData().isEmpty() ? 0 : 1;
    }
    std::printf("%ld\n", items);
    return 0;
}
