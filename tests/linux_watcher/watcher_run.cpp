#include "tests/linux_watcher/watcher_run.h"

namespace linux_watcher_test {

WatcherRun::WatcherRun(const std::string& helper, const std::map<std::string, std::string>& environment)
    : helperProcess(helper, {helper, "--watch-calls"}, environment, true)
{}

std::vector<std::string> WatcherRun::linesWithin(std::chrono::milliseconds time)
{
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + time;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return lines;
        }
        auto line = helperProcess.readLine(left);
        if (!line) {
            return lines;
        }
        lines.push_back(*line);
    }
}

std::string WatcherRun::settledLine(const std::string& before, std::chrono::milliseconds time)
{
    const auto lines = linesWithin(time);
    return lines.empty() ? before : lines.back();
}

std::vector<std::string> appsOf(const std::string& line)
{
    const auto message = nlohmann::json::parse(line, nullptr, false);
    if (!message.is_object() || !message.contains("apps")) {
        return {"<not a calls line: " + line + ">"};
    }
    return message["apps"].get<std::vector<std::string>>();
}

bool cameraOf(const std::string& line)
{
    const auto message = nlohmann::json::parse(line, nullptr, false);
    return message.is_object() && message.value("camera", false);
}

}  // namespace linux_watcher_test
