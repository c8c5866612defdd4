#include "tests/linux_eds/calendar_sources.h"

#include <libecal/libecal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace eds_test {
namespace {

void check(gboolean done, GError* error, const std::string& what)
{
    if (done && !error) return;
    std::string message = what + ": " + (error ? error->message : "failed");
    g_clear_error(&error);
    throw std::runtime_error(message);
}

ESourceRegistry* registryOf(void* registry) { return static_cast<ESourceRegistry*>(registry); }

ESource* sourceOf(void* registry, const std::string& uid)
{
    ESource* source = e_source_registry_ref_source(registryOf(registry), uid.c_str());
    if (!source) throw std::runtime_error("no source " + uid);
    return source;
}

// Opened without waiting for a server, as the helper opens calendars. The
// calendar factory learns of a source just created from its own copy of
// the registry, a moment after the registry has answered its creation, and
// until then refuses it ("No such source for UID"): a fresh source is
// retried for a while before its failure counts.
ECalClient* openedClient(ESource* source)
{
    const guint32 waitSeconds = static_cast<guint32>(-1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        GError* error = nullptr;
        EClient* client =
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, waitSeconds, nullptr, &error);
        if (client) return E_CAL_CLIENT(client);
        if (std::chrono::steady_clock::now() >= deadline) check(FALSE, error, "opening a calendar");
        g_clear_error(&error);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string add(ESourceRegistry* registry, ESource* source)
{
    GError* error = nullptr;
    GList* sources = g_list_append(nullptr, source);
    const gboolean done = e_source_registry_create_sources_sync(registry, sources, nullptr, &error);
    g_list_free(sources);
    std::string uid = e_source_get_uid(source);
    g_object_unref(source);
    check(done, error, "creating a source");
    return uid;
}

}  // namespace

Registry::Registry(const DesktopSession& session)
{
    session.enter();
    GError* error = nullptr;
    handle = e_source_registry_new_sync(nullptr, &error);
    check(handle != nullptr, error, "connecting to the registry");
}

Registry::~Registry() { g_object_unref(handle); }

std::string Registry::addCalendar(const SourceOptions& options)
{
    ESource* source = e_source_new(nullptr, nullptr, nullptr);
    e_source_set_display_name(source, options.displayName.c_str());
    e_source_set_parent(source, options.parent.c_str());
    e_source_set_enabled(source, options.enabled);
    auto* calendar = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(calendar, options.backend.c_str());
    if (!options.uri.empty()) {
        auto* webdav = static_cast<ESourceWebdav*>(e_source_get_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND));
        GUri* uri = g_uri_parse(options.uri.c_str(), G_URI_FLAGS_NONE, nullptr);
        e_source_webdav_set_uri(webdav, uri);
        g_uri_unref(uri);
        if (!options.emailAddress.empty()) e_source_webdav_set_email_address(webdav, options.emailAddress.c_str());
        auto* refresh = static_cast<ESourceRefresh*>(e_source_get_extension(source, E_SOURCE_EXTENSION_REFRESH));
        e_source_refresh_set_enabled(refresh, TRUE);
        auto* offline = static_cast<ESourceOffline*>(e_source_get_extension(source, E_SOURCE_EXTENSION_OFFLINE));
        e_source_offline_set_stay_synchronized(offline, TRUE);
    }
    return add(registryOf(handle), source);
}

std::string Registry::addCollection(const std::string& displayName, bool enabled)
{
    ESource* source = e_source_new(nullptr, nullptr, nullptr);
    e_source_set_display_name(source, displayName.c_str());
    e_source_set_enabled(source, enabled);
    auto* collection = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_COLLECTION));
    e_source_backend_set_backend_name(collection, "none");
    return add(registryOf(handle), source);
}

void Registry::addIdentity(const std::string& address)
{
    ESource* source = e_source_new(nullptr, nullptr, nullptr);
    e_source_set_display_name(source, address.c_str());
    auto* identity =
        static_cast<ESourceMailIdentity*>(e_source_get_extension(source, E_SOURCE_EXTENSION_MAIL_IDENTITY));
    e_source_mail_identity_set_address(identity, address.c_str());
    add(registryOf(handle), source);
}

void Registry::importEvents(const std::string& uid, const std::string& text)
{
    ESource* source = sourceOf(handle, uid);
    ECalClient* client = openedClient(source);
    g_object_unref(source);
    ICalComponent* calendar = i_cal_component_new_from_string(text.c_str());
    if (!calendar) throw std::runtime_error("not iCalendar text");
    GError* error = nullptr;
    const gboolean done =
        e_cal_client_receive_objects_sync(client, calendar, E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
    g_object_unref(calendar);
    g_object_unref(client);
    check(done, error, "importing events");
}

void Registry::waitForComponents(const std::string& uid, std::size_t count)
{
    ESource* source = sourceOf(handle, uid);
    ECalClient* client = openedClient(source);
    g_object_unref(source);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t found = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        GSList* components = nullptr;
        GError* error = nullptr;
        if (e_cal_client_get_object_list_as_comps_sync(client, "#t", &components, nullptr, &error)) {
            found = g_slist_length(components);
            g_slist_free_full(components, g_object_unref);
        }
        g_clear_error(&error);
        if (found >= count) break;
        e_client_refresh_sync(E_CLIENT(client), nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    g_object_unref(client);
    if (found < count) {
        throw std::runtime_error("the calendar holds " + std::to_string(found) + " of " + std::to_string(count) +
                                 " components");
    }
}

void Registry::setEnabled(const std::string& uid, bool enabled)
{
    ESource* source = sourceOf(handle, uid);
    e_source_set_enabled(source, enabled);
    GError* error = nullptr;
    const gboolean done = e_source_write_sync(source, nullptr, &error);
    g_object_unref(source);
    check(done, error, "changing a source");
}

std::vector<std::string> calendarFiles(const std::string& folder)
{
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".ics") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

}  // namespace eds_test
