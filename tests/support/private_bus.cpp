#include "tests/support/private_bus.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace test_support {

PrivateBus::PrivateBus(const std::vector<std::string>& startableNames)
{
    std::filesystem::create_directories(folder / "services");
    for (const std::string& name : startableNames) {
        std::ofstream(folder / "services/" + name + ".service")
            << "[D-BUS Service]\nName=" << name << "\nExec=/bin/false\n";
    }
    std::ofstream(folder / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socketPath() << "</listen><auth>EXTERNAL</auth><servicedir>" << (folder / "services")
        << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
           "</policy></busconfig>\n";
    daemon.emplace("/usr/bin/dbus-daemon",
                   std::vector<std::string>{"dbus-daemon", "--config-file=" + (folder / "bus.conf"), "--nofork",
                                            "--nopidfile", "--print-address=1"},
                   std::map<std::string, std::string>{}, true);
    if (!daemon->readLine(std::chrono::seconds(10))) throw std::runtime_error("the bus did not start");
}

}  // namespace test_support
